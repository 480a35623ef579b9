// The engine's component types reach the registry only when a program asks for them: before
// that a scene naming one fails like any unknown type, and asking again adds nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Render/Renderer.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/SceneFile/SceneLoader.h"
#include "Engine/Session/EngineTypes.h"
#include "tests/Support/TempDir.h"

using namespace eng;

namespace {
// Registered at static initialisation, so before the engine's types in any program.
class EarlyBird : public BehaviourOf<EarlyBird> {
 public:
  Ref<GameObject> perch;
};
}  // namespace

RISEEYE_REGISTER(EarlyBird) { type.Field("perch", &EarlyBird::perch); }

namespace {

constexpr const char* kScene = R"({"objects": [
  {"name": "Perch", "components": [{"type": "SpriteRenderer", "sortingOrder": 2}]},
  {"name": "Bird", "components": [{"type": "EarlyBird", "perch": "/Perch"}]}]})";

bool LoadInto(Scene& scene, const test::TempDir& dir, std::string* error) {
  SetAssetsRoot(dir.path());
  return LoadScene(scene, dir.Write("Scenes/Test.scene.json", kScene), error);
}

TEST(EngineTypes, ASceneLoadedBeforeRegistrationFailsAsAnUnknownTypeAndLoadsAfterIt) {
  test::TempDir dir;
  // A fresh process: every other test of this program may already have registered them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Scene scene(1);
        std::string error;
        const bool loaded = LoadInto(scene, dir, &error);
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(loaded ? 1 : 0);
      },
      testing::ExitedWithCode(0), "/Perch: component SpriteRenderer: unknown component type");

  RegisterEngineTypes();
  RegisterEngineTypes();
  Scene scene(1);
  std::string error;
  ASSERT_TRUE(LoadInto(scene, dir, &error)) << error;
  scene.BeginPlay();
  EXPECT_EQ(scene.FindPath("/Bird")->GetComponent<EarlyBird>()->perch.get(),
            scene.FindPath("/Perch"));
  EXPECT_EQ(scene.FindPath("/Perch")->GetComponent<SpriteRenderer>()->TypeName(),
            "SpriteRenderer");
}

// Lookups go by name and by type, never by the order of registration: that holds only while
// no name and no class is registered twice.
TEST(EngineTypes, EveryNameAndClassIsRegisteredOnceHoweverOftenTheEngineAsks) {
  RegisterEngineTypes();
  RegisterEngineTypes();
  std::map<std::string, int> names;
  std::map<std::type_index, int> classes;
  for (const auto& type : TypeRegistry::Get().types()) {
    ++names[type->name];
    ++classes[type->type];
  }
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;
  for (const auto& [type, count] : classes) EXPECT_EQ(count, 1) << type.name();
  for (const char* name : {"Transform", "SpriteRenderer", "Animator", "AudioSource", "Canvas",
                           "KeyBinding", "EarlyBird"})
    EXPECT_EQ(names.count(name), 1u) << name;
}

}  // namespace
