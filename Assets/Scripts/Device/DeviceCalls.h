#pragma once
// The few calls the device, its figures and its armor make to the shared services and to
// their scene references. Each one is a no-op when what it reaches is absent, so that a
// scene without a sound service or a camera shake still runs.
#include <string>

#include "Engine/Anim/Animator.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Ref.h"

namespace device {

// Through the sound service, at volume 1, like every sound of the device.
void PlaySound(const std::string& path);
// Ends every sound on the sound service's effects channel.
void StopSoundChannel();
void Shake(float amount, float duration);
// The jolt every press and ring touch gives.
inline void PressShake() { Shake(0.05f, 0.05f); }

void SetTrigger(const eng::Ref<eng::Animator>& animator, const std::string& name);
void SetShown(const eng::Ref<eng::GameObject>& object, bool shown);
// Shown in the scene (itself and all its ancestors active).
bool IsShown(const eng::Ref<eng::GameObject>& object);

}  // namespace device
