#pragma once
// A small device world: the device with every object it drives, the services it calls
// (sound, lens, camera shake, video) and seven figure templates, each with an armor, a
// shine and a cape. Figures carry no clips: a test raises their events itself, so that it
// decides when a figure becomes current.
#include <string>
#include <vector>

#include "Assets/Scripts/Device/Character.h"
#include "Assets/Scripts/Device/KaeloArmor.h"
#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Lights/CameraShake.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Assets/Scripts/Media/SoundManager.h"
#include "Assets/Scripts/Media/VideoManager.h"
#include "Assets/Scripts/Wall/Card.h"
#include "Assets/Scripts/Wall/Wall.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/StandInServices.h"

namespace devtest {

// Lens colours of the stand-in lens.
namespace lens = eng::test::standin;

class DeviceFixture : public eng::test::SceneFixture {
 protected:
  DeviceFixture();
  ~DeviceFixture() override;

  // A wall of the test's own; call before the first frame.
  Wall* MakeWall();
  // A card on the wall's ready list; call before the first frame.
  Card* AddReadyCard(Wall& wall, const std::string& rosterKey, bool haveVideo);

  // --- what happened
  // Clip paths of the sounds started so far, in order, leaving out the first `skip`: a
  // test takes Sounds().size() before an action to see only what the action played.
  std::vector<std::string> Sounds(size_t skip = 0) const;
  int SoundCount(const std::string& path) const;
  // Names of the triggers set on `object` so far.
  std::vector<std::string> Triggers(const eng::GameObject* object) const;
  // Clip paths of the videos the player was asked to play.
  std::vector<nlohmann::json> VideoPlays() const;
  // The lens gradient's two colours now.
  std::pair<eng::Color, eng::Color> LensColors();
  // Camera-shake requests that got through, seen as the shake's stored amount changing.
  bool ShookSinceReset() const { return shake->shakeAmount != kUnsetShake; }
  void ResetShake() { shake->shakeAmount = kUnsetShake; }

  // --- figures
  // The figures under the anchor, in the order they were placed.
  std::vector<Character*> Figures() const;
  Character* LastFigure() const;
  // Makes the newest figure current the quick way and releases the lock, as a form's clip
  // does; returns it.
  Character* SettleNewestFigure();
  // A current figure of `form` (a template), settled, with the key set; the lock is free.
  Character* StartIn(const std::string& key, eng::GameObject* form);
  // Presses, lets the figure step run and settles the new figure.
  Character* PressAndSettle();

  static constexpr float kUnsetShake = 123;

  VessaRiseEye* device = nullptr;
  SoundManager* sounds = nullptr;
  LightEyeAnimator* lensAnimator = nullptr;
  CameraShake* shake = nullptr;
  VideoManager* videos = nullptr;
  eng::GameObject *img = nullptr, *huan = nullptr, *openHuanIcon = nullptr, *openCard = nullptr,
                  *backIcon = nullptr, *openDevice = nullptr, *settingButton = nullptr,
                  *sizePanel = nullptr, *waitBg = nullptr, *henshinBg = nullptr,
                  *henshinKaeloBg = nullptr, *dfall = nullptr, *yzz = nullptr, *button = nullptr,
                  *eye = nullptr, *anchor = nullptr, *wallOpener = nullptr;
  eng::Toggle* videoToggle = nullptr;
  int wallOpenerClicks = 0;
  eng::GameObject *kaelo = nullptr, *kaeloRed = nullptr, *kaeloBlue = nullptr,
                  *kaeloPelioRise = nullptr, *kaeloBeyond = nullptr, *kaeloSy = nullptr,
                  *kaeloYx = nullptr;

 private:
  void AddResources();
  void BuildServices();
  void BuildDevice();
  void BuildTemplates();
  eng::GameObject* FigureTemplate(const std::string& name);
  eng::GameObject* Part(const std::string& name, bool active = true);
};

}  // namespace devtest
