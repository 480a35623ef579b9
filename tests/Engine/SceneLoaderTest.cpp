// Scene and template files: the object tree, fields, references, event lists, and the rule
// that a bad file never half-loads.
#include <gtest/gtest.h>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Resources/AssetCodec.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/Core/EventList.h"
#include "Engine/SceneFile/SceneLoader.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

using namespace eng;

namespace {
class Wired : public BehaviourOf<Wired> {
 public:
  static inline Ref<Wired> instance;
  int count = 0;
  float speed = 1;
  std::string label;
  std::vector<Ref<GameObject>> items;
  Ref<SpriteRenderer> sprite;
  Ref<GameObject> figure;
  SpritePtr picture;
  EventList onPress;
  int hits = 0;
  int lastArg = 0;
  void Awake() override { instance = this; }
  void Hit() { ++hits; }
  void HitWith(int n) { lastArg = n; }
};
}  // namespace

RISEEYE_REGISTER(Wired) {
  type.Instance(&Wired::instance)
      .Field("count", &Wired::count)
      .Field("speed", &Wired::speed)
      .Field("label", &Wired::label)
      .Field("items", &Wired::items)
      .Field("sprite", &Wired::sprite)
      .Field("figure", &Wired::figure)
      .Field("picture", &Wired::picture)
      .Field("onPress", &Wired::onPress)
      .Operation("Hit", &Wired::Hit)
      .Operation("HitWith", &Wired::HitWith);
}

class SceneLoader : public test::SceneFixture {
 protected:
  SceneLoader() {
    SetAssetsRoot(dir.path());
    resources.Add("Image/card", AssetKind::Sprite, "card.png", 0, 64, 96);
    dir.Write("Prefabs/Figure.prefab.json", R"({
      // comments are allowed
      "name": "ignored: a template is named after its file",
      "components": [{"type": "Wired", "figure": "./Cape", "count": 3}],
      "children": [{"name": "Cape", "active": false, "components": [{"type": "SpriteRenderer"}]}]
    })");
  }
  bool Load(const std::string& text) {
    return LoadScene(*scene, dir.Write("Scenes/Test.scene.json", text), &error);
  }
  test::TempDir dir;
  std::string error;
};

TEST_F(SceneLoader, BuildsTreeFieldsReferencesAndWiring) {
  ASSERT_TRUE(Load(R"({
    "sortingLayers": ["Default", "Card"],
    "objects": [
      {"name": "Device", "position": [0, 25, 0], "scale": [2, 2, 2],
       "components": [
         {"type": "Wired", "count": 4, "speed": 0.5, "label": "sky.night",
          "items": ["/Device/Button", "/Other"], "sprite": "/Device/Button",
          "figure": "prefab:Figure", "picture": "Image/card",
          "onPress": [{"target": "/Device", "class": "Wired", "op": "Hit"},
                      {"target": "/Device", "class": "Wired", "op": "HitWith", "arg": 5}]}],
       "children": [{"name": "Button", "components": [{"type": "SpriteRenderer", "sortingOrder": 3,
                     "sortingLayerName": "Card", "color": [1, 0, 0, 1]}]}]},
      {"name": "Other", "active": false}
    ]})")) << error;
  EXPECT_TRUE(scene->HasSortingLayer("Card"));
  GameObject* device = scene->FindPath("/Device");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->transform().localPosition(), (Vec3{0, 25, 0}));
  auto* w = device->GetComponent<Wired>();
  EXPECT_EQ(w->count, 4);
  EXPECT_FLOAT_EQ(w->speed, 0.5f);
  EXPECT_EQ(w->label, "sky.night");
  ASSERT_EQ(w->items.size(), 2u);
  EXPECT_EQ(w->items[1].get(), scene->FindPath("/Other"));
  EXPECT_EQ(w->sprite.get(), scene->FindPath("/Device/Button")->GetComponent<SpriteRenderer>());
  EXPECT_EQ(w->sprite->sortingOrder(), 3);
  ASSERT_TRUE(w->figure);
  EXPECT_TRUE(w->figure->isTemplate());
  EXPECT_EQ(w->figure->name(), "Figure");
  auto* inner = w->figure->GetComponent<Wired>();
  EXPECT_EQ(inner->figure.get(), w->figure->Find("Cape")) << "template paths start at its root";
  ASSERT_TRUE(w->picture);
  EXPECT_EQ(w->picture->name, "card");
  EXPECT_EQ(w->picture->width, 64);

  Play();
  EXPECT_EQ(Wired::instance.get(), w) << "templates' behaviours never run";
  w->onPress.Invoke(*w);
  EXPECT_EQ(w->hits, 1);
  EXPECT_EQ(w->lastArg, 5);

  GameObject* clone = scene->Instantiate(*w->figure, device);
  EXPECT_EQ(clone->GetComponent<Wired>()->figure.get(), clone->Find("Cape"));
  EXPECT_EQ(clone->GetComponent<Wired>()->count, 3);
}

TEST_F(SceneLoader, BadFilesFailWithOneMessageNamingFileObjectAndKey) {
  struct Case {
    const char* text;
    const char* expect;  // part of the message
  };
  const Case cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "NoSuchClass"}]}]})",
       "/A: component NoSuchClass: unknown component type"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "nosuch": 1}]}]})",
       "/A: component Wired: key \"nosuch\": Wired has no field of that name"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "count": "x"}]}]})",
       "key \"count\": expected a number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "count": 1.5}]}]})",
       "key \"count\": expected a whole number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "figure": "/Nowhere"}]}]})",
       "/A: component Wired: key \"figure\": no object at \"/Nowhere\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "sprite": "/A"}]}]})",
       "key \"sprite\": no SpriteRenderer on /A"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "figure": "prefab:Nope"}]}]})",
       "template \"Nope\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "picture": "Image/none"}]}]})",
       "no sprite resource at \"Image/none\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired", "picture": "../x"}]}]})",
       "leaves the resource root"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired",
           "onPress": [{"target": "/A", "class": "Wired", "op": "Nope"}]}]}]})",
       "Wired has no operation Nope"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Wired",
           "onPress": [{"target": "/A", "class": "Wired", "op": "HitWith", "arg": "x"}]}]}]})",
       "Wired.HitWith takes a whole number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer",
           "sharedMaterials": [{"name": "M", "shader": "glass"}]}]}]})",
       "key \"sharedMaterials\": unknown value \"glass\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer",
           "sharedMaterials": [{"name": "M", "shader": 1}]}]}]})",
       "material \"shader\" must be \"sprite\" or \"lensGradient\""},
      {R"({"objects": [{"name": "A", "colour": 1}]})", "/A: key \"colour\": unknown key"},
      {R"({"objects": [{"name": "A"}, {"nom": "B"}]})", "each object needs a \"name\""},
      {R"({"objects": [ {"name": "A", ]})", "not valid JSON"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(Load(c.text)) << c.text;
    EXPECT_NE(error.find("Test.scene.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.expect), std::string::npos) << "got: " << error;
    EXPECT_TRUE(scene->roots().empty()) << "never half-loads: " << c.text;
    EXPECT_TRUE(scene->templates().empty());
  }
}

namespace {
// {"name": "n", "children": [{"name": "n", "children": [... levels deep ...]}]}
std::string Nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"name": "n", "children": [)";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}
std::string PathOfLevels(int levels) {
  std::string path;
  for (int i = 0; i < levels; ++i) path += "/n";
  return path;
}
}  // namespace

// Building a node and its children call each other once per level; thousands of levels
// overflowed the stack. The limit stops the load with the path where it stopped.
TEST_F(SceneLoader, NestingBeyondTheDepthLimitFailsNamingFileAndPath) {
  ASSERT_TRUE(Load(R"({"objects": [)" + Nested(64) + "]}")) << error;
  EXPECT_NE(scene->FindPath(PathOfLevels(64)), nullptr);
  scene->Clear();
  for (int levels : {65, 3000, 100000}) {
    EXPECT_FALSE(Load(R"({"objects": [)" + Nested(levels) + "]}")) << levels;
    EXPECT_EQ(error, (dir.path() / "Scenes/Test.scene.json").string() + ": " + PathOfLevels(64) +
                         ": objects nest deeper than 64 levels");
    EXPECT_TRUE(scene->roots().empty());
  }
  dir.Write("Prefabs/Deep.prefab.json", Nested(3000));
  EXPECT_FALSE(LoadTemplate(*scene, "Deep", &error));
  EXPECT_EQ(error, (dir.path() / "Prefabs/Deep.prefab.json").string() + ": " + PathOfLevels(64) +
                       ": objects nest deeper than 64 levels");
}

// Includes multiply: ten includes of a part with ten includes of a part of 2,000 objects
// would build 200,000. Each limit of a load stops it with its own message.
TEST_F(SceneLoader, IncludesThatMultiplyStopAtTheLimitsOfALoad) {
  std::string objects = "[";
  for (int i = 0; i < 2000; ++i) objects += std::string(i ? "," : "") + R"({"name": "o"})";
  dir.Write("Scenes/Leaf.json", objects + "]");
  std::string tenLeaves = "[", tenMiddles = "[";
  for (int i = 0; i < 10; ++i) {
    tenLeaves += std::string(i ? "," : "") + R"({"include": "Scenes/Leaf.json"})";
    tenMiddles += std::string(i ? "," : "") + R"({"include": "Scenes/Middle.json"})";
  }
  dir.Write("Scenes/Middle.json", tenLeaves + "]");
  const std::string scene10x10 = R"({"objects": [{"name": "Root", "children": )" + tenMiddles + "]}]}";
  dir.Write("Prefabs/A.prefab.json", R"({"name": "A", "components": [{"type": "Wired", "figure": "prefab:B"}]})");
  dir.Write("Prefabs/B.prefab.json", R"({"name": "B", "components": [{"type": "Wired", "figure": "prefab:C"}]})");
  dir.Write("Prefabs/C.prefab.json", R"({"name": "C"})");
  const std::string chained =
      R"({"objects": [{"name": "A", "components": [{"type": "Wired", "figure": "prefab:A"}]}]})";

  struct Case {
    const char* name;
    SceneLimits limits;
    std::string text;
    std::string expect;  // the end of the message
  };
  SceneLimits fewIncludes, fewBytes, shortChain;
  fewIncludes.includes = 12;
  fewBytes.bytes = 40000;  // the leaf is 28,001 bytes: the second one is too many
  shortChain.templateChain = 2;
  const Case cases[] = {
      {"objects", {}, scene10x10,
       (dir.path() / "Scenes/Leaf.json").string() + ": /Root: the scene builds more than 100000 objects"},
      {"includes", fewIncludes, scene10x10,
       "/Root: key \"include\": the scene follows more than 12 includes"},
      {"bytes", fewBytes, scene10x10,
       (dir.path() / "Scenes/Leaf.json").string() +
           ": the scene reads more than 40000 bytes with its includes and templates"},
      {"template chain", shortChain, chained, "templates name templates more than 2 deep"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(LoadScene(*scene, dir.Write("Scenes/Test.scene.json", c.text), &error, c.limits))
        << c.name;
    EXPECT_TRUE(error.size() >= c.expect.size() &&
                error.compare(error.size() - c.expect.size(), c.expect.size(), c.expect) == 0)
        << c.name << ": " << error;
    EXPECT_TRUE(scene->roots().empty()) << c.name;
  }
  // At the limit exactly: the root and one part of ten leaves.
  const std::string scene1x10 =
      R"({"objects": [{"name": "Root", "children": [{"include": "Scenes/Middle.json"}]}]})";
  SceneLimits exact;
  exact.objects = 20000;
  EXPECT_FALSE(LoadScene(*scene, dir.Write("Scenes/Test.scene.json", scene1x10), &error, exact));
  exact.objects = 20001;
  ASSERT_TRUE(LoadScene(*scene, dir.Write("Scenes/Test.scene.json", scene1x10), &error, exact))
      << error;
  EXPECT_EQ(scene->FindPath("/Root")->ChildCount(), 20000);
}

// A template is one file: an include inside it is refused, as the loader's rule says.
TEST_F(SceneLoader, ATemplateCannotInclude) {
  dir.Write("Scenes/Part.json", R"({"name": "Part"})");
  dir.Write("Prefabs/Including.prefab.json",
            R"({"name": "T", "children": [{"include": "Scenes/Part.json"}]})");
  EXPECT_EQ(LoadTemplate(*scene, "Including", &error), nullptr);
  EXPECT_EQ(error, (dir.path() / "Prefabs/Including.prefab.json").string() +
                       ": /T: key \"include\": a template is one file: includes are for scene files");
  EXPECT_TRUE(scene->templates().empty());
  ASSERT_TRUE(Load(R"({"objects": [{"include": "Scenes/Part.json"}]})")) << error;
  EXPECT_NE(scene->FindPath("/Part"), nullptr) << "a scene file still includes";
}
