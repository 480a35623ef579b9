#pragma once
// The draw list on OpenGL ES 2.0: the renderer the desktop window and the
// browser (WebGL 1) share. It draws the list's items front to back of the
// vector, exactly in the list's order:
//
// - Sprites, UI images, toggles' and sliders' parts and plain quads: the
// picture (white when
//   there is none) times the item's colour, straight alpha blended over what is
//   there.
// - The lens (shader LensGradient): a disc of 0.72 of the quad's size at its
//   centre, filled with the gradient
//   from "_GradientColorA" at the bottom edge of the quad to "_GradientColorB"
//   at the top, each channel shown up to 1; around the disc a halo in the same
//   colours whose strength follows "_GlowIntensity" as 1 - exp(-0.35 g): about
//   0.30 at 1, 0.50 at 2 and 0.94 at 8. Values above 1 therefore show as a
//   brighter halo that also grows wider (its falloff width grows with the
//   strength), approaching its full size smoothly and never clipping; 0 or less
//   shows no halo. The halo fades out before the quad's edge, so the square
//   never shows.
// - Masks: the stencil rule of DrawList.h. The stencil is cleared to 0 with the
// colour; a
//   mask writes 1 where its picture's alpha reaches the item's cutoff and draws
//   no colour.
// - Text: laid out and rasterised by TextRasterizer into a texture of the
// item's box, drawn in
//   its colour; redrawn only when the text, the size, the alignment or the box
//   changes.
// - Video: the video device's current picture, uploaded into a texture only
// when it changes (the bytes the device gives, or the device writes the texture
// itself: the browser's video element); nothing while there is none.
//
// What cannot show is not drawn, and nothing the list holds is changed for it (snapshots and
// the page's mirrored controls read the list as it is): an item whose alpha rounds to 0 in an 8-bit blend (below 0.5/255),
// one wholly off the screen, and one wholly under a later opaque item (an unrotated picture
// opaque in every texel, or a plain quad, at full alpha and outside any mask). What is
// opaque is written without blending. A large picture with soft or empty parts is drawn on
// the cells of its PictureCoverage: its empty cells are left out and its solid ones written
// without blending; the pixels are those of the whole quad blended.
//
// Pictures are read from their PNG files once, on first use, and kept, keyed by
// file. A file that is missing or damaged is reported once by name; its items
// draw nothing.
//
// Needs a current GL ES 2 context with an 8-bit stencil buffer for masks. GL
// state is set explicitly before each draw; nothing is assumed from the caller.
// A steady frame (nothing new to load or rasterise) allocates nothing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Backends/Gl/ImageFile.h"
#include "Engine/Backends/Gl/PictureCoverage.h"
#include "Engine/Backends/Gl/TextRasterizer.h"
#include "Engine/Core/Platform.h"

namespace eng {

class GlRenderer : public RenderDevice {
 public:
  explicit GlRenderer(std::vector<std::string> fontFiles = TextRasterizer::DefaultFontFiles());
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Compiles the shaders; false with a message when the context cannot run
  // them. Render does this itself on its first call.
  bool Init(std::string* error);

  void Render(const DrawList& list) override;
  // The same frame with the items `later` picks drawn after all the others, and `between`
  // called once the others are drawn: the framebuffer then holds the picture without them (a
  // recording takes it there). Where the items picked lie last in the list already, the
  // screen shows exactly what Render shows.
  void RenderInTwoParts(const DrawList& list, const std::function<bool(const DrawItem&)>& later,
                        const std::function<void()>& between);

  // The framebuffer as the last frame left it, top row first, alpha opaque.
  bool ReadPixels(int width, int height, RgbaImage& out) const;

  // The decoded pictures kept as textures take at most this much (4 bytes a pixel); past it
  // the pictures least lately drawn go first, and a picture that does not fit beside those of
  // the frame is not drawn. Far above what the content needs, so normal play evicts nothing.
  static constexpr size_t kPictureBudgetBytes = 256u << 20;
  void SetPictureBudget(size_t bytes) { pictureBudget_ = bytes; }
  size_t pictureBytes() const { return pictureBytes_; }

  // A picture whose file is not there yet may still be on its way (the page fetches what
  // only later screens draw after its first frame): asked with the file's path when it cannot
  // be read, true while it is coming. Such a picture is left out of the frames before it
  // arrives and read at the first one after, instead of being given up on.
  using PictureOnItsWay = std::function<bool(const std::string& file)>;
  void SetPictureOnItsWay(PictureOnItsWay onItsWay) { onItsWay_ = std::move(onItsWay); }

  // Textures made or refreshed so far, for tests of the caches.
  int pictureUploads() const { return pictureUploads_; }
  int textRasterisations() const { return textRasterisations_; }
  int videoUploads() const { return videoUploads_; }

  // What the last frame drew. Pixels are the on-screen areas of the drawn geometry, so their
  // sum over the screen's area is the frame's overdraw.
  struct FrameFigures {
    int items = 0;            // in the list
    int drawnItems = 0;       // drawn (the rest could not show)
    double drawnPixels = 0;   // blended or written
    double blendedPixels = 0; // of those, blended
  };
  const FrameFigures& lastFrame() const { return figures_; }

  // Every item drawn whole and blended, nothing left out: the pixels the renderer's
  // shortcuts must reproduce, for tests that compare the two.
  void SetDrawEveryItemWhole(bool whole) { drawWhole_ = whole; }

 private:
  struct Texture {
    unsigned id = 0;
    int width = 0, height = 0;
  };
  struct PictureEntry {
    Texture texture;  // id 0: the file could not be drawn, and is not read again
    PictureCoverage coverage;
    int64_t lastFrame = 0;
  };
  struct TextEntry {
    Texture texture;
    std::string text;
    float fontSize = 0;
    int width = 0, height = 0;
    TextAlign align = TextAlign::Left;
    TextVerticalAlign verticalAlign = TextVerticalAlign::Top;
    bool wrap = true;
    PictureCoverage coverage;
    int64_t lastFrame = 0;
  };
  struct VideoEntry {
    Texture texture;
    bool filled = false;  // the texture holds a picture
    uint64_t serial = 0;
    int64_t lastFrame = 0;
  };
  struct Program {
    unsigned id = 0;
    int screen = -1, color = -1, texture = -1, cutoff = -1;
    int colorA = -1, colorB = -1, glow = -1;
  };

  // One item's part of the frame: what it is drawn with and its vertices (triangles), the
  // blended ones first.
  struct Planned {
    const Texture* texture = nullptr;  // null for the lens
    const PictureCoverage* coverage = nullptr;
    bool lens = false;
    bool shown = false;
    bool opaque = false;  // every texel drawn is opaque, at full alpha, outside any mask
    ScreenRect box;       // around the drawn corners
    Vec2 corners[4];
    int first = 0, blended = 0, written = 0;
  };

  const Texture* PictureFor(const DrawItem& item, int64_t frame, const PictureCoverage** coverage);
  bool MakeRoomForPicture(size_t bytes, int64_t frame);
  const Texture* TextFor(const DrawItem& item, int64_t frame, const PictureCoverage** coverage);
  const Texture* VideoFor(const DrawItem& item, int64_t frame);
  void EvictIdle(int64_t frame);
  void SetStencil(const DrawItem& item);
  void PlanItem(const DrawItem& item, const DrawList& list, Planned& plan);
  struct Clearing {
    bool colour = true, stencil = true;
  };
  Clearing LeaveOutWhatCannotShow(const DrawList& list);
  void AddGeometry(const DrawItem& item, const DrawList& list, Planned& plan);
  void AddCell(const Planned& plan, float u0, float v0, float u1, float v1, bool blended,
               const DrawList& list);
  void DrawPlanned(const DrawItem& item, const Planned& plan, const DrawList& list);

  bool initialised_ = false;
  bool failed_ = false;
  Program sprite_, bright_, mask_, lens_;
  unsigned buffer_ = 0;
  Texture white_;
  std::vector<float> vertices_, written_;  // blended and written triangles of the item at hand
  std::vector<float> frameVertices_;
  std::vector<Planned> plan_;
  std::vector<ScreenRect> occluders_;
  FrameFigures figures_;
  bool drawWhole_ = false;
  std::unordered_map<std::string, PictureEntry> pictures_;
  size_t pictureBudget_ = kPictureBudgetBytes;
  PictureOnItsWay onItsWay_;
  size_t pictureBytes_ = 0;
  std::set<std::string> overBudget_;  // said once each
  std::unordered_map<const GameObject*, TextEntry> texts_;
  std::unordered_map<const VideoPlayer*, VideoEntry> videos_;
  TextRasterizer rasterizer_;
  std::vector<uint8_t> coverage_, rgba_;
  int pictureUploads_ = 0;
  int textRasterisations_ = 0;
  int videoUploads_ = 0;
};

// Draws `list` and writes what was drawn as a PNG: the screenshot of every platform that
// draws with this renderer (the window, the page, the offline render), written by the rule
// of every output (OutputFile.h).
bool WriteDrawnPng(GlRenderer& renderer, const DrawList& list, const std::filesystem::path& png,
                   std::string* error);

}  // namespace eng
