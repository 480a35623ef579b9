#pragma once
// Where a picture can show, measured once when it is loaded: the picture is cut into a grid
// of cells, each empty (nothing can show there), solid (the picture is opaque there) or soft.
// The renderer draws a large picture cell by cell, leaving out the empty cells and drawing
// the solid ones without blending, so a soft glow costs its visible pixels rather than its
// whole quad.
//
// The drawn pixels stay those of the whole quad: a cell's class counts every texel a sample
// inside it can read with linear filtering (the cell widened by one texel each side), so a
// sample in an empty cell reads alpha 0 (blending it changes nothing) and one in a solid cell
// reads alpha 1 (blending it is writing it).
#include <cstdint>
#include <vector>

#include "Engine/Backends/Gl/ImageFile.h"

namespace eng {

enum class CellKind : uint8_t { Empty, Soft, Solid };

struct PictureCoverage {
  int columns = 0, rows = 0;   // 0 x 0: not measured; draw the whole quad
  std::vector<CellKind> cells;  // row by row, top row first
  std::vector<float> uEdges, vEdges;  // columns + 1 and rows + 1 cell edges, 0 to 1
  bool opaque = false;          // every texel opaque: the whole quad is solid
  float shownShare = 1;         // share of the quad in cells that are not empty

  CellKind At(int column, int row) const {
    return cells[static_cast<size_t>(row * columns + column)];
  }
  bool hasGrid() const { return columns > 0; }
};

// At most `maxCells` cells on a side, none smaller than `minCellSide` texels; a picture
// smaller than two cells on both sides is drawn whole (its grid would save nothing).
PictureCoverage MeasureCoverage(const RgbaImage& image, int maxCells = 16, int minCellSide = 16);

}  // namespace eng
