#pragma once
// The picture a video player shows at this moment, as a renderer reads it: RGBA bytes, row
// after row from the top, no padding (stride = width × 4). Plain data, so a renderer needs
// no decoder's headers to draw it.
//
// A device whose pictures never reach the program as bytes (the browser's video element,
// which the page's GL context takes straight from the element) gives no rgba and sets
// deviceUploads: the renderer then hands its texture to VideoDevice::UploadFrame.
#include <cstdint>

namespace eng {

struct VideoFrameView {
  // Valid until the next CurrentFrame call for the same player, or until it is closed.
  const uint8_t* rgba = nullptr;
  int width = 0, height = 0;
  // Changes whenever the picture changes, so a renderer uploads a texture only then.
  uint64_t serial = 0;
  // rgba is null and the device writes the picture into the renderer's texture itself.
  bool deviceUploads = false;
};

}  // namespace eng
