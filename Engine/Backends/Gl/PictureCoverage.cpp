#include "Engine/Backends/Gl/PictureCoverage.h"

#include <algorithm>

namespace eng {

namespace {

// Texels a sample inside a cell may read beyond the cell's own: one for linear filtering,
// one more for a GPU whose medium precision puts the sample half a texel off.
constexpr int kReach = 2;

struct Range {
  uint8_t low = 255, high = 0;
  void Take(uint8_t a) {
    low = std::min(low, a);
    high = std::max(high, a);
  }
  void Take(const Range& r) {
    low = std::min(low, r.low);
    high = std::max(high, r.high);
  }
};

// The first texel of cell `i` of `count` over `size` texels.
int CellStart(int i, int count, int size) {
  return static_cast<int>(static_cast<int64_t>(i) * size / count);
}

}  // namespace

PictureCoverage MeasureCoverage(const RgbaImage& image, int maxCells, int minCellSide) {
  PictureCoverage coverage;
  const int w = image.width, h = image.height;
  if (w <= 0 || h <= 0 || image.pixels.size() < static_cast<size_t>(w) * h * 4) return coverage;
  bool opaque = true;
  for (size_t i = 3; i < image.pixels.size() && opaque; i += 4) opaque = image.pixels[i] == 255;
  coverage.opaque = opaque;
  if (opaque) return coverage;

  const int columns = std::clamp(w / std::max(minCellSide, 1), 1, std::max(maxCells, 1));
  const int rows = std::clamp(h / std::max(minCellSide, 1), 1, std::max(maxCells, 1));
  if (columns < 2 && rows < 2) return coverage;

  // Each texel row's alpha range over each column's widened span, then each cell's over its
  // widened rows.
  std::vector<Range> rowRanges(static_cast<size_t>(h) * columns);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &image.pixels[static_cast<size_t>(y) * w * 4];
    for (int c = 0; c < columns; ++c) {
      const int x0 = std::max(0, CellStart(c, columns, w) - kReach);
      const int x1 = std::min(w - 1, CellStart(c + 1, columns, w) - 1 + kReach);
      Range& r = rowRanges[static_cast<size_t>(y) * columns + c];
      for (int x = x0; x <= x1; ++x) r.Take(row[x * 4 + 3]);
    }
  }
  coverage.columns = columns;
  coverage.rows = rows;
  coverage.cells.resize(static_cast<size_t>(columns) * rows);
  for (int c = 0; c <= columns; ++c)
    coverage.uEdges.push_back(static_cast<float>(CellStart(c, columns, w)) / static_cast<float>(w));
  for (int r = 0; r <= rows; ++r)
    coverage.vEdges.push_back(static_cast<float>(CellStart(r, rows, h)) / static_cast<float>(h));
  double shown = 0;
  for (int r = 0; r < rows; ++r) {
    const int y0 = std::max(0, CellStart(r, rows, h) - kReach);
    const int y1 = std::min(h - 1, CellStart(r + 1, rows, h) - 1 + kReach);
    const double cellHeight = CellStart(r + 1, rows, h) - CellStart(r, rows, h);
    for (int c = 0; c < columns; ++c) {
      Range range;
      for (int y = y0; y <= y1; ++y) range.Take(rowRanges[static_cast<size_t>(y) * columns + c]);
      const CellKind kind = range.high == 0    ? CellKind::Empty
                            : range.low == 255 ? CellKind::Solid
                                               : CellKind::Soft;
      coverage.cells[static_cast<size_t>(r) * columns + c] = kind;
      if (kind != CellKind::Empty)
        shown += cellHeight * (CellStart(c + 1, columns, w) - CellStart(c, columns, w));
    }
  }
  coverage.shownShare = static_cast<float>(shown / (static_cast<double>(w) * h));
  return coverage;
}

}  // namespace eng
