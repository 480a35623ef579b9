#include "Engine/Audio/AudioDevice.h"

namespace eng {

namespace {
AudioDevice g_nullDevice;
AudioDevice* g_device = nullptr;
}  // namespace

AudioDevice& CurrentAudioDevice() { return g_device ? *g_device : g_nullDevice; }
void SetAudioDevice(AudioDevice* device) { g_device = device; }

}  // namespace eng
