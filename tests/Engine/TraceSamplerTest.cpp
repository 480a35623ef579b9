// What the trace carries only when asked: sound lengths on start events, samples of a
// material's properties and of watched fields, each written when it changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Trace.h"
#include "Engine/Render/Material.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Session/EngineTypes.h"
#include "Engine/Session/TraceSampler.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {

class Samples : public test::SceneFixture {
 protected:
  ~Samples() override { Trace::SetOptions({}); }
  void Start(TraceOptions options) {
    Trace::SetOptions(std::move(options));
    Play();
    StartTraceSamples(*scene);
  }
};

}  // namespace

TEST_F(Samples, SoundStartsCarryTheirLengthOnlyWhenAsked) {
  resources.Add("Audio/touch", AssetKind::Audio, "touch.wav", 0.5);
  auto* channel = Add<AudioSource>(Object("Sound"));
  Frames(1);
  const AudioClipPtr clip = resources.LoadAudio("Audio/touch");
  channel->PlayOneShot(clip);  // as today: no length
  TraceOptions lengths;
  lengths.soundLengths = true;
  Trace::SetOptions(lengths);
  channel->PlayOneShot(clip);
  channel->SetClip(clip);
  channel->SetLoop(true);
  channel->Play();
  const auto sounds = trace->Of("sound");
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_FALSE(sounds[0].contains("length"));
  EXPECT_FALSE(sounds[0].contains("loop"));
  EXPECT_EQ(sounds[1]["length"], 0.5);
  EXPECT_FALSE(sounds[1].contains("loop"));  // a one-shot never loops
  EXPECT_EQ(sounds[2]["length"], 0.5);
  EXPECT_EQ(sounds[2]["loop"], true);
}

TEST_F(Samples, AMaterialIsWrittenWhenItsPropertiesChange) {
  GameObject* lens = Object("Lens");
  auto* renderer = Add<MeshRenderer>(lens);
  auto material = std::make_shared<Material>("Lens");
  material->SetColor("_A", {2.0f, 0.5f, 0.0f, 1.0f});
  material->SetFloat("_Glow", 8);
  renderer->SetSharedMaterials({material});
  TraceOptions options;
  options.materials = {"/Lens", "/Missing"};
  Start(options);
  Frames(2);  // nothing changes: nothing more
  material->SetFloat("_Glow", 3);
  Frames(1);
  material->SetColor("_A", {0.0f, 0.25f, 1.0f, 1.0f});
  material->SetFloat("_Glow", 3);  // the same value again
  Frames(1);
  const auto samples = trace->Of("material");
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0]["frame"], 0);  // the scene as it starts
  EXPECT_EQ(samples[0]["object"], "/Lens");
  EXPECT_EQ(samples[0]["values"], nlohmann::json::parse(R"({"_A":[2.0,0.5,0.0,1.0],"_Glow":8.0})"));
  EXPECT_EQ(samples[1]["frame"], 3);
  EXPECT_EQ(samples[1]["values"], nlohmann::json::parse(R"({"_Glow":3.0})"));
  EXPECT_EQ(samples[2]["frame"], 4);
  EXPECT_EQ(samples[2]["values"], nlohmann::json::parse(R"({"_A":[0.0,0.25,1.0,1.0]})"));
  EXPECT_EQ(renderer->materialCopiesMade(), 0);  // sampling made no private copy
}

TEST_F(Samples, AWatchedFieldIsWrittenWhenItsValueChanges) {
  auto* channel = Add<AudioSource>(Object("Sound"));
  channel->SetVolume(0.5f);
  TraceOptions options;
  options.watches = {"@AudioSource.volume", "@AudioSource.nothing"};
  Start(options);
  Frames(3);
  channel->SetVolume(0.25f);
  Frames(2);
  const auto watches = trace->Of("watch");
  ASSERT_EQ(watches.size(), 2u);
  EXPECT_EQ(watches[0]["frame"], 0);
  EXPECT_EQ(watches[0]["target"], "@AudioSource.volume");
  EXPECT_EQ(watches[0]["object"], "/Sound");
  EXPECT_EQ(watches[0]["value"], 0.5);
  EXPECT_EQ(watches[1]["frame"], 4);  // the first frame to end after the change
  EXPECT_EQ(watches[1]["value"], 0.25);
  // The watch that cannot work is said once and left out.
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_EQ(log.Count("trace: watch @AudioSource.nothing: AudioSource has no field nothing; it is "
                      "left out"),
            1);
}

TEST_F(Samples, NothingIsSampledUnlessAsked) {
  GameObject* lens = Object("Lens");
  auto* renderer = Add<MeshRenderer>(lens);
  renderer->SetSharedMaterials({std::make_shared<Material>()});
  renderer->sharedMaterials()[0]->SetFloat("_Glow", 1);
  Start({});
  Frames(3);
  EXPECT_EQ(scene->FindSystem<TraceSampler>(), nullptr);
  EXPECT_EQ(trace->Count("material"), 0);
  EXPECT_EQ(trace->Count("watch"), 0);
}

TEST(WatchTarget, IsAClassAndOneOfItsFields) {
  RegisterEngineTypes();
  struct Case {
    const char* target;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"@AudioSource.volume", ""},
      {"AudioSource.volume", "a watch is @Class.field, not \"AudioSource.volume\""},
      {"@AudioSource", "a watch is @Class.field, not \"@AudioSource\""},
      {"@.volume", "a watch is @Class.field, not \"@.volume\""},
      {"@AudioSource.", "a watch is @Class.field, not \"@AudioSource.\""},
      {"@Nowhere.volume", "watch @Nowhere.volume: unknown class Nowhere"},
      {"@AudioSource.speed", "watch @AudioSource.speed: AudioSource has no field speed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string className, field, error;
    EXPECT_EQ(ParseWatchTarget(c.target, className, field, &error), std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
    if (error.empty()) {
      EXPECT_EQ(className, "AudioSource");
      EXPECT_EQ(field, "volume");
    }
  }
}
