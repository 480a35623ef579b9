#pragma once
// A small card-wall world: the wall with its visible root, its own animator, 7 card groups,
// the arranger with its target and container, the partner template and the clean effect;
// the services it calls (sound, lens, camera shake, video, the voice line's channel and
// subtitle) and a device of the test's own with its button and video-mode toggle.
// Cards carry animators without clips: the tests read the triggers the wall sets.
#include <string>
#include <utility>
#include <vector>

#include "Assets/Scripts/Device/Character.h"
#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Lights/CameraShake.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Assets/Scripts/Media/SoundManager.h"
#include "Assets/Scripts/Media/Tip.h"
#include "Assets/Scripts/Media/VideoManager.h"
#include "Assets/Scripts/Wall/Card.h"
#include "Assets/Scripts/Wall/SurroundArranger.h"
#include "Assets/Scripts/Wall/Wall.h"
#include "Engine/UI/Controls.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/StandInServices.h"

namespace walltest {

// Lens colours of the stand-in lens.
namespace lens = eng::test::standin;

struct SoundEvent {
  double t;
  std::string clip;
};

class WallFixture : public eng::test::SceneFixture {
 protected:
  WallFixture();
  ~WallFixture() override;

  // A card in group `group` (1 to 7), also in cardsAll; call before the first frame.
  Card* AddCard(int group, const std::string& rosterKey);
  // A sound resource of that length.
  void AddSound(const std::string& path, double seconds);
  // The name, voice and transformation sounds of a roster key.
  void AddCardSounds(const std::string& rosterKey, double name, double voice, double trans);
  // The device in that form, and the wall shown and open for touches.
  void OpenForTouches(const std::string& form);

  // --- what happened
  std::vector<SoundEvent> Sounds() const;
  std::vector<std::string> SoundClips(double since = -1) const;
  int SoundCount(const std::string& path) const;
  // The time of the first sound of that clip at or after `since`, or -1.
  double SoundTime(const std::string& path, double since = 0) const;
  // Trigger names set on `object`, in order; and the times of one of them.
  std::vector<std::string> Triggers(const eng::GameObject* object) const;
  std::vector<double> TriggerTimes(const eng::GameObject* object, const std::string& name) const;
  std::pair<eng::Color, eng::Color> LensColors() const;

  Wall* wall = nullptr;
  eng::GameObject* ani = nullptr;
  eng::Animator* wallAnimator = nullptr;
  SurroundArranger* arranger = nullptr;
  eng::GameObject* partners = nullptr;
  eng::GameObject* partnerTemplate = nullptr;
  eng::GameObject* clean = nullptr;
  eng::GameObject* effectTemplate = nullptr;

  VessaRiseEye* device = nullptr;
  eng::GameObject* deviceButton = nullptr;
  eng::Toggle* videoToggle = nullptr;
  SoundManager* sounds = nullptr;
  LightEyeAnimator* lensAnimator = nullptr;
  eng::Material* lensMaterial = nullptr;
  CameraShake* shake = nullptr;
  VideoManager* videos = nullptr;
  Tip* tip = nullptr;
  eng::TextMesh* subtitle = nullptr;

 private:
  void BuildServices();
  void BuildDevice();
  void BuildWall();
  eng::GameObject* BuildPartnerTemplate();
  eng::GameObject* BuildEffectTemplate();
};

}  // namespace walltest
