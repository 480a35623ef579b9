#pragma once
// The calls behaviours make into the other subsystems, each through its class's instance
// and each a no-op while what it reaches is absent, so that every caller gets the same guard
// and a scene without, say, a camera shake still runs.
#include <string>

#include "Engine/Anim/Animator.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Ref.h"

class LightEyeAnimator;

namespace services {

// Through the sound service, at volume 1, like nearly every sound of the toy.
void PlaySound(const std::string& path);
// The length of the clip the last PlaySound started; 0 without the sound service.
float LastSoundLength();
// Ends every sound on the sound service's effects channel.
void StopSoundChannel();

void Shake(float amount, float duration);
// The jolt every press and touch gives.
inline void PressShake() { Shake(0.05f, 0.05f); }

// The device's form key; the empty key without the device.
std::string FormKey();
// The device's video-mode toggle is on.
bool VideoMode();
// Plays "Video/" + name once it is prepared.
void PlayVideo(const std::string& name);
// Runs one of the lens's looks or preset starters, when there is a lens.
void Lens(void (LightEyeAnimator::*look)());

void SetTrigger(const eng::Ref<eng::Animator>& animator, const std::string& name);
void SetShown(const eng::Ref<eng::GameObject>& object, bool shown);
// Shown in the scene (itself and all its ancestors active).
bool IsShown(const eng::Ref<eng::GameObject>& object);

}  // namespace services
