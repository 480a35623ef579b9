#include "ContentGen/Png.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace contentgen {

std::string EncodePng(const Canvas& canvas) {
  const std::vector<uint8_t> pixels = canvas.Rgba8();
  std::string out;
  auto sink = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
  };
  stbi_write_png_to_func(sink, &out, canvas.Width(), canvas.Height(), 4, pixels.data(),
                         canvas.Width() * 4);
  return out;
}

}  // namespace contentgen
