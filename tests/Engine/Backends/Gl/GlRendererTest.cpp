// The renderer drawing hand-built draw lists into an offscreen window; the
// pixels read back are checked against the source pictures' own pixels and the
// materials' colours.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Engine/Backends/Gl/GlRenderer.h"
#include "Engine/Core/Log.h"
#include "Engine/Video/VideoDevice.h"
#include "Engine/Video/VideoPlayer.h"
#include "tests/Engine/Backends/Gl/OffscreenWindow.h"
#include "tests/Support/Screenshot.h"
#include "tests/Support/TempDir.h"
#include "tests/Support/TestPlatform.h"

namespace eng {
namespace {

using test::OffscreenWindow;
using test::TempDir;

DrawItem Quad(DrawKind kind, float x, float y, float w, float h) {
  DrawItem item;
  item.kind = kind;
  item.corners[0] = {x, y};
  item.corners[1] = {x + w, y};
  item.corners[2] = {x + w, y + h};
  item.corners[3] = {x, y + h};
  item.bounds = {x, y, w, h};
  return item;
}

// A quad with no picture: its colour alone.
DrawItem Plain(float x, float y, float w, float h, Color color, MaskTest mask = MaskTest::None) {
  DrawItem item = Quad(DrawKind::Image, x, y, w, h);
  item.color = color;
  item.mask = mask;
  return item;
}

// The lens quad: the gradient material with its three properties.
DrawItem Lens(float x, float y, float size, Color a, Color b, float glow) {
  auto material = std::make_shared<Material>("Lens");
  material->SetColor("_GradientColorA", a);
  material->SetColor("_GradientColorB", b);
  material->SetFloat("_GlowIntensity", glow);
  DrawItem lens = Quad(DrawKind::Mesh, x, y, size, size);
  lens.material = material;
  lens.shader = ShaderKind::LensGradient;
  return lens;
}

SpritePtr SpriteFile(const std::string& file) {
  auto sprite = std::make_shared<Sprite>();
  sprite->file = file;
  return sprite;
}

// A picture written pixel by pixel: each pixel's value is known by
// construction.
struct HandPicture {
  RgbaImage image;
  HandPicture(int w, int h) {
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<size_t>(w * h * 4), 0);
  }
  void Fill(int x0, int x1, int y0, int y1, RgbaImage::Pixel p) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        uint8_t* q = &image.pixels[static_cast<size_t>((y * image.width + x) * 4)];
        q[0] = p.r, q[1] = p.g, q[2] = p.b, q[3] = p.a;
      }
    }
  }
  std::string Save(const std::filesystem::path& file) const {
    std::string error;
    EXPECT_TRUE(WritePng(file.string(), image, &error)) << error;
    return file.string();
  }
};

void ExpectPixel(const RgbaImage& frame, int x, int y, RgbaImage::Pixel want, int tolerance,
                 const std::string& what) {
  const RgbaImage::Pixel got = frame.At(x, y);
  EXPECT_NEAR(got.r, want.r, tolerance) << what << " at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, tolerance) << what << " at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, tolerance) << what << " at " << x << "," << y;
}

class GlRendererTest : public OffscreenWindow {
 protected:
  DrawList List() const {
    DrawList list;
    list.width = Width();
    list.height = Height();
    list.clearColor = {0, 0, 0, 1};
    return list;
  }
  RgbaImage Draw(const DrawList& list) {
    renderer_.Render(list);
    RgbaImage frame;
    EXPECT_TRUE(renderer_.ReadPixels(Width(), Height(), frame));
    return frame;
  }
  GlRenderer renderer_;
  TempDir dir_;
};

TEST_F(GlRendererTest, PicturesShowTheirFilesPixelsOverTheClearColour) {
  // Four quarters of known colours, one of them half transparent, drawn pixel
  // for pixel.
  HandPicture picture(40, 40);
  picture.Fill(0, 20, 0, 20, {255, 0, 0, 255});
  picture.Fill(20, 40, 0, 20, {0, 255, 0, 255});
  picture.Fill(0, 20, 20, 40, {0, 0, 255, 255});
  picture.Fill(20, 40, 20, 40, {255, 255, 255, 128});
  DrawList list = List();
  list.clearColor = {0.2f, 0.2f, 0.2f, 1};  // 51 in every channel
  DrawItem item = Quad(DrawKind::Sprite, 10, 30, 40, 40);
  item.sprite = SpriteFile(picture.Save(dir_.path() / "quarters.png"));
  list.items.push_back(item);
  const RgbaImage frame = Draw(list);
  ExpectPixel(frame, 15, 35, {255, 0, 0}, 1, "top left quarter");
  ExpectPixel(frame, 45, 35, {0, 255, 0}, 1, "top right quarter");
  ExpectPixel(frame, 15, 65, {0, 0, 255}, 1, "bottom left quarter");
  // 255 * 128/255 + 51 * 127/255 = 128 + 25.4
  ExpectPixel(frame, 45, 65, {153, 153, 153}, 2, "half transparent white over grey");
  ExpectPixel(frame, 5, 5, {51, 51, 51}, 1, "outside the quad");
}

TEST_F(GlRendererTest, AGeneratedCardShowsItsPngWhereItsQuadIs) {
  const std::string file = std::string(RISEEYE_RESOURCE_DIR) + "/Image/Card/lisko.png";
  RgbaImage source;
  std::string error;
  ASSERT_TRUE(ReadPng(file, source, &error)) << error;
  DrawList list = List();
  DrawItem card = Quad(DrawKind::Image, 20, 10, static_cast<float>(source.width),
                       static_cast<float>(source.height));
  card.sprite = SpriteFile(file);
  list.items.push_back(card);
  const RgbaImage frame = Draw(list);
  int compared = 0;
  for (int y = 0; y < source.height; y += 7) {
    for (int x = 0; x < source.width; x += 5) {
      const RgbaImage::Pixel s = source.At(x, y);
      // Over black: each channel scaled by the pixel's alpha.
      ExpectPixel(frame, 20 + x, 10 + y,
                  {static_cast<uint8_t>(s.r * s.a / 255), static_cast<uint8_t>(s.g * s.a / 255),
                   static_cast<uint8_t>(s.b * s.a / 255)},
                  2, "card pixel");
      ++compared;
    }
  }
  EXPECT_EQ(compared, 19 * 20);
}

TEST_F(GlRendererTest, ItemsTakeTheirColourAndDrawInListOrder) {
  HandPicture picture(10, 10);
  picture.Fill(0, 10, 0, 10, {200, 100, 50, 255});
  DrawList list = List();
  DrawItem tinted = Quad(DrawKind::Sprite, 0, 0, 10, 10);
  tinted.sprite = SpriteFile(picture.Save(dir_.path() / "p.png"));
  tinted.color = {0.5f, 1, 0, 1};
  // Later items draw over earlier ones.
  list.items = {tinted, Plain(40, 40, 60, 60, {1, 0, 0, 1}),
                Plain(50, 50, 20, 20, {0, 0.4f, 1, 1})};
  const RgbaImage frame = Draw(list);
  ExpectPixel(frame, 5, 5, {100, 100, 0}, 1, "picture times colour");
  ExpectPixel(frame, 60, 60, {0, 102, 255}, 1, "a quad with no picture is its colour, on top");
  ExpectPixel(frame, 45, 45, {255, 0, 0}, 0, "the earlier quad where the later one is not");
}

// A recording takes the picture between the parts: there the items picked for later are not
// drawn yet, and after it they lie over everything else, as the screen shows them.
TEST_F(GlRendererTest, ItemsPickedForLaterAreMissingBetweenThePartsAndOnTopAfter) {
  DrawList list = List();
  DrawItem later = Plain(40, 40, 40, 40, {1, 0, 0, 1});
  later.order = 1;  // the mark the test picks by
  list.items = {Plain(0, 0, 60, 60, {0, 1, 0, 1}), later, Plain(70, 70, 20, 20, {0, 0, 1, 1})};
  RgbaImage between;
  int calls = 0;
  renderer_.RenderInTwoParts(
      list, [](const DrawItem& item) { return item.order == 1; },
      [&] {
        ++calls;
        EXPECT_TRUE(renderer_.ReadPixels(Width(), Height(), between));
      });
  RgbaImage after;
  ASSERT_TRUE(renderer_.ReadPixels(Width(), Height(), after));
  EXPECT_EQ(calls, 1);
  ExpectPixel(between, 50, 50, {0, 255, 0}, 0, "between: the earlier item, the later one not yet");
  ExpectPixel(between, 75, 75, {0, 0, 255}, 0, "between: the item after it in the list");
  ExpectPixel(after, 50, 50, {255, 0, 0}, 0, "after: the picked item");
  ExpectPixel(after, 75, 75, {255, 0, 0}, 0, "after: the picked item over the one listed after it");
  ExpectPixel(after, 85, 85, {0, 0, 255}, 0, "after: the rest as it was");
}

TEST_F(GlRendererTest, TheLensGradientRunsFromColourAAtTheBottomToColourBAtTheTop) {
  DrawList list = List();
  list.items.push_back(Lens(0, 0, 200, {1, 0, 0, 1}, {0, 0, 1, 1}, 0));
  const RgbaImage frame = Draw(list);
  // Pixel centre y + 0.5 over 200 is the distance from the top; the gradient's
  // position is its complement. Row 150: 0.2475 of the way up: red 0.7525, blue
  // 0.2475.
  ExpectPixel(frame, 100, 150, {192, 0, 63}, 2, "a quarter of the way up");
  // Row 50: 0.7475 up.
  ExpectPixel(frame, 100, 50, {64, 0, 191}, 2, "three quarters of the way up");
  ExpectPixel(frame, 100, 100, {127, 0, 127}, 2, "half way");
  // The disc is inscribed: the corners (and, with no glow, the rim) stay clear.
  ExpectPixel(frame, 3, 3, {0, 0, 0}, 0, "corner");
  ExpectPixel(frame, 180, 100, {0, 0, 0}, 0, "rim without glow");
}

TEST_F(GlRendererTest, GlowAboveOneWidensAndBrightensTheHaloWithoutClipping) {
  // At (180, 100) the halo is 0.805 from the centre (the disc ends at 0.72) and
  // the gradient is half way: red 2 * 0.5025, shown as 1. Halo strength s = 1 -
  // exp(-0.35 g), width 0.05 + 0.2 s, red = 255 * s * exp(-((0.805 - 0.72) /
  // width)^2).
  const struct {
    float glow;
    int red;
  } cases[] = {{0, 0}, {1, 41}, {8, 211}, {100, 227}};
  for (const auto& c : cases) {
    DrawList list = List();
    // Colour A above 1: shown at 1.
    list.items.push_back(Lens(0, 0, 200, {2, 0, 0, 1}, {0, 0, 1, 1}, c.glow));
    const RgbaImage frame = Draw(list);
    EXPECT_NEAR(frame.At(180, 100).r, c.red, 3) << "glow " << c.glow;
    ExpectPixel(frame, 100, 150, {255, 0, 63}, 2, "the disc shows colour A up to 1");
    ExpectPixel(frame, 199, 100, {0, 0, 0}, 2, "the halo is gone by the quad's edge");
  }
}

TEST_F(GlRendererTest, MasksCutTheItemsAfterThemByTheirPicturesAlpha) {
  // The mask's picture: opaque, alpha 40 (below the 0.2 cutoff of 51) and clear
  // columns.
  HandPicture shape(30, 20);
  shape.Fill(0, 10, 0, 20, {255, 255, 255, 255});
  shape.Fill(10, 20, 0, 20, {255, 255, 255, 40});
  const std::string file = shape.Save(dir_.path() / "mask.png");
  DrawList list = List();
  list.clearColor = {0, 0, 1, 1};
  DrawItem mask = Quad(DrawKind::Mask, 0, 0, 30, 20);
  mask.sprite = SpriteFile(file);
  list.items = {
      Plain(0, 100, 200, 20, {1, 1, 1, 1}, MaskTest::Outside),  // before the mask: not cut
      mask,
      Plain(0, 0, 200, 20, {0, 1, 0, 1}, MaskTest::Inside),
      Plain(20, 0, 180, 20, {1, 0, 0, 1}, MaskTest::Outside),
      Plain(0, 40, 200, 20, {1, 1, 0, 1}),
  };
  const RgbaImage frame = Draw(list);
  const struct {
    int x, y;
    RgbaImage::Pixel want;
    const char* what;
  } cases[] = {
      {5, 10, {0, 255, 0}, "inside, where the mask is opaque"},
      {15, 10, {0, 0, 255}, "below the cutoff: not inside, and the mask drew no colour"},
      {25, 10, {255, 0, 0}, "outside: the mask's clear column"},
      {100, 10, {255, 0, 0}, "outside: beyond the mask"},
      {5, 50, {255, 255, 0}, "an item with no mask test ignores the stencil"},
      {5, 110, {255, 255, 255}, "drawn before the mask"},
  };
  for (const auto& c : cases) ExpectPixel(frame, c.x, c.y, c.want, 0, c.what);
}

TEST_F(GlRendererTest, AMissingOrDamagedPictureIsReportedOnceAndDrawsNothing) {
  std::ofstream(dir_.path() / "broken.png") << "\x89PNG\r\n\x1a\n not really";
  // A pipe or an endless device in a picture's place is refused at once, never read.
  ASSERT_EQ(::mkfifo((dir_.path() / "pipe.png").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir_.path() / "zero.png");
  const std::string wide = HandPicture(kMaxImageSide + 1, 1).Save(dir_.path() / "wide.png");
  // The fuzzer's find: a picture whose data chunk claims 2 GB, which stb would allocate.
  std::string claims = test::ReadText(HandPicture(2, 2).Save(dir_.path() / "claims.png"));
  claims.replace(claims.find("IDAT") - 4, 4, "\x7F\xFF\xFF\xF0");
  std::ofstream(dir_.path() / "claims.png", std::ios::binary) << claims;
  const struct {
    std::string file;
    const char* what;
  } cases[] = {{(dir_.path() / "absent.png").string(), "missing"},
               {(dir_.path() / "broken.png").string(), "damaged"},
               {(dir_.path() / "pipe.png").string(), "not a regular file"},
               {(dir_.path() / "zero.png").string(), "not a regular file"},
               {wide, "a picture of 4097x1 pixels, larger than 4096 on a side"},
               {(dir_.path() / "claims.png").string(), "its \"IDAT\" chunk claims 2147483632 bytes"}};
  for (const auto& c : cases) {
    LogCapture log;
    DrawList list = List();
    DrawItem item = Quad(DrawKind::Sprite, 0, 0, 100, 100);
    item.sprite = SpriteFile(c.file);
    item.color = {1, 1, 1, 1};
    list.items.push_back(item);
    list.items.push_back(Plain(150, 150, 20, 20, {0, 1, 0, 1}));
    RgbaImage frame = Draw(list);
    frame = Draw(list);
    ASSERT_EQ(log.Count(LogLevel::Warning), 1) << c.what;
    EXPECT_NE(log.lines[0].message.find(c.file), std::string::npos) << log.lines[0].message;
    if (std::string_view(c.what).find(' ') != std::string_view::npos) {
      EXPECT_NE(log.lines[0].message.find(c.what), std::string::npos) << log.lines[0].message;
    }
    ExpectPixel(frame, 50, 50, {0, 0, 0}, 0, c.what);
    ExpectPixel(frame, 160, 160, {0, 255, 0}, 0, "the items after it still draw");
  }
}

// A file the page is still fetching draws nothing and says nothing until it is there, then
// draws at the next frame; once it is no longer on its way, a missing file is given up on.
TEST_F(GlRendererTest, APictureOnItsWayDrawsOnceItArrivesAndIsNotGivenUpOn) {
  const std::filesystem::path file = dir_.path() / "late.png";
  std::set<std::string> coming = {file.string(), (dir_.path() / "never.png").string()};
  int asked = 0;
  renderer_.SetPictureOnItsWay([&](const std::string& f) {
    ++asked;
    return coming.count(f) > 0;
  });
  DrawList list = List();
  for (const char* name : {"late.png", "never.png"}) {
    DrawItem item = Quad(DrawKind::Sprite, name[0] == 'l' ? 0 : 100, 0, 100, 100);
    item.sprite = SpriteFile((dir_.path() / name).string());
    item.color = {1, 1, 1, 1};
    list.items.push_back(item);
  }
  LogCapture log;
  ExpectPixel(Draw(list), 50, 50, {0, 0, 0}, 0, "before it arrives");
  ExpectPixel(Draw(list), 50, 50, {0, 0, 0}, 0, "still on its way");
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);

  HandPicture red(4, 4);
  red.Fill(0, 4, 0, 4, {255, 0, 0, 255});
  red.Save(file);
  coming.erase(file.string());
  coming.erase((dir_.path() / "never.png").string());  // its fetch failed
  const RgbaImage frame = Draw(list);
  ExpectPixel(frame, 50, 50, {255, 0, 0}, 0, "the frame after it arrived");
  ASSERT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_NE(log.lines[0].message.find("never.png"), std::string::npos) << log.lines[0].message;
  Draw(list);
  EXPECT_EQ(asked, 5) << "neither is asked for again";
}

// With a budget of two pictures: a third evicts the one least lately drawn, one drawn in the
// same frame is never evicted, and a picture that does not fit beside those on screen is
// not drawn (said once) until there is room.
TEST_F(GlRendererTest, DecodedPicturesStayWithinTheirBudgetEvictingWhatIsNotDrawn) {
  std::vector<DrawItem> items;
  for (int i = 0; i < 3; ++i) {
    HandPicture picture(8, 8);
    picture.Fill(0, 8, 0, 8, {static_cast<uint8_t>(60 * (i + 1)), 0, 0, 255});
    DrawItem item = Quad(DrawKind::Sprite, 20.f * static_cast<float>(i), 0, 10, 10);
    item.sprite = SpriteFile(picture.Save(dir_.path() / ("p" + std::to_string(i) + ".png")));
    item.color = {1, 1, 1, 1};
    items.push_back(item);
  }
  const size_t one = 8 * 8 * 4;
  renderer_.SetPictureBudget(2 * one);
  LogCapture log;
  const struct {
    std::vector<int> drawn;
    int uploads;  // so far
    std::vector<int> shown;
  } frames[] = {
      {{0}, 1, {0}},
      {{1}, 2, {1}},
      {{2}, 3, {2}},           // 0 goes: drawn least lately
      {{1}, 3, {1}},           // still kept
      {{2, 1}, 3, {2, 1}},
      {{1, 2, 0}, 3, {1, 2}},  // 0 does not fit beside the two on screen
      {{0}, 4, {0}},           // there is room again
  };
  int64_t frame = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(frame + 1));
    DrawList list = List();
    list.frame = ++frame;
    for (int i : f.drawn) list.items.push_back(items[static_cast<size_t>(i)]);
    const RgbaImage shot = Draw(list);
    EXPECT_EQ(renderer_.pictureUploads(), f.uploads);
    EXPECT_LE(renderer_.pictureBytes(), 2 * one);
    for (int i : f.drawn) {
      const bool shown = std::find(f.shown.begin(), f.shown.end(), i) != f.shown.end();
      ExpectPixel(shot, 20 * i + 5, 5, {shown ? static_cast<uint8_t>(60 * (i + 1)) : uint8_t{0}, 0, 0},
                  1, "picture " + std::to_string(i));
    }
  }
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_NE(log.lines[0].message.find("p0.png: with the pictures on screen it would take more than 0 MB"),
            std::string::npos)
      << log.lines[0].message;
}

TEST_F(GlRendererTest, PicturesUploadOnceAndTextRedrawsOnlyWhenItChanges) {
  HandPicture picture(4, 4);
  picture.Fill(0, 4, 0, 4, {9, 9, 9, 255});
  const SpritePtr sprite = SpriteFile(picture.Save(dir_.path() / "p.png"));
  DrawList list = List();
  DrawItem a = Quad(DrawKind::Sprite, 0, 0, 10, 10);
  a.sprite = sprite;
  DrawItem b = Quad(DrawKind::Sprite, 20, 0, 10, 10);
  b.sprite = SpriteFile(sprite->file);  // another asset of the same file
  DrawItem text = Quad(DrawKind::Text, 0, 50, 150, 40);
  text.text = "Hello";
  text.fontSize = 20;
  list.items = {a, b, text};
  Draw(list);
  Draw(list);
  EXPECT_EQ(renderer_.pictureUploads(), 1);
  EXPECT_EQ(renderer_.textRasterisations(), 1);
  const struct {
    void (*change)(DrawItem&);
    const char* what;
  } changes[] = {
      {[](DrawItem& t) { t.text = "Hello!"; }, "text"},
      {[](DrawItem& t) { t.fontSize = 24; }, "size"},
      {[](DrawItem& t) { t.bounds.width = 120; }, "box"},
      {[](DrawItem& t) { t.align = TextAlign::Right; }, "alignment"},
  };
  int expected = 1;
  for (const auto& c : changes) {
    c.change(list.items[2]);
    Draw(list);
    Draw(list);
    EXPECT_EQ(renderer_.textRasterisations(), ++expected) << c.what;
  }
  list.items[2].color = {1, 0, 0, 1};
  list.items[2].corners[0].x += 3;  // the colour and the corners are not part of the texture
  Draw(list);
  EXPECT_EQ(renderer_.textRasterisations(), expected);
}

// A video item over the whole 200x200 frame.
DrawList VideoFillingTheFrame(const VideoPlayer& player) {
  DrawList list;
  list.width = list.height = 200;
  list.clearColor = {0, 0, 0, 1};
  DrawItem video = Quad(DrawKind::Video, 0, 0, 200, 200);
  video.video = &player;
  list.items.push_back(video);
  return list;
}

// The test devices' 2x2 picture (red, green / blue, white) stretched over that frame.
void ExpectVideoPixels(const RgbaImage& frame) {
  ExpectPixel(frame, 20, 20, {255, 0, 0}, 1, "top left picture pixel");
  ExpectPixel(frame, 180, 20, {0, 255, 0}, 1, "top right");
  ExpectPixel(frame, 20, 180, {0, 0, 255}, 1, "bottom left");
  ExpectPixel(frame, 180, 180, {255, 255, 255}, 1, "bottom right");
}

// A video device whose picture is set by the test: 2x2 pixels, one colour each.
class PictureVideoDevice : public VideoDevice {
 public:
  bool CurrentFrame(const VideoPlayer& player, VideoFrameView* out) override {
    if (!showing) return false;
    *out = {pixels, 2, 2, serial};
    return true;
  }
  bool showing = true;
  uint64_t serial = 1;
  uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
};

TEST_F(GlRendererTest, AVideoShowsTheDevicesPictureUploadedWhenItChanges) {
  PictureVideoDevice device;
  test::TestPlatform platform;
  platform.videoDevice = &device;
  VideoPlayer player;
  const DrawList list = VideoFillingTheFrame(player);
  RgbaImage frame = Draw(list);
  ExpectVideoPixels(frame);
  Draw(list);
  EXPECT_EQ(renderer_.videoUploads(), 1) << "the same picture is not uploaded again";
  device.pixels[0] = 0;
  device.serial = 2;
  frame = Draw(list);
  EXPECT_EQ(renderer_.videoUploads(), 2);
  ExpectPixel(frame, 20, 20, {0, 0, 0}, 1, "the new picture");
  device.showing = false;
  frame = Draw(list);
  ExpectPixel(frame, 180, 180, {0, 0, 0}, 0, "no picture: nothing drawn");
}

// A device that writes its pictures into the renderer's texture itself, as the browser's
// video element does: 2x2 pixels, one colour each; an upload can be made to fail.
class SelfUploadingVideoDevice : public VideoDevice {
 public:
  bool CurrentFrame(const VideoPlayer& player, VideoFrameView* out) override {
    out->width = out->height = 2;
    out->serial = serial;
    out->deviceUploads = true;
    return true;
  }
  bool UploadFrame(const VideoPlayer& player, unsigned texture) override {
    ++asked;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    boundAsGiven = boundAsGiven && static_cast<unsigned>(bound) == texture;
    if (failing) return false;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return true;
  }
  uint64_t serial = 1;
  bool failing = false;
  int asked = 0;
  bool boundAsGiven = true;
  uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
};

TEST_F(GlRendererTest, ADeviceThatUploadsItselfFillsTheRenderersTextureWhenThePictureChanges) {
  SelfUploadingVideoDevice device;
  test::TestPlatform platform;
  platform.videoDevice = &device;
  VideoPlayer player;
  const DrawList list = VideoFillingTheFrame(player);

  device.failing = true;  // the element has no picture to give yet
  RgbaImage frame = Draw(list);
  ExpectPixel(frame, 20, 20, {0, 0, 0}, 0, "no picture written: nothing drawn");
  device.failing = false;
  frame = Draw(list);
  EXPECT_EQ(device.asked, 2) << "a failed upload is asked for again at the next frame";
  ExpectVideoPixels(frame);
  Draw(list);
  EXPECT_EQ(device.asked, 2) << "the same picture is not uploaded again";

  device.serial = 2;
  device.pixels[0] = 0;
  frame = Draw(list);
  EXPECT_EQ(device.asked, 3);
  ExpectPixel(frame, 20, 20, {0, 0, 0}, 1, "the new picture");
  device.serial = 3;
  device.pixels[0] = 255;
  device.failing = true;
  frame = Draw(list);
  ExpectPixel(frame, 20, 20, {0, 0, 0}, 1, "a failed upload keeps the picture before it");
  ExpectPixel(frame, 180, 20, {0, 255, 0}, 1, "which is still drawn");
  EXPECT_TRUE(device.boundAsGiven) << "the texture given is the one bound";
  EXPECT_EQ(renderer_.videoUploads(), 2);
}

// Columns that hold lit pixels in the rows y0..y1 of the frame.
std::vector<int> LitColumns(const RgbaImage& frame, int y0, int y1) {
  std::vector<int> columns;
  for (int x = 0; x < frame.width; ++x) {
    for (int y = y0; y < y1; ++y) {
      if (frame.At(x, y).r > 128) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

TEST_F(GlRendererTest, TextShowsLatinAndCjkInTheItemsColourAndAlignment) {
  DrawList list = List();
  DrawItem text = Quad(DrawKind::Text, 0, 20, 200, 40);
  text.text = "Ab 漢字";
  text.fontSize = 24;
  text.color = {1, 0.5f, 0, 1};
  list.items.push_back(text);
  RgbaImage frame = Draw(list);
  std::vector<int> lit = LitColumns(frame, 20, 60);
  ASSERT_FALSE(lit.empty());
  // 24 px lines: a 20.6 px em (DejaVu's line is 1.164 em). "Ab " is 33.7 px (advances
  // 0.684, 0.635, 0.318 em); the two CJK characters are one em each after it.
  EXPECT_LT(lit.front(), 3);
  EXPECT_GT(lit.back(), 34 + 20);
  EXPECT_LT(lit.back(), 34 + 41 + 2);
  int full = 0;
  for (int y = 20; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      const RgbaImage::Pixel p = frame.At(x, y);
      if (p.r == 255) {
        ++full;
        EXPECT_NEAR(p.g, 128, 1) << "fully covered pixels are the item's colour";
        EXPECT_EQ(p.b, 0);
      }
    }
  }
  EXPECT_GT(full, 100);
  EXPECT_EQ(LitColumns(frame, 0, 20).size(), 0u) << "nothing above the box";

  list.items[0].align = TextAlign::Right;
  frame = Draw(list);
  lit = LitColumns(frame, 20, 60);
  ASSERT_FALSE(lit.empty());
  EXPECT_GT(lit.back(), 200 - 4);
  EXPECT_GT(lit.front(), 200 - 34 - 41 - 2);
}

TEST_F(GlRendererTest, TheSameFrameGivesTheSamePixelsInAFreshRenderer) {
  DrawList list = List();
  const DrawItem lens = Lens(10, 10, 120, {1, 0.3f, 0, 1}, {0, 0.3f, 1, 1}, 5);
  DrawItem card = Quad(DrawKind::Image, 100, 50, 60, 80);
  card.sprite = SpriteFile(std::string(RISEEYE_RESOURCE_DIR) + "/Image/Card/lisko.png");
  DrawItem text = Quad(DrawKind::Text, 0, 150, 200, 50);
  text.text = "Rise 起来";
  text.fontSize = 22;
  list.items = {lens, card, text};
  const RgbaImage first = Draw(list);
  GlRenderer fresh;
  fresh.Render(list);
  RgbaImage second;
  ASSERT_TRUE(fresh.ReadPixels(Width(), Height(), second));
  EXPECT_TRUE(first.pixels == second.pixels);
}

// The greatest difference of any channel between two frames, and how many channels differ.
struct FrameDifference {
  int largest = 0;
  int channels = 0;
};
FrameDifference Compare(const RgbaImage& a, const RgbaImage& b) {
  FrameDifference d;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    const int e = std::abs(a.pixels[i] - b.pixels[i]);
    d.largest = std::max(d.largest, e);
    d.channels += e > 0;
  }
  return d;
}

TEST_F(GlRendererTest, WhatTheRendererLeavesOutOrWritesUnblendedChangesNoPixel) {
  // A soft picture: opaque in its middle, fading to nothing inside its border, where it
  // shows and where it turns opaque both on cell edges (16 and 48), so that a cell that
  // ignored what filtering reads across its edge would show.
  HandPicture soft(128, 128);
  for (int ring = 0; ring < 48; ++ring)
    soft.Fill(16 + ring, 112 - ring, 16 + ring, 112 - ring,
              {static_cast<uint8_t>(250 - ring * 5), 120, static_cast<uint8_t>(ring * 5),
               static_cast<uint8_t>(ring < 32 ? 20 + ring * 7 : 255)});
  HandPicture backdrop(50, 50);
  for (int y = 0; y < 50; ++y) backdrop.Fill(0, 50, y, y + 1, {static_cast<uint8_t>(y * 5), 60, 200, 255});
  const SpritePtr softFile = SpriteFile(soft.Save(dir_.path() / "soft.png"));

  DrawList list = List();
  DrawItem back = Quad(DrawKind::Image, 0, 0, 200, 200);
  back.sprite = SpriteFile(backdrop.Save(dir_.path() / "backdrop.png"));
  DrawItem covered = Plain(120, 120, 30, 30, {0, 1, 0, 0.5f});  // under the cover below
  DrawItem upright = Quad(DrawKind::Sprite, -20, 10, 150, 120);
  upright.sprite = softFile;
  upright.color = {1, 1, 1, 1};
  DrawItem turned = upright;  // a quarter turn and a bit, half transparent
  turned.corners[0] = {100, 40};
  turned.corners[1] = {190, 70};
  turned.corners[2] = {160, 160};
  turned.corners[3] = {70, 130};
  turned.bounds = {70, 40, 120, 120};
  turned.color = {0.6f, 1, 0.8f, 0.7f};
  DrawItem faint = Plain(0, 0, 200, 200, {1, 1, 1, 0.0015f});
  DrawItem away = Plain(-80, 20, 40, 40, {1, 0, 0, 1});
  DrawItem cover = Plain(110, 110, 50, 50, {0.2f, 0.3f, 0.4f, 1});
  DrawItem mask = Quad(DrawKind::Mask, 20, 100, 100, 100);
  mask.sprite = softFile;
  mask.maskAlphaCutoff = 0.5f;
  DrawItem cut = Plain(0, 90, 200, 110, {1, 0.5f, 0, 1}, MaskTest::Inside);
  DrawItem text = Quad(DrawKind::Text, 10, 160, 180, 36);
  text.text = "Rise";
  text.fontSize = 26;
  list.items = {back, covered, upright, turned, faint, away, cover, mask, cut, text};

  renderer_.SetDrawEveryItemWhole(true);
  const RgbaImage whole = Draw(list);
  const GlRenderer::FrameFigures wholeFigures = renderer_.lastFrame();
  renderer_.SetDrawEveryItemWhole(false);
  const RgbaImage fast = Draw(list);
  const GlRenderer::FrameFigures fastFigures = renderer_.lastFrame();

  // Cells meet along edges the two ways cut differently: filtering may round a level apart.
  const FrameDifference d = Compare(whole, fast);
  EXPECT_LE(d.largest, 2);
  EXPECT_LT(d.channels, 200) << "of " << whole.pixels.size();
  // The covered, the faint and the off-screen quads are left out.
  EXPECT_EQ(wholeFigures.drawnItems, 10);
  EXPECT_EQ(fastFigures.drawnItems, 7);
  EXPECT_LT(fastFigures.drawnPixels, wholeFigures.drawnPixels);
  EXPECT_LT(fastFigures.blendedPixels, fastFigures.drawnPixels);
  EXPECT_DOUBLE_EQ(wholeFigures.blendedPixels, wholeFigures.drawnPixels);
}

TEST_F(GlRendererTest, OverdrawCountsTheCellsThatCanShow) {
  // Opaque in its middle 32x32 of 128x128: with the filter's reach the cells around it, the
  // middle 64x64 texels, can show.
  HandPicture picture(128, 128);
  picture.Fill(48, 80, 48, 80, {255, 255, 255, 255});
  DrawList list = List();
  DrawItem item = Quad(DrawKind::Sprite, 0, 0, 128, 128);
  item.sprite = SpriteFile(picture.Save(dir_.path() / "middle.png"));
  list.items = {item};
  Draw(list);
  EXPECT_DOUBLE_EQ(renderer_.lastFrame().drawnPixels, 64 * 64);
  EXPECT_DOUBLE_EQ(renderer_.lastFrame().blendedPixels, 64 * 64);
  // Half off the screen: the half on it.
  list.items[0] = Quad(DrawKind::Sprite, -64, 0, 128, 128);
  list.items[0].sprite = item.sprite;
  Draw(list);
  EXPECT_DOUBLE_EQ(renderer_.lastFrame().drawnPixels, 32 * 64);
  // A mask nothing reads draws nothing.
  DrawItem mask = item;
  mask.kind = DrawKind::Mask;
  list.items = {mask};
  Draw(list);
  EXPECT_EQ(renderer_.lastFrame().drawnItems, 0);
}


TEST_F(GlRendererTest, AFrameThatReadsTheStencilSeesNoMaskOfTheFrameBefore) {
  HandPicture square(64, 64);
  square.Fill(0, 64, 0, 64, {255, 255, 255, 255});
  DrawList list = List();
  DrawItem mask = Quad(DrawKind::Mask, 0, 0, 100, 100);
  mask.sprite = SpriteFile(square.Save(dir_.path() / "square.png"));
  list.items = {mask, Plain(0, 0, 200, 200, {1, 0, 0, 1}, MaskTest::Inside)};
  ExpectPixel(Draw(list), 50, 50, {255, 0, 0}, 0, "inside the mask");
  // No mask now: outside of none is everywhere.
  list.items = {Plain(0, 0, 200, 200, {0, 0, 1, 1}, MaskTest::Outside)};
  const RgbaImage frame = Draw(list);
  ExpectPixel(frame, 50, 50, {0, 0, 255}, 0, "where last frame's mask was");
  ExpectPixel(frame, 150, 150, {0, 0, 255}, 0, "elsewhere");
}

}  // namespace
}  // namespace eng
