#include "tests/Support/SvgLabels.h"

namespace eng::test {

namespace {
double Columns(const std::string& s) {
  double n = 0;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    unsigned cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const bool wide = (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                      (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      cp >= 0x20000;
    n += wide ? 2 : 1;
    i += len;
  }
  return n;
}
}  // namespace

std::vector<std::string> OverlappingLabels(const XmlElement& svg) {
  struct Box {
    double x0, y0, x1, y1;
    std::string text;
  };
  std::vector<const XmlElement*> texts;
  svg.Collect("text", texts);
  std::vector<Box> boxes;
  for (const XmlElement* t : texts) {
    const double x = t->Number("x"), y = t->Number("y");
    boxes.push_back({x, y - 9, x + Columns(t->text) * 11 * 0.602, y + 3, t->text});
  }
  std::vector<std::string> overlaps;
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const Box &a = boxes[i], &b = boxes[j];
      if (a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0) continue;
      overlaps.push_back("\"" + a.text + "\" and \"" + b.text + "\"");
    }
  return overlaps;
}

}  // namespace eng::test
