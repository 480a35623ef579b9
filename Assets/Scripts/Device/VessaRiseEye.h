#pragma once
// The device controller: the device's state and form key, the transformation sequence,
// opening and closing, the ring of form icons, the waiting loop and the long press.
#include <string>

#include "Engine/Anim/Animator.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Transform.h"
#include "Engine/UI/Controls.h"

class Character;
class Wall;

class VessaRiseEye : public eng::BehaviourOf<VessaRiseEye> {
 public:
  eng::Ref<Character> curChar;
  static inline eng::Ref<VessaRiseEye> instance;
  eng::Ref<eng::GameObject> kaelo;
  eng::Ref<eng::GameObject> kaeloRed;
  eng::Ref<eng::GameObject> kaeloBlue;
  eng::Ref<eng::GameObject> kaeloPelioRise;
  eng::Ref<eng::GameObject> kaeloBeyond;
  eng::Ref<eng::GameObject> kaeloSy;
  eng::Ref<eng::GameObject> kaeloYx;
  eng::Ref<eng::Transform> charPos;
  eng::Ref<eng::Animator> buttonAni;
  eng::Ref<eng::GameObject> img;
  eng::Ref<eng::GameObject> huan;
  eng::Ref<eng::GameObject> openHuanIcon;
  eng::Ref<eng::Transform> PosPelioRise;
  eng::RoutineHandle waitCoroutine;
  int targetId = 0;
  eng::Ref<eng::GameObject> waitBg;
  eng::Ref<eng::GameObject> henshinBg;
  eng::Ref<eng::GameObject> henshinKaeloBg;
  std::string Trans;
  eng::Ref<eng::Button> openWallIcon;
  bool isReadyHenshin = false;
  eng::Ref<eng::GameObject> dfall;
  bool isCape = true;
  eng::Ref<eng::Animator> kaeloEye;
  eng::Ref<eng::GameObject> openVessaRiseEye;
  eng::Ref<eng::GameObject> openCard;
  eng::Ref<eng::GameObject> backIcon;
  bool isHenshin = false;
  bool isHenshining = false;
  bool isWaiting = false;
  eng::Ref<eng::Toggle> toggle;
  eng::Ref<eng::GameObject> settingButton;
  eng::Ref<eng::GameObject> changeSizePanel;
  eng::Vec3 oriScale{1, 1, 1};
  bool isSyyx = false;
  eng::Ref<eng::GameObject> yzz;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Video mode: the toggle switched on.
  bool VideoMode() const;

  void ShowKaeloBg();
  void PressKaeloEyeButton();
  void PressButton();
  void PlayHenshinVideo();
  eng::Routine InitChar();

  void OpenVessaRiseEye();
  void CloseVessaRiseEye();
  void OpenHuan();
  void CloseHuan();
  void TouchHuan(int index);
  eng::Routine PlayWait(std::string audioName, float times, float delay, bool flag);
  void PressButtonLong();
  void DestroyCurChar();

  // Where the device image stands: open, and out of sight above the screen.
  static constexpr eng::Vec3 kImgOpen{0, 4.9f, 0};
  static constexpr eng::Vec3 kImgClosed{0, 25, 0};
  // The figure step of the transformation, and the ring's move.
  static constexpr double kFigureDelay = 0.5;
  static constexpr double kRingMoveSeconds = 0.1;
  // Delayed video starts: after a form's press sound, and after the short rise sound.
  static constexpr double kFormVideoDelay = 0.7;
  static constexpr double kCardVideoDelay = 2;

  // A row of the form table and of the ring table, kept with the device's code.
  struct FormRow;
  struct RingRow;

 private:
  void RunWallBranch(Wall& wall);
  void RunFormBranch();
  void RunPelioRiseBranch();
  int NextFormFromKey() const;
  void StartTransformation();

  // The steps of the transformation routine.
  eng::Ref<eng::GameObject> ApplyForm(const FormRow& row);
  void PlayFormSoundOrVideo();
  // Preloads "Video/" + name and starts it `delay` seconds later.
  void StartVideoLater(const std::string& name, double delay);
  void PlaceFigure(eng::GameObject& figureTemplate);
  eng::GameObject* CloneFigure(eng::GameObject& figureTemplate);

  void StopWaitLoop();
  // Armor out: the current figure's shown armor gets "out"; true when there was one.
  bool TakeArmorOff();
  void PlaceImg(const eng::Vec3& position);
  void OnRingMoveDone(const RingRow& row);
  // The screen stays on from the device's opening until it is put away (or the scene ends).
  void KeepScreenAwake(bool on);

  bool screenKeptAwake_ = false;
};
