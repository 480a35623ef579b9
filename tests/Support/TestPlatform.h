#pragma once
// A platform of stand-ins that a test installs for its own lifetime: whichever
// devices and opener it is given, a count of storage flushes and the screen requests.
#include <vector>

#include "Engine/Core/Platform.h"

namespace eng::test {

class TestPlatform : public Platform {
 public:
  TestPlatform() { InstallPlatform(this); }
  ~TestPlatform() override { InstallPlatform(nullptr); }
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  AudioDevice* audio() override { return audioDevice; }
  VideoDevice* video() override { return videoDevice; }
  RenderDevice* render() override { return renderDevice; }
  UrlOpener* urlOpener() override { return opener; }
  void FlushStorage() override { ++flushes; }
  void KeepScreenAwake(bool on) override { screenAwake.push_back(on); }

  AudioDevice* audioDevice = nullptr;
  VideoDevice* videoDevice = nullptr;
  RenderDevice* renderDevice = nullptr;
  UrlOpener* opener = nullptr;
  int flushes = 0;
  // Every keep-the-screen-on request, in order.
  std::vector<bool> screenAwake;
};

}  // namespace eng::test
