#include "ContentGen/Canvas.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace contentgen {

namespace {
constexpr float kPi = 3.14159265358979f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

std::optional<Rgba> ParseHex(std::string_view hex) {
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  float parts[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < hex.size() / 2; ++i) {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, v, 16);
    if (ec != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
    parts[i] = static_cast<float>(v) / 255.0f;
  }
  return Rgba{parts[0], parts[1], parts[2], parts[3]};
}
}  // namespace

Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Rgba WithAlpha(Rgba c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

Rgba Scaled(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

std::optional<Rgba> Palette::Parse(std::string_view text) const {
  float alpha = 1;
  if (size_t at = text.find('@'); at != std::string_view::npos) {
    std::string_view number = text.substr(at + 1);
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), alpha);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    text = text.substr(0, at);
  }
  std::optional<Rgba> base;
  if (!text.empty() && text[0] == '#') {
    base = ParseHex(text.substr(1));
  } else if (auto it = named_.find(text); it != named_.end()) {
    base = it->second;
  }
  if (!base) return std::nullopt;
  return WithAlpha(*base, alpha);
}

Paint Paint::Solid(Rgba c) {
  Paint p;
  p.c0_ = p.c1_ = c;
  return p;
}

Paint Paint::Linear(Vec2 from, Vec2 to, Rgba c0, Rgba c1) {
  Paint p;
  p.kind_ = Kind::Linear;
  p.p0_ = from;
  p.p1_ = to;
  p.c0_ = c0;
  p.c1_ = c1;
  return p;
}

Paint Paint::Radial(Vec2 center, float radius, Rgba c0, Rgba c1) {
  Paint p;
  p.kind_ = Kind::Radial;
  p.p0_ = center;
  p.radius_ = std::max(radius, 0.001f);
  p.c0_ = c0;
  p.c1_ = c1;
  return p;
}

Rgba Paint::At(float x, float y) const {
  switch (kind_) {
    case Kind::Solid: return c0_;
    case Kind::Linear: {
      const float dx = p1_.x - p0_.x, dy = p1_.y - p0_.y;
      const float len2 = std::max(dx * dx + dy * dy, 0.0001f);
      return Mix(c0_, c1_, Clamp01(((x - p0_.x) * dx + (y - p0_.y) * dy) / len2));
    }
    case Kind::Radial: return Mix(c0_, c1_, Clamp01(Length(x - p0_.x, y - p0_.y) / radius_));
  }
  return c0_;
}

Shape Circle(Vec2 c, float r) {
  return {{c.x - r, c.y - r, c.x + r, c.y + r},
          [c, r](float x, float y) { return Length(x - c.x, y - c.y) - r; }};
}

Shape Ellipse(Vec2 c, float rx, float ry) {
  rx = std::max(rx, 0.01f);
  ry = std::max(ry, 0.01f);
  // Scaled-circle distance: exact on the axes, close enough elsewhere for edges a pixel wide.
  return {{c.x - rx, c.y - ry, c.x + rx, c.y + ry}, [c, rx, ry](float x, float y) {
            const float k = Length((x - c.x) / rx, (y - c.y) / ry);
            return (k - 1.0f) * std::min(rx, ry);
          }};
}

Shape RoundRect(float left, float top, float w, float h, float r) {
  const float hx = w / 2, hy = h / 2, cx = left + hx, cy = top + hy;
  r = std::clamp(r, 0.0f, std::min(hx, hy));
  return {{left, top, left + w, top + h}, [=](float x, float y) {
            const float qx = std::abs(x - cx) - hx + r, qy = std::abs(y - cy) - hy + r;
            return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) +
                   std::min(std::max(qx, qy), 0.0f) - r;
          }};
}

Shape Capsule(Vec2 a, Vec2 b, float r) {
  return {{std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
           std::max(a.y, b.y) + r},
          [=](float x, float y) {
            const float px = x - a.x, py = y - a.y, bx = b.x - a.x, by = b.y - a.y;
            const float h = Clamp01((px * bx + py * by) / std::max(bx * bx + by * by, 1e-6f));
            return Length(px - bx * h, py - by * h) - r;
          }};
}

Shape Polygon(std::vector<Vec2> pts) {
  Box box{1e9f, 1e9f, -1e9f, -1e9f};
  for (Vec2 p : pts) {
    box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
           std::max(box.bottom, p.y)};
  }
  if (pts.size() < 3) return {{0, 0, 0, 0}, [](float, float) { return 1.0f; }};
  // Exact polygon distance: nearest edge, sign from the winding (even-odd) crossing test.
  return {box, [pts = std::move(pts)](float x, float y) {
            float best = 1e18f;
            bool inside = false;
            for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
              const Vec2 a = pts[j], b = pts[i];
              const float ex = b.x - a.x, ey = b.y - a.y, wx = x - a.x, wy = y - a.y;
              const float t = Clamp01((wx * ex + wy * ey) / std::max(ex * ex + ey * ey, 1e-9f));
              const float dx = wx - ex * t, dy = wy - ey * t;
              best = std::min(best, dx * dx + dy * dy);
              if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * ex / ey) inside = !inside;
            }
            const float d = std::sqrt(best);
            return inside ? -d : d;
          }};
}

Shape Arc(Vec2 c, float r, float fromDeg, float toDeg, float halfWidth) {
  const float a0 = fromDeg * kPi / 180, a1 = toDeg * kPi / 180;
  const Vec2 e0{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
  const Vec2 e1{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
  const float span = std::fmod(std::fmod(a1 - a0, 2 * kPi) + 2 * kPi, 2 * kPi);
  const float reach = r + halfWidth;
  return {{c.x - reach, c.y - reach, c.x + reach, c.y + reach}, [=](float x, float y) {
            float a = std::atan2(y - c.y, x - c.x) - a0;
            a = std::fmod(std::fmod(a, 2 * kPi) + 2 * kPi, 2 * kPi);
            if (a <= span) return std::abs(Length(x - c.x, y - c.y) - r) - halfWidth;
            return std::min(Length(x - e0.x, y - e0.y), Length(x - e1.x, y - e1.y)) - halfWidth;
          }};
}

std::vector<Vec2> StarPoints(Vec2 c, float outer, float inner, int points, float rotDeg) {
  std::vector<Vec2> out;
  points = std::max(points, 2);
  for (int i = 0; i < points * 2; ++i) {
    const float r = (i % 2 == 0) ? outer : inner;
    const float a = (rotDeg - 90) * kPi / 180 + static_cast<float>(i) * kPi / points;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(static_cast<size_t>(width_) * height_) {}

void Canvas::Blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const float a = Clamp01(c.a * coverage);
  if (a <= 0) return;
  Rgba& d = pixels_[static_cast<size_t>(y) * width_ + x];
  const float keep = d.a * (1 - a);
  const float out = a + keep;
  d = {(c.r * a + d.r * keep) / out, (c.g * a + d.g * keep) / out, (c.b * a + d.b * keep) / out,
       out};
}

void Canvas::Fill(const Paint& paint) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      pixels_[static_cast<size_t>(y) * width_ + x] = paint.At(x + 0.5f, y + 0.5f);
    }
  }
}

void Canvas::Draw(const Shape& shape, const Paint* fill, const Paint* stroke, float strokeWidth,
                  float opacity) {
  const float pad = strokeWidth / 2 + 1;
  const int x0 = std::max(0, static_cast<int>(std::floor(shape.bounds.left - pad)));
  const int y0 = std::max(0, static_cast<int>(std::floor(shape.bounds.top - pad)));
  const int x1 = std::min(width_, static_cast<int>(std::ceil(shape.bounds.right + pad)));
  const int y1 = std::min(height_, static_cast<int>(std::ceil(shape.bounds.bottom + pad)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float d = shape.distance(px, py);
      if (fill) Blend(x, y, fill->At(px, py), Clamp01(0.5f - d) * opacity);
      if (stroke && strokeWidth > 0) {
        Blend(x, y, stroke->At(px, py), Clamp01(0.5f - (std::abs(d) - strokeWidth / 2)) * opacity);
      }
    }
  }
}

void Canvas::DrawMask(const Mask& mask, float left, float top, const Paint& paint, float opacity) {
  const int ox = static_cast<int>(std::lround(left)), oy = static_cast<int>(std::lround(top));
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const float cov = mask.At(x, y);
      if (cov > 0) Blend(ox + x, oy + y, paint.At(ox + x + 0.5f, oy + y + 0.5f), cov * opacity);
    }
  }
}

std::vector<uint8_t> Canvas::Rgba8() const {
  std::vector<uint8_t> out(pixels_.size() * 4);
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255)); };
  for (size_t i = 0; i < pixels_.size(); ++i) {
    const Rgba& p = pixels_[i];
    out[i * 4 + 0] = byte(p.r);
    out[i * 4 + 1] = byte(p.g);
    out[i * 4 + 2] = byte(p.b);
    out[i * 4 + 3] = byte(p.a);
  }
  return out;
}

}  // namespace contentgen
