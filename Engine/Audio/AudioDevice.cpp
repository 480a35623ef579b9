#include "Engine/Audio/AudioDevice.h"

#include "Engine/Core/Platform.h"

namespace eng {

AudioDevice& CurrentAudioDevice() {
  static AudioDevice nullDevice;
  AudioDevice* device = CurrentPlatform().audio();
  return device ? *device : nullDevice;
}

}  // namespace eng
