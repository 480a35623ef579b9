#pragma once
// The video service: loads "Video/" + name, prepares it, plays it full screen with a skip
// control, and keeps touches from reaching the app behind while it plays.
#include <string>

#include "Engine/Core/Behaviour.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Resources/Resources.h"
#include "Engine/UI/Canvas.h"
#include "Engine/Video/VideoPlayer.h"

class VideoManager : public eng::BehaviourOf<VideoManager> {
 public:
  static inline eng::Ref<VideoManager> instance;

  eng::Ref<eng::VideoPlayer> videoPlayer;
  std::string RandomScene1;
  int count = 1;
  eng::Ref<eng::GameObject> SkioImage;
  eng::VideoClipPtr preloadedVideoClip;
  bool canPlayVideo = false;
  std::string curName;
  std::string EventName;
  eng::Ref<eng::GraphicRaycaster> graphicRaycaster;
  eng::Ref<eng::Physics2DRaycaster> physics2DRaycaster;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void PreloadVideo(const std::string& name, bool canPlay);
  void PlayPreloadedVideo();
  void PlayVideo2(const std::string& name);
  void PlayFreeVideo(const std::string& name);
  void NextVideo();
  void Skip();
  void StopVideo();
  void OnVideoPrepared(eng::VideoPlayer& vp);
  void OnVideoEnd(eng::VideoPlayer& vp);
  eng::Routine waitToPlay(float time);

 private:
  void EndVideo();
  eng::VideoClipPtr LoadVideoClip(const std::string& path);
  // Shows the skip control and silences both raycasters, or the reverse.
  void BlockInputForVideo(bool blocked);

  int prepareHandlerId_ = 0;
  int endHandlerId_ = 0;
};
