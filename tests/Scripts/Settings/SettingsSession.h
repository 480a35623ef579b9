/*
 * Gives the settings tests a scene built from text and the means to act on it and look at the
 * result. Start writes the picture index and the scene into a temporary folder and opens the
 * session there; after that a test sends script lines through Run, reaches objects through Get and
 * BackgroundPath, and checks the stored file through Read. Restart needs an earlier Start and
 * keeps the folder with its files. The log and the trace belong to the fixture, so their counts
 * run on across restarts.
 */
#pragma once
// A headless run of a small settings scene against one data folder, restarted the way the
// app is launched again: the scene is torn down (its stores save), the preferences are read
// back from disk and the scene loads afresh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Core/Transform.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

namespace settings_test {

namespace fs = std::filesystem;

// "sky" and "sky.night" are different pictures: a store that cut the name at its dot would
// bring back the wrong one.
inline constexpr const char* kIndex = R"({"version": 1, "resources": [
  {"path": "Image/background/bg1", "kind": "sprite", "file": "Image/background/bg1.png"},
  {"path": "Image/background/bg2", "kind": "sprite", "file": "Image/background/bg2.png"},
  {"path": "Image/background/sky", "kind": "sprite", "file": "Image/background/sky.png"},
  {"path": "Image/background/sky.night", "kind": "sprite", "file": "Image/background/sky.night.png"},
  {"path": "Image/Other/pic", "kind": "sprite", "file": "Image/Other/pic.png"}
]})";

// Describes one child of Panel. Its click calls ChangeBackground on the same object through the
// path /Panel/ plus the name, so the object must sit directly under Panel. Both references lead to
// Background, which holds the Image to change and the ImageSaver that stores the choice. Name and
// picture are pasted in unescaped, so they must be plain JSON text.
inline std::string Button(const std::string& name, const std::string& picture) {
  return R"({"name": ")" + name + R"(", "components": [
      {"type": "Image", "sprite": ")" + picture + R"("},
      {"type": "Button", "onClick": [{"target": "/Panel/)" + name +
         R"(", "class": "ChangeBgButton", "op": "ChangeBackground"}]},
      {"type": "ChangeBgButton", "bgImage": "/Back/Background", "spriteSaver": "/Back/Background"}]})";
}

inline std::string SceneText() {
  return R"({"objects": [
    {"name": "Back", "components": [{"type": "Canvas"}], "children": [
      {"name": "Background", "components": [
        {"type": "Image", "sprite": "Image/background/bg1"}, {"type": "ImageSaver"}]}]},
    {"name": "Channel", "components": [{"type": "AudioSource", "volume": 1}]},
    {"name": "ObjectA"}, {"name": "ObjectB"},
    {"name": "Panel", "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"},
      {"type": "VolumeSlider", "audioSource": "/Channel", "volumeSlider": "/Panel/Volume"},
      {"type": "ToggleSaver", "targetToggle": "/Panel/Mode"},
      {"type": "TwoObjectScaler", "objectA": "/ObjectA", "sliderA": "/Panel/SizeA",
       "objectB": "/ObjectB", "sliderB": "/Panel/SizeB"}], "children": [
      )" + Button("Bg2", "Image/background/bg2") + "," +
         Button("Sky", "Image/background/sky.night") + "," + Button("Other", "Image/Other/pic") +
         R"(,
      {"name": "Volume", "components": [{"type": "Slider"}]},
      {"name": "Mode", "components": [{"type": "Toggle", "isOn": false}]},
      {"name": "SizeA", "components": [{"type": "Slider"}]},
      {"name": "SizeB", "components": [{"type": "Slider"}]}]}
  ]})";
}

class SettingsSession : public ::testing::Test {
 protected:
  fs::path data() const { return dir.path() / "data"; }
  fs::path imageFile() const { return data() / "imageData.dat"; }

  // Starts against `dataDir` (the test's data folder unless given).
  void Start(fs::path dataDir = {}) {
    // Index and scene are written on every call, so a test may empty the data folder, shut the
    // session down and start again.
    dir.Write("Resources/index.json", kIndex);
    const fs::path scene = dir.Write("Assets/Scenes/Settings.scene.json", SceneText());
    eng::SessionOptions options;
    options.scene = scene;
    options.resources = dir.path() / "Resources";
    options.dataDir = dataDir.empty() ? data() : dataDir;
    std::string error;
    // A failed assertion here leaves only this function, not the test that called it.
    ASSERT_TRUE(session.Start(options, &error)) << error;
    session.Frame();  // the widgets start
  }

  void Restart() {
    std::string error;
    ASSERT_TRUE(session.Restart(&error)) << error;
    session.Frame();
  }

  void Run(const std::string& line) {
    eng::ScriptRunner runner(session);
    std::string error;
    ASSERT_TRUE(runner.RunLine(line, &error)) << line << ": " << error;
  }

  // The fixture's scene has every object the tests name.
  template <class T>
  T* Get(const std::string& path) {
    // Look objects up again after Restart; pointers from before belong to the scene that was torn
    // down.
    eng::GameObject* object = session.scene()->FindPath(path);
    return object ? object->GetComponent<T>() : nullptr;
  }

  std::string BackgroundPath() {
    const eng::Image* image = Get<eng::Image>("/Back/Background");
    return image && image->sprite ? image->sprite->path : "";
  }

  // A file that cannot be opened reads as empty text, so a comparison with an encoded name simply
  // fails.
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  int Warnings(const std::string& containing) const {
    int count = 0;
    for (const auto& line : log.lines)
      if (line.level == eng::LogLevel::Warning && line.message.find(containing) != std::string::npos)
        ++count;
    return count;
  }

  eng::test::TempDir dir;
  eng::LogCapture log;
  eng::test::TraceCapture trace;
  // Declared last and so destroyed first, while the folder and the captures still exist.
  eng::HeadlessSession session;
};

}  // namespace settings_test
