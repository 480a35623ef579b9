#include "Engine/Video/VideoDevice.h"

namespace eng {

namespace {
VideoDevice g_nullDevice;
VideoDevice* g_device = nullptr;
}  // namespace

VideoDevice& CurrentVideoDevice() { return g_device ? *g_device : g_nullDevice; }
void SetVideoDevice(VideoDevice* device) { g_device = device; }

}  // namespace eng
