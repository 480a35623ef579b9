#include "Engine/Core/Math.h"

#include <numbers>

namespace eng {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

Quat AxisAngle(float ax, float ay, float az, float degrees) {
  const float half = degrees * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return {ax * s, ay * s, az * s, std::cos(half)};
}
}  // namespace

Quat Quat::operator*(const Quat& o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::Rotate(const Vec3& v) const {
  // v' = q v q^-1, expanded.
  const Vec3 u{x, y, z};
  const float uv = u.x * v.x + u.y * v.y + u.z * v.z;
  const float uu = u.x * u.x + u.y * u.y + u.z * u.z;
  const Vec3 cross{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  return u * (2.0f * uv) + v * (w * w - uu) + cross * (2.0f * w);
}

Quat Quat::FromEuler(const Vec3& d) {
  // Applied z first, then x, then y: q = qy * qx * qz.
  return AxisAngle(0, 1, 0, d.y) * AxisAngle(1, 0, 0, d.x) * AxisAngle(0, 0, 1, d.z);
}

Vec3 Quat::ToEuler() const {
  // Rotation matrix entries of q = qy * qx * qz, solved for the three angles.
  const float m12 = 2 * (y * z - w * x);  // row 1, column 2
  float sx = -m12;
  sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
  const float ax = std::asin(sx);
  float ay, az;
  if (std::fabs(sx) < 0.9999f) {
    const float m02 = 2 * (x * z + w * y);
    const float m22 = 1 - 2 * (x * x + y * y);
    const float m10 = 2 * (x * y + w * z);
    const float m11 = 1 - 2 * (x * x + z * z);
    ay = std::atan2(m02, m22);
    az = std::atan2(m10, m11);
  } else {
    // Gimbal lock: put the whole turn about the vertical into y.
    const float m20 = 2 * (x * z - w * y);
    const float m00 = 1 - 2 * (y * y + z * z);
    ay = std::atan2(-m20, m00);
    az = 0;
  }
  return {NormalizeDegrees(ax * kRadToDeg), NormalizeDegrees(ay * kRadToDeg),
          NormalizeDegrees(az * kRadToDeg)};
}

float NormalizeDegrees(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  // Rounding near a full turn reads as 0 rather than 359.99998.
  if (360.0f - r < 1e-4f) r = 0;
  return r;
}

Mat4 Mat4::TRS(const Vec3& t, const Quat& q, const Vec3& s) {
  Mat4 r;
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  r.m[0] = (1 - 2 * (yy + zz)) * s.x;
  r.m[1] = (2 * (xy + wz)) * s.x;
  r.m[2] = (2 * (xz - wy)) * s.x;
  r.m[3] = 0;
  r.m[4] = (2 * (xy - wz)) * s.y;
  r.m[5] = (1 - 2 * (xx + zz)) * s.y;
  r.m[6] = (2 * (yz + wx)) * s.y;
  r.m[7] = 0;
  r.m[8] = (2 * (xz + wy)) * s.z;
  r.m[9] = (2 * (yz - wx)) * s.z;
  r.m[10] = (1 - 2 * (xx + yy)) * s.z;
  r.m[11] = 0;
  r.m[12] = t.x;
  r.m[13] = t.y;
  r.m[14] = t.z;
  r.m[15] = 1;
  return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * o.m[c * 4 + k];
      r.m[c * 4 + row] = sum;
    }
  return r;
}

Vec3 Mat4::TransformPoint(const Vec3& p) const {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Mat4 Mat4::AffineInverse() const {
  // Invert the 3x3 part by cofactors, then the translation.
  const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6],
              i = m[10];
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  if (std::fabs(det) < 1e-20f) return Mat4{};
  const float inv = 1.0f / det;
  Mat4 r;
  r.m[0] = A * inv;
  r.m[1] = B * inv;
  r.m[2] = C * inv;
  r.m[4] = -(b * i - c * h) * inv;
  r.m[5] = (a * i - c * g) * inv;
  r.m[6] = -(a * h - b * g) * inv;
  r.m[8] = (b * f - c * e) * inv;
  r.m[9] = -(a * f - c * d) * inv;
  r.m[10] = (a * e - b * d) * inv;
  const Vec3 t{m[12], m[13], m[14]};
  r.m[12] = -(r.m[0] * t.x + r.m[4] * t.y + r.m[8] * t.z);
  r.m[13] = -(r.m[1] * t.x + r.m[5] * t.y + r.m[9] * t.z);
  r.m[14] = -(r.m[2] * t.x + r.m[6] * t.y + r.m[10] * t.z);
  return r;
}

}  // namespace eng
