#pragma once
// Small value types shared by every module: vectors, colours, rotations, affine matrices.
#include <cmath>

namespace eng {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Four 32-bit floats; components may exceed 1 for glowing materials.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  friend bool operator==(const Color&, const Color&) = default;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  Quat operator*(const Quat& o) const;
  Vec3 Rotate(const Vec3& v) const;
  Quat Inverse() const { return {-x, -y, -z, w}; }
  // Euler angles in degrees, applied about z, then x, then y.
  static Quat FromEuler(const Vec3& degrees);
  // The inverse of FromEuler, each angle in [0, 360).
  Vec3 ToEuler() const;
};

// Column-major affine transform.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static Mat4 TRS(const Vec3& t, const Quat& r, const Vec3& s);
  Mat4 operator*(const Mat4& o) const;
  Vec3 TransformPoint(const Vec3& p) const;
  Vec3 Translation() const { return {m[12], m[13], m[14]}; }
  // Inverse of an affine matrix; a singular one (zero scale) gives the identity.
  Mat4 AffineInverse() const;
};

inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// Degrees in [0, 360).
float NormalizeDegrees(float degrees);

}  // namespace eng
