#pragma once
// PNG files as RGBA pixels, rows top to bottom: decoding the generated pictures
// for textures and writing screenshots. Everything a file could hold is treated
// as untrusted; a file that is not a readable PNG gives false and a message
// naming it.
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, top row first

  // The pixel at (x, y) as {r, g, b, a}; zero outside the image.
  struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
  };
  Pixel At(int x, int y) const;
};

// Pictures larger than this on either side are refused before they are decoded (a
// texture of that size is more than any phone screen needs, and the size field of a
// damaged file can claim anything); 4096x4096 is 64 MB decoded.
constexpr int kMaxImageSide = 4096;

bool ReadPng(const std::string& file, RgbaImage& out, std::string* error);
bool WritePng(const std::string& file, const RgbaImage& image, std::string* error);

}  // namespace eng
