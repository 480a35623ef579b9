#pragma once
// The services a behaviour reaches through their instances (sound, camera shake, lens,
// video), built small for unit tests of the device and the wall. Header only: it is used by
// the behaviour test folders, which link the behaviours.
#include <memory>

#include "Assets/Scripts/Lights/CameraShake.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Assets/Scripts/Media/SoundManager.h"
#include "Assets/Scripts/Media/VideoManager.h"
#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Scene.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Video/VideoPlayer.h"

namespace eng::test::standin {

// Lens colours, distinct so that the lens's gradient tells which look or preset lit it.
inline constexpr Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1}, green{0, 1, 0, 1},
    purple{0.5f, 0, 1, 1}, orange{1, 0.5f, 0, 1}, qing{0, 1, 1, 1}, gold{1, 0.8f, 0, 1},
    gray{0.5f, 0.5f, 0.5f, 1}, none{0.1f, 0.1f, 0.1f, 1};

// A sound service with its effects channel at /Sound.
inline SoundManager* MakeSounds(Scene& scene) {
  GameObject* object = scene.CreateObject("Sound");
  auto* channel = object->AddComponent<AudioSource>();
  auto* sounds = object->AddComponent<SoundManager>();
  sounds->audioSource = channel;
  return sounds;
}

// A camera with its shake at /Camera.
inline CameraShake* MakeShake(Scene& scene) {
  GameObject* camera = scene.CreateObject("Camera");
  camera->AddComponent<Camera>();
  return camera->AddComponent<CameraShake>();
}

// A lens at /Lens: a light whose material has the three gradient properties, an eye, and
// the animator with the distinct colours above.
inline LightEyeAnimator* MakeLens(Scene& scene) {
  GameObject* lensObject = scene.CreateObject("Lens");
  auto* light = lensObject->AddComponent<MeshRenderer>();
  auto material = std::make_shared<Material>("Lens");
  material->SetColor("_GradientColorA", {});
  material->SetColor("_GradientColorB", {});
  material->SetFloat("_GlowIntensity", 0);
  light->SetSharedMaterials({material});
  scene.CreateObject("Eye", lensObject)->AddComponent<SpriteRenderer>();
  auto* lens = lensObject->AddComponent<LightEyeAnimator>();
  lens->lightRenderer = light;
  lens->red = red;
  lens->blue = blue;
  lens->yellow = yellow;
  lens->green = green;
  lens->purple = purple;
  lens->orange = orange;
  lens->qing = qing;
  lens->gold = gold;
  lens->gray = gray;
  lens->none = none;
  return lens;
}

// A video service with its player at /Video, preparing in one frame.
inline VideoManager* MakeVideos(Scene& scene) {
  GameObject* videoObject = scene.CreateObject("Video");
  auto* player = videoObject->AddComponent<VideoPlayer>();
  player->SetPrepareFrames(1);
  auto* videos = videoObject->AddComponent<VideoManager>();
  videos->videoPlayer = player;
  return videos;
}

}  // namespace eng::test::standin
