// Files that are not what they should be: a link to an endless device, a named pipe, a
// folder, a file over its kind's size. Every reader of the app refuses each with a message
// naming the file, at once (a pipe never blocks), and a failed read is never taken as the
// end of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Engine/Anim/AnimatorControllerFile.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Resources/Resources.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/SceneFile/SceneLoader.h"
#include "Engine/Storage/RegularFile.h"
#include "tests/Support/TempDir.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
enum class Hostile { EndlessDevice, NamedPipe, Folder, OverTheLimit };

const char* NameOf(Hostile h) {
  switch (h) {
    case Hostile::EndlessDevice: return "link to /dev/zero";
    case Hostile::NamedPipe: return "named pipe";
    case Hostile::Folder: return "folder";
    case Hostile::OverTheLimit: return "over the limit";
  }
  return "?";
}

// Puts the hostile thing at `file`; `limit` is the size its reader allows.
void Place(Hostile h, const fs::path& file, size_t limit) {
  fs::create_directories(file.parent_path());
  switch (h) {
    case Hostile::EndlessDevice: fs::create_symlink("/dev/zero", file); break;
    case Hostile::NamedPipe: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
    case Hostile::Folder: fs::create_directories(file / "inside"); break;
    case Hostile::OverTheLimit: {
      // A valid JSON document one byte over: the size alone is refused.
      std::string text = "[" + std::string(limit - 1, ' ') + "]";
      test::TempDir::WriteAt(file, text);
      break;
    }
  }
}

constexpr Hostile kAll[] = {Hostile::EndlessDevice, Hostile::NamedPipe, Hostile::Folder,
                            Hostile::OverTheLimit};
}  // namespace

TEST(BoundedRead, TheReaderTakesOnlyRegularFilesWithinTheLimit) {
  test::TempDir dir;
  const fs::path file = dir.Write("five", "12345");
  FileRead read = ReadRegularFile(file, 5);
  EXPECT_EQ(read.status, FileReadStatus::Ok);
  EXPECT_EQ(read.bytes, "12345");
  EXPECT_EQ(ReadRegularFile(file, 4).status, FileReadStatus::TooLarge);
  EXPECT_EQ(ReadRegularFile(dir.path() / "missing", 5).status, FileReadStatus::Missing);
  fs::create_symlink(file, dir.path() / "link");
  EXPECT_EQ(ReadRegularFile(dir.path() / "link", 5).bytes, "12345") << "a link to a file is fine";

  struct Case {
    Hostile hostile;
    FileReadStatus status;
    const char* error;
  };
  const Case cases[] = {
      {Hostile::EndlessDevice, FileReadStatus::Unreadable, "not a regular file"},
      {Hostile::NamedPipe, FileReadStatus::Unreadable, "not a regular file"},
      {Hostile::Folder, FileReadStatus::Unreadable, "not a regular file"},
      {Hostile::OverTheLimit, FileReadStatus::TooLarge, "larger than 64 bytes"},
  };
  for (const Case& c : cases) {
    const fs::path bad = dir.path() / (std::string("bad-") + std::to_string(int(c.hostile)));
    Place(c.hostile, bad, 64);
    read = ReadRegularFile(bad, 64);
    EXPECT_EQ(read.status, c.status) << NameOf(c.hostile);
    EXPECT_EQ(read.error, c.error) << NameOf(c.hostile);
    EXPECT_TRUE(read.bytes.empty());
    std::string out = "stale", error;
    EXPECT_FALSE(ReadRegularFile(bad, 64, &out, &error));
    EXPECT_EQ(out, "");
    EXPECT_EQ(error, bad.string() + ": cannot be read (" + c.error + ")");
  }
}

// Each reader of authored data, given each hostile file in its file's place.
TEST(BoundedRead, EveryLoaderRefusesWhatIsNotAFileOfItsKind) {
  struct Reader {
    const char* name;
    const char* relative;  // the file under the assets (or resource) folder
    size_t limit;
    // Loads with the hostile file in place; false with `error` naming the file.
    bool (*load)(const fs::path& root, std::string* error);
  };
  const Reader readers[] = {
      {"scene", "Scenes/Bad.scene.json", kSceneFileMaxBytes,
       [](const fs::path& root, std::string* error) {
         Scene scene;
         return LoadScene(scene, root / "Scenes/Bad.scene.json", error);
       }},
      {"included part", "Scenes/Part.json", kSceneFileMaxBytes,
       [](const fs::path& root, std::string* error) {
         test::TempDir::WriteAt(root / "Scenes/Main.scene.json",
                                R"({"objects": [{"include": "Scenes/Part.json"}]})");
         Scene scene;
         return LoadScene(scene, root / "Scenes/Main.scene.json", error);
       }},
      {"template", "Prefabs/Bad.prefab.json", kSceneFileMaxBytes,
       [](const fs::path&, std::string* error) {
         Scene scene;
         return LoadTemplate(scene, "Bad", error) != nullptr;
       }},
      {"animation controller", "Animations/Bad.json", kAnimationFileMaxBytes,
       [](const fs::path&, std::string* error) {
         return LoadAnimatorController("Bad", error) != nullptr;
       }},
      {"resource index", "index.json", kResourceIndexMaxBytes,
       [](const fs::path& root, std::string* error) {
         ResourceStore store;
         return store.Open(root, error);
       }},
      {"data resource", "Data/table.json", kDataTableMaxBytes,
       [](const fs::path& root, std::string* error) {
         test::TempDir::WriteAt(root / "index.json", R"({"resources": [
             {"path": "Data/table", "kind": "data", "file": "Data/table.json"}]})");
         ResourceStore store;
         if (!store.Open(root, error)) return false;
         LogCapture log;
         const bool loaded = store.LoadData("Data/table") != nullptr;
         *error = log.lines.size() == 1 ? log.lines[0].message : "expected one line";
         return loaded;
       }},
  };
  for (const Reader& reader : readers) {
    for (Hostile hostile : kAll) {
      test::TempDir dir;
      SetAssetsRoot(dir.path());
      const fs::path file = dir.path() / reader.relative;
      Place(hostile, file, reader.limit + 1);
      std::string error;
      EXPECT_FALSE(reader.load(dir.path(), &error)) << reader.name << ", " << NameOf(hostile);
      EXPECT_NE(error.find(file.string()), std::string::npos)
          << reader.name << ", " << NameOf(hostile) << ": " << error;
      EXPECT_NE(error.find(hostile == Hostile::OverTheLimit ? "larger than" : "not a regular file"),
                std::string::npos)
          << reader.name << ", " << NameOf(hostile) << ": " << error;
    }
  }
}
