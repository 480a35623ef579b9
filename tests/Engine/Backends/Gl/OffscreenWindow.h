#pragma once
// A GL ES 2 window on SDL's offscreen driver (EGL on Mesa's software renderer,
// no display needed) for tests that draw. A test skips, saying why, only when
// no context can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Engine/Backends/Sdl/SdlGlWindow.h"

namespace eng::test {

class OffscreenWindow : public ::testing::Test {
 protected:
  // The size every test draws at.
  virtual int Width() const { return 200; }
  virtual int Height() const { return 200; }

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SdlWindowOptions options;
    options.width = Width();
    options.height = Height();
    options.resizable = false;
    options.vsync = false;
    std::string error;
    if (!window_.Open(options, &error)) GTEST_SKIP() << "no GL ES 2 context here: " << error;
  }

  SdlGlWindow window_;
};

}  // namespace eng::test
