/*
 * Turns text, numbers and colours into strings fit for an SVG picture and finds free places for
 * labels. Text is walked by code point: Decode yields the next one, Width says how many columns it
 * takes, and Columns, TextWidth and Truncate build on these two. LabelLanes keeps the right edge
 * of the last label in each lane, which is its only state.
 */
#include "Timeline/SvgText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace timeline {

namespace {
// Length of the UTF-8 sequence starting with `lead`, and its code point.
size_t Decode(std::string_view s, size_t i, unsigned& cp) {
  // The result is at least 1, so loops that advance by it end even on malformed input. A stray
  // continuation byte or a sequence cut off by the end of the text counts as one byte. For C3 A9,
  // n is 2 and cp is (0x03 << 6) | 0x29 = 0xE9.
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) n = 1;
  cp = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}
int Width(unsigned cp) {
  const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000;
  return wide ? 2 : 1;
}
}  // namespace

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
        // dropped as control characters.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

std::string Num(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  // Zeros are stripped only after a decimal point, otherwise "100" would become "1".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value rounds to "-0.0", which the stripping leaves as "-0".
  return s == "-0" ? "0" : s;
}

int Columns(std::string_view s) {
  int columns = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned cp;
    i += Decode(s, i, cp);
    columns += Width(cp);
  }
  return columns;
}

double TextWidth(std::string_view s) { return Columns(s) * kColumn; }

std::string Truncate(std::string_view s, int columns) {
  if (Columns(s) <= columns) return std::string(s);
  std::string out;
  int used = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned cp;
    const size_t n = Decode(s, i, cp);
    // One column is kept back for the ellipsis: "abcdef" cut to 4 columns gives "abc…".
    if (used + Width(cp) > columns - 1) break;
    used += Width(cp);
    out.append(s.substr(i, n));
    i += n;
  }
  return out + "…";
}

std::string Hex(double r, double g, double b) {
  auto byte = [](double v) {
    // Clamping keeps each channel at two hex digits, so the text and its terminator fill buf
    // exactly. 0.5 becomes 127.5, rounds to 128 and prints as 80.
    return static_cast<int>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255));
  };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(r), byte(g), byte(b));
  return buf;
}

int LabelLanes::Place(double& x, double width, bool mayMove) {
  if (width > right_ - left_) return -1;
  // A label that starts left of the extent is moved right in the same way. x is updated even if no
  // lane turns out to have room.
  const double inside = std::clamp(x, left_, right_ - width);
  if (inside != x && !mayMove) return -1;
  x = inside;
  // Only the rightmost end is remembered, so a gap left of an earlier label is not used again;
  // placing labels by rising x packs best. A label at 10 of width 20 ends at 30, and the next one
  // in that lane must start at 34 or later.
  for (size_t i = 0; i < ends_.size(); ++i)
    if (x >= ends_[i] + kGap) {
      ends_[i] = x + width;
      return static_cast<int>(i);
    }
  return -1;
}

}  // namespace timeline
