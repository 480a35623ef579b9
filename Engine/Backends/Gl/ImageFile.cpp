#include "Engine/Backends/Gl/ImageFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

// Private copies of stb's decoder and encoder, so no other library's copy can
// clash with them.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wconversion"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "Engine/Core/Utf8.h"
#include "Engine/Storage/OutputFile.h"
#include "Engine/Storage/RegularFile.h"

namespace eng {

namespace {
// A PNG of the largest allowed size is far below this; a larger file is not one
// of ours.
constexpr size_t kMaxPngBytes = 64u << 20;

// Pictures are read by the one bounded reader and written by the output rule: they
// are resources and screenshots, not the app's data, and stay out of the trace
// that the data folder's file calls report in.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::string*>(context);
  out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}
}  // namespace

RgbaImage::Pixel RgbaImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const size_t i =
      (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  if (i + 3 >= pixels.size()) return {};
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

namespace {
uint32_t Big32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// stb takes a chunk's length at its word and allocates that much before it reads: a few bytes
// claiming a 2 GB chunk would ask for 2 GB. Empty when every chunk fits in the file.
std::string ChunkPastTheEnd(const std::string& bytes) {
  size_t at = 8;  // past the signature
  while (bytes.size() - at >= 8) {
    const uint32_t length = Big32(bytes, at);
    const size_t left = bytes.size() - at - 8;
    if (length > left)
      return "its \"" + PrintableUtf8(bytes.substr(at + 4, 4)) + "\" chunk claims " +
             std::to_string(length) + " bytes, and the file holds " + std::to_string(left) +
             " after it";
    at += 8 + static_cast<size_t>(length) + std::min<size_t>(4, left - length);  // and its CRC
  }
  return {};
}
}  // namespace

bool ReadPng(const std::string& file, RgbaImage& out, std::string* error) {
  // The one bounded reader: a pipe or a device in a picture's place is refused at once.
  std::string bytes, why;
  if (!ReadRegularFile(file, kMaxPngBytes, &bytes, &why)) {
    if (error) *error = why;
    return false;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels) || w <= 0 || h <= 0) {
    if (error) *error = file + ": not a readable PNG picture";
    return false;
  }
  if (const std::string past = ChunkPastTheEnd(bytes); !past.empty()) {
    if (error) *error = file + ": damaged PNG picture (" + past + ")";
    return false;
  }
  if (w > kMaxImageSide || h > kMaxImageSide) {
    if (error)
      *error = file + ": a picture of " + std::to_string(w) + "x" + std::to_string(h) +
               " pixels, larger than " + std::to_string(kMaxImageSide) + " on a side";
    return false;
  }
  stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
  if (!pixels) {
    if (error) *error = file + ": damaged PNG picture (" + stbi_failure_reason() + ")";
    return false;
  }
  out.width = w;
  out.height = h;
  out.pixels.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return true;
}

bool WritePng(const std::string& file, const RgbaImage& image, std::string* error) {
  const size_t expected = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != expected) {
    if (error) *error = file + ": no picture to write";
    return false;
  }
  std::string png;
  if (!stbi_write_png_to_func(AppendBytes, &png, image.width, image.height, 4, image.pixels.data(),
                              image.width * 4)) {
    if (error) *error = file + ": the picture could not be encoded";
    return false;
  }
  std::string why;
  if (!WriteOutput(file, png, &why)) {
    if (error) *error = file + ": " + why;
    return false;
  }
  return true;
}

}  // namespace eng
