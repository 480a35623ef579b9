#include "Engine/Video/VideoDevice.h"

#include "Engine/Core/Platform.h"

namespace eng {

VideoDevice& CurrentVideoDevice() {
  static VideoDevice nullDevice;
  VideoDevice* device = CurrentPlatform().video();
  return device ? *device : nullDevice;
}

}  // namespace eng
