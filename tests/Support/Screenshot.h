#pragma once
// Reading a window's screenshot (`snapshot FILE.png`): the picture and the draw list written
// beside it, an item's place on the screen, and whether a sprite's own PNG shows there.
//
// Header only: it reads PNGs with the GL back end's image file code, which only the window
// tests link.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "Engine/Backends/Gl/ImageFile.h"

namespace eng::test {

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Shot {
  RgbaImage picture;
  nlohmann::json items;
};

inline Shot LoadShot(const std::filesystem::path& png) {
  Shot shot;
  std::string error;
  EXPECT_TRUE(ReadPng(png.string(), shot.picture, &error)) << error;
  std::filesystem::path list = png;
  list.replace_extension(".json");
  const nlohmann::json doc = nlohmann::json::parse(ReadText(list), nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << list;
  if (!doc.is_discarded()) shot.items = doc["items"];
  return shot;
}

inline const nlohmann::json* Item(const Shot& shot, const std::string& object,
                                  const std::string& kind) {
  for (const nlohmann::json& item : shot.items) {
    if (item.value("object", "") == object && item.value("kind", "") == kind) return &item;
  }
  return nullptr;
}

// The screen point at (u, v) of an item's picture, from its corners (top-left, top-right,
// bottom-right, bottom-left).
inline std::array<double, 2> PointOf(const nlohmann::json& item, double u, double v) {
  const nlohmann::json& c = item["corners"];
  const double x = c[0][0].get<double>() + u * (c[1][0].get<double>() - c[0][0].get<double>()) +
                   v * (c[3][0].get<double>() - c[0][0].get<double>());
  const double y = c[0][1].get<double>() + u * (c[1][1].get<double>() - c[0][1].get<double>()) +
                   v * (c[3][1].get<double>() - c[0][1].get<double>());
  return {x, y};
}

// Samples a grid inside the item; where the source picture is opaque, the screen must show
// that texel times the item's colour. Returns the share of samples that matched.
inline double PictureMatch(const Shot& shot, const nlohmann::json& item, const std::string& pngFile,
                           int* samples) {
  RgbaImage source;
  std::string error;
  EXPECT_TRUE(ReadPng(pngFile, source, &error)) << error;
  const nlohmann::json& color = item["color"];
  int compared = 0, matched = 0;
  for (int j = 1; j < 12; ++j) {
    for (int i = 1; i < 12; ++i) {
      const double u = i / 12.0, v = j / 12.0;
      const RgbaImage::Pixel s =
          source.At(static_cast<int>(u * source.width), static_cast<int>(v * source.height));
      if (s.a < 250) continue;  // blended with whatever is behind: not the picture alone
      const auto p = PointOf(item, u, v);
      const RgbaImage::Pixel got = shot.picture.At(static_cast<int>(p[0]), static_cast<int>(p[1]));
      // A colour above 1 brightens the picture up to full at its own hue: the brightest
      // channel at most 255, the others in proportion.
      double want[3] = {s.r * color[0].get<double>(), s.g * color[1].get<double>(),
                        s.b * color[2].get<double>()};
      const double peak = std::max({want[0], want[1], want[2]});
      if (peak > 255)
        for (double& w : want) w *= 255 / peak;
      ++compared;
      if (std::abs(got.r - want[0]) < 30 && std::abs(got.g - want[1]) < 30 &&
          std::abs(got.b - want[2]) < 30) {
        ++matched;
      }
    }
  }
  *samples = compared;
  return compared ? static_cast<double>(matched) / compared : 0;
}

// The PNG file of a sprite item's picture among the generated resources.
inline std::string ResourceFile(const nlohmann::json& item) {
  return std::string(RISEEYE_RESOURCE_DIR "/") + item["sprite"].get<std::string>() + ".png";
}

}  // namespace eng::test
