// The cells a picture is drawn on: which are empty, solid or soft, with the reach of linear
// filtering (and a texel more) counted, so that leaving a cell out or writing it unblended
// changes no pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Backends/Gl/PictureCoverage.h"

namespace eng {
namespace {

// A square picture, transparent but for the texels set.
struct Picture {
  RgbaImage image;
  explicit Picture(int side, uint8_t alpha = 0) {
    image.width = image.height = side;
    image.pixels.assign(static_cast<size_t>(side * side * 4), 255);
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = alpha;
  }
  Picture& Alpha(int x0, int x1, int y0, int y1, uint8_t a) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) image.pixels[static_cast<size_t>((y * image.width + x) * 4 + 3)] = a;
    return *this;
  }
};

// The grid as rows of letters: '.' empty, 's' soft, '#' solid.
std::vector<std::string> Rows(const PictureCoverage& c) {
  std::vector<std::string> rows;
  for (int r = 0; r < c.rows; ++r) {
    std::string row;
    for (int col = 0; col < c.columns; ++col)
      row += c.At(col, r) == CellKind::Empty ? '.' : c.At(col, r) == CellKind::Solid ? '#' : 's';
    rows.push_back(row);
  }
  return rows;
}

TEST(PictureCoverage, CellsCountEveryTexelASampleInsideThemCanRead) {
  struct Case {
    const char* what;
    Picture picture;
    std::vector<std::string> rows;
    float shown;
  };
  // 64 texels a side: four cells of 16, cell 1 reading texels 14 to 33.
  const std::vector<Case> cases = {
      {"nothing shows", Picture(64), {"....", "....", "....", "...."}, 0},
      {"one faint texel in cell 2 and within reach of cell 1", Picture(64).Alpha(33, 34, 33, 34, 1),
       {"....", ".ss.", ".ss.", "...."}, 0.25f},
      {"one texel out of cell 1's reach", Picture(64).Alpha(34, 35, 34, 35, 1),
       {"....", "....", "..s.", "...."}, 1 / 16.0f},
      {"an opaque square with a transparent border", Picture(64).Alpha(8, 56, 8, 56, 255),
       {"ssss", "s##s", "s##s", "ssss"}, 1},
      {"opaque but for one texel", Picture(64, 255).Alpha(0, 1, 63, 64, 254),
       {"####", "####", "####", "s###"}, 1},
  };
  for (const Case& c : cases) {
    const PictureCoverage coverage = MeasureCoverage(c.picture.image);
    EXPECT_FALSE(coverage.opaque) << c.what;
    EXPECT_EQ(Rows(coverage), c.rows) << c.what;
    EXPECT_FLOAT_EQ(coverage.shownShare, c.shown) << c.what;
  }
}

TEST(PictureCoverage, CellEdgesFallOnTexelEdgesOfAnySize) {
  // 50 texels in 3 cells: edges at texels 0, 16, 33 and 50.
  Picture picture(50);
  const PictureCoverage coverage = MeasureCoverage(picture.image);
  ASSERT_EQ(coverage.columns, 3);
  EXPECT_EQ(coverage.uEdges, (std::vector<float>{0, 16 / 50.0f, 33 / 50.0f, 1}));
  EXPECT_EQ(coverage.vEdges, coverage.uEdges);
}

TEST(PictureCoverage, OpaqueSmallAndDamagedPicturesAreDrawnWhole) {
  const PictureCoverage opaque = MeasureCoverage(Picture(64, 255).image);
  EXPECT_TRUE(opaque.opaque);
  EXPECT_FALSE(opaque.hasGrid());
  EXPECT_FALSE(MeasureCoverage(Picture(20).image).hasGrid()) << "smaller than two cells";
  RgbaImage damaged;
  damaged.width = damaged.height = 64;  // no pixels
  const PictureCoverage none = MeasureCoverage(damaged);
  EXPECT_FALSE(none.hasGrid());
  EXPECT_FALSE(none.opaque);
}

}  // namespace
}  // namespace eng
