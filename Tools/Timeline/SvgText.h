#pragma once
// Text for the SVG picture: escaping, compact numbers, and the width a label takes in the
// picture's monospace font, so labels can be placed without measuring glyphs.
#include <string>
#include <string_view>
#include <vector>

namespace timeline {

// The font is 11 px monospace; one column is 0.6 em (DejaVu Sans Mono's advance is 0.602 em).
inline constexpr double kFontSize = 11;
inline constexpr double kColumn = 6.7;

// XML text and attribute values: & < > " escaped, control characters dropped.
std::string Escape(std::string_view text);
// A coordinate or value with at most `decimals` decimals and no trailing zeros.
std::string Num(double value, int decimals = 1);
// Columns the text takes: one a character, two for wide (East Asian) characters.
int Columns(std::string_view utf8);
double TextWidth(std::string_view utf8);
// At most `columns` columns, ending in "…" when it was cut; never cuts a character in two.
std::string Truncate(std::string_view utf8, int columns);
// "#rrggbb" of 0..1 channels (clamped).
std::string Hex(double r, double g, double b);

// Rows of label places: a label goes into the first lane where it clears everything already
// placed there, or is hidden.
class LabelLanes {
 public:
  LabelLanes(int lanes, double left, double right)
      : ends_(lanes, left - kGap), left_(left), right_(right) {}
  // The lane for a label of `width` at `x`, which moves left to stay inside the lanes'
  // extent (unless `mayMove` is false); -1 when no lane has room.
  int Place(double& x, double width, bool mayMove = true);

 private:
  static constexpr double kGap = 4;
  std::vector<double> ends_;
  double left_, right_;
};

}  // namespace timeline
