#pragma once
// A small floating-point RGBA canvas that draws antialiased shapes from signed distance
// functions: every shape is "the points where its distance is below zero", which gives smooth
// edges, outlines and gradients with one code path for circles, boxes, polygons and arcs.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace contentgen {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Vec2 {
  float x = 0, y = 0;
};

Rgba Mix(Rgba a, Rgba b, float t);
Rgba WithAlpha(Rgba c, float alpha);
Rgba Scaled(Rgba c, float brightness);

// Named colours and "#rrggbb" / "#rrggbbaa"; any of them may end in "@alpha" ("gold@0.4").
class Palette {
 public:
  void Set(std::string name, Rgba colour) { named_[std::move(name)] = colour; }
  std::optional<Rgba> Parse(std::string_view text) const;

 private:
  std::map<std::string, Rgba, std::less<>> named_;
};

class Paint {
 public:
  static Paint Solid(Rgba c);
  static Paint Linear(Vec2 from, Vec2 to, Rgba c0, Rgba c1);
  static Paint Radial(Vec2 center, float radius, Rgba c0, Rgba c1);
  Rgba At(float x, float y) const;

 private:
  enum class Kind { Solid, Linear, Radial } kind_ = Kind::Solid;
  Vec2 p0_, p1_;
  float radius_ = 1;
  Rgba c0_, c1_;
};

struct Box {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// A region: its signed distance (pixels, negative inside) and a box that holds it.
struct Shape {
  Box bounds;
  std::function<float(float, float)> distance;
};

Shape Circle(Vec2 center, float radius);
Shape Ellipse(Vec2 center, float rx, float ry);
Shape RoundRect(float left, float top, float width, float height, float radius);
Shape Capsule(Vec2 a, Vec2 b, float radius);
Shape Polygon(std::vector<Vec2> points);
// An arc of a circle between two angles (degrees, clockwise from 3 o'clock), as a band.
Shape Arc(Vec2 center, float radius, float fromDeg, float toDeg, float halfWidth);
std::vector<Vec2> StarPoints(Vec2 center, float outer, float inner, int points, float rotDeg);

// An 8-bit-free coverage map, for text.
struct Mask {
  int width = 0, height = 0;
  std::vector<float> alpha;
  float At(int x, int y) const { return alpha[static_cast<size_t>(y) * width + x]; }
};

class Canvas {
 public:
  Canvas(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  void Fill(const Paint& paint);
  // Fills the inside of the shape and/or strokes its outline (a band of strokeWidth).
  void Draw(const Shape& shape, const Paint* fill, const Paint* stroke, float strokeWidth,
            float opacity = 1);
  void DrawMask(const Mask& mask, float left, float top, const Paint& paint, float opacity = 1);
  void Blend(int x, int y, Rgba colour, float coverage);

  Rgba Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Straight-alpha 8-bit RGBA, rows top to bottom.
  std::vector<uint8_t> Rgba8() const;

 private:
  int width_, height_;
  std::vector<Rgba> pixels_;
};

}  // namespace contentgen
