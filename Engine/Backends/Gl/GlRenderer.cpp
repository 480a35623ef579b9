#include "Engine/Backends/Gl/GlRenderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "Engine/Core/Log.h"
#include "Engine/Render/Material.h"
#include "Engine/Video/VideoDevice.h"

namespace eng {

namespace {

constexpr int kFloatsPerVertex = 4;  // x, y in screen pixels; u, v in the picture
// A text or video not drawn for this many frames gives its texture back.
constexpr int64_t kIdleFrames = 120;

constexpr const char* kVertexShader = R"(
attribute vec2 aPosition;
attribute vec2 aUv;
uniform vec2 uScreen;
varying vec2 vUv;
void main() {
  vUv = aUv;
  gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0,
                     0.0, 1.0);
}
)";

// No discard and nothing past the multiply here: a shader that may discard, or does more,
// keeps Mesa's rasteriser off its faster paths for every pixel. Only masks (which write no
// colour) cut by alpha, and only colours brighter than 1 take the bright shader.
constexpr const char* kSpriteShader = R"(
precision mediump float;
uniform sampler2D uTexture;
uniform vec4 uColor;
varying vec2 vUv;
void main() {
  gl_FragColor = texture2D(uTexture, vUv) * uColor;
}
)";

constexpr const char* kBrightSpriteShader = R"(
precision mediump float;
uniform sampler2D uTexture;
uniform vec4 uColor;
varying vec2 vUv;
void main() {
  vec4 c = texture2D(uTexture, vUv) * uColor;
  // A colour brighter than 1 brightens the picture at its own hue, its brightest channel
  // up to 1 and the others in proportion, as the timeline paints such colours; each channel
  // cut at 1 on its own would bleach it towards white.
  float peak = max(c.r, max(c.g, c.b));
  if (peak > 1.0) c.rgb /= peak;
  gl_FragColor = c;
}
)";

constexpr const char* kMaskShader = R"(
precision mediump float;
uniform sampler2D uTexture;
uniform float uCutoff;
varying vec2 vUv;
void main() {
  if (texture2D(uTexture, vUv).a < uCutoff) discard;
  gl_FragColor = vec4(1.0);
}
)";

// v runs from 0 at the top edge to 1 at the bottom edge of the quad.
constexpr const char* kLensShader = R"(
precision mediump float;
uniform vec4 uColorA;
uniform vec4 uColorB;
uniform vec4 uColor;
uniform float uGlow;
varying vec2 vUv;
const float kDisc = 0.72;
void main() {
  vec4 gradient = mix(uColorA, uColorB, 1.0 - vUv.y);
  vec3 glass = clamp(gradient.rgb, 0.0, 1.0);
  float r = length(vUv - vec2(0.5)) * 2.0;
  float strength = 1.0 - exp(-max(uGlow, 0.0) * 0.35);
  float width = 0.05 + 0.2 * strength;
  float disc = 1.0 - smoothstep(kDisc - 0.02, kDisc, r);
  float d = max(r - kDisc, 0.0) / width;
  float halo = strength * exp(-d * d) * (1.0 - smoothstep(0.9, 1.0, r));
  float alpha = max(disc, halo) * clamp(gradient.a, 0.0, 1.0) * clamp(uColor.a, 0.0, 1.0);
  gl_FragColor = vec4(glass * clamp(uColor.rgb, 0.0, 1.0), alpha);
}
)";

GLuint StartShader(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

bool Compiled(GLuint shader, std::string* error) {
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return true;
  char log[512] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  if (error) *error = std::string("a shader did not compile: ") + log;
  return false;
}

bool Linked(GLuint program, std::string* error) {
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return true;
  char log[512] = {};
  glGetProgramInfoLog(program, sizeof log, nullptr, log);
  if (error) *error = std::string("a shader program did not link: ") + log;
  return false;
}

// One program for each fragment shader, all with the one vertex shader, into `programs`
// (all 0 and the first error when any fails). Every shader is compiled and every program
// linked before any status is asked for: a driver that compiles elsewhere (a browser's GPU
// side) then answers the first question once all of it is done, instead of each step waiting
// for the one before.
template <size_t N>
bool LinkAll(const std::array<const char*, N>& fragments, const std::array<GLuint*, N>& programs,
             std::string* error) {
  const GLuint vs = StartShader(GL_VERTEX_SHADER, kVertexShader);
  std::array<GLuint, N> fs{};
  for (size_t i = 0; i < N; ++i) fs[i] = StartShader(GL_FRAGMENT_SHADER, fragments[i]);
  for (size_t i = 0; i < N; ++i) {
    const GLuint program = *programs[i] = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs[i]);
    glBindAttribLocation(program, 0, "aPosition");
    glBindAttribLocation(program, 1, "aUv");
    glLinkProgram(program);
  }
  bool ok = Compiled(vs, error);
  for (size_t i = 0; ok && i < N; ++i) ok = Compiled(fs[i], error);
  for (size_t i = 0; ok && i < N; ++i) ok = Linked(*programs[i], error);
  // Attached shaders go with their programs.
  glDeleteShader(vs);
  for (const GLuint shader : fs) glDeleteShader(shader);
  if (!ok) {
    for (GLuint* program : programs) {
      glDeleteProgram(*program);
      *program = 0;
    }
  }
  return ok;
}

// `existing`, or a new texture, bound and set up for a picture.
unsigned BindTexture(unsigned existing) {
  GLuint id = existing;
  if (!id) glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Clamped and without mipmaps: what GL ES 2 allows for pictures of any size.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

unsigned Upload(int width, int height, const uint8_t* rgba, unsigned existing = 0) {
  const unsigned id = BindTexture(existing);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return id;
}

void SetColor(int location, const Color& c) { glUniform4f(location, c.r, c.g, c.b, c.a); }

}  // namespace

GlRenderer::GlRenderer(std::vector<std::string> fontFiles) : rasterizer_(std::move(fontFiles)) {}

GlRenderer::~GlRenderer() {
  if (!initialised_) return;
  for (auto& [file, entry] : pictures_) {
    if (entry.texture.id) glDeleteTextures(1, &entry.texture.id);
  }
  for (auto& [object, entry] : texts_) {
    if (entry.texture.id) glDeleteTextures(1, &entry.texture.id);
  }
  if (white_.id) glDeleteTextures(1, &white_.id);
  if (buffer_) glDeleteBuffers(1, &buffer_);
  if (sprite_.id) glDeleteProgram(sprite_.id);
  if (mask_.id) glDeleteProgram(mask_.id);
  if (bright_.id) glDeleteProgram(bright_.id);
  if (lens_.id) glDeleteProgram(lens_.id);
}

bool GlRenderer::Init(std::string* error) {
  if (initialised_) return true;
  if (failed_) {
    if (error) *error = "the renderer could not start";
    return false;
  }
  if (!LinkAll<4>({kSpriteShader, kBrightSpriteShader, kMaskShader, kLensShader},
                  {&sprite_.id, &bright_.id, &mask_.id, &lens_.id}, error)) {
    failed_ = true;
    return false;
  }
  for (Program* p : {&sprite_, &bright_, &mask_, &lens_}) {
    p->screen = glGetUniformLocation(p->id, "uScreen");
    p->color = glGetUniformLocation(p->id, "uColor");
    p->texture = glGetUniformLocation(p->id, "uTexture");
    p->cutoff = glGetUniformLocation(p->id, "uCutoff");
    p->colorA = glGetUniformLocation(p->id, "uColorA");
    p->colorB = glGetUniformLocation(p->id, "uColorB");
    p->glow = glGetUniformLocation(p->id, "uGlow");
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  white_ = {Upload(1, 1, white), 1, 1};
  glGenBuffers(1, &buffer_);
  initialised_ = true;
  return true;
}

namespace {
size_t PictureBytes(int width, int height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}
}  // namespace

const GlRenderer::Texture* GlRenderer::PictureFor(const DrawItem& item, int64_t frame,
                                                  const PictureCoverage** coverage) {
  if (!item.sprite || item.sprite->file.empty()) return &white_;
  const std::string& file = item.sprite->file;
  auto found = pictures_.find(file);
  if (found == pictures_.end()) {
    RgbaImage image;
    std::string error;
    PictureEntry entry;
    if (!ReadPng(file, image, &error)) {
      if (onItsWay_ && onItsWay_(file)) return nullptr;
      Log::Warning("picture not drawn: " + error);
    } else if (const size_t bytes = PictureBytes(image.width, image.height);
               !MakeRoomForPicture(bytes, frame)) {
      // Not kept: a later frame with fewer pictures on screen draws it.
      if (overBudget_.insert(file).second)
        Log::Warning("picture not drawn: " + file + ": with the pictures on screen it would take " +
                     "more than " + std::to_string(pictureBudget_ >> 20) + " MB");
      return nullptr;
    } else {
      entry.texture = {Upload(image.width, image.height, image.pixels.data()), image.width,
                       image.height};
      entry.coverage = MeasureCoverage(image);
      pictureBytes_ += bytes;
      ++pictureUploads_;
    }
    found = pictures_.emplace(file, std::move(entry)).first;
  }
  found->second.lastFrame = frame;
  if (coverage) *coverage = &found->second.coverage;
  return found->second.texture.id ? &found->second.texture : nullptr;
}

// Gives back the textures of pictures not drawn in this frame, least lately drawn first,
// until `bytes` more fit in the budget.
bool GlRenderer::MakeRoomForPicture(size_t bytes, int64_t frame) {
  while (pictureBytes_ + bytes > pictureBudget_) {
    auto oldest = pictures_.end();
    for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
      if (!it->second.texture.id || it->second.lastFrame >= frame) continue;
      if (oldest == pictures_.end() || it->second.lastFrame < oldest->second.lastFrame) oldest = it;
    }
    if (oldest == pictures_.end()) return false;
    Texture& texture = oldest->second.texture;
    pictureBytes_ -= PictureBytes(texture.width, texture.height);
    glDeleteTextures(1, &texture.id);
    pictures_.erase(oldest);
  }
  return true;
}

const GlRenderer::Texture* GlRenderer::TextFor(const DrawItem& item, int64_t frame,
                                               const PictureCoverage** coverage) {
  const int width = static_cast<int>(std::lround(item.bounds.width));
  const int height = static_cast<int>(std::lround(item.bounds.height));
  if (item.text.empty() || width <= 0 || height <= 0) return nullptr;
  TextEntry& entry = texts_[item.object];
  entry.lastFrame = frame;
  const bool same = entry.texture.id && entry.text == item.text &&
                    entry.fontSize == item.fontSize && entry.width == width &&
                    entry.height == height && entry.align == item.align &&
                    entry.verticalAlign == item.verticalAlign && entry.wrap == item.wrap;
  if (coverage) *coverage = &entry.coverage;
  if (same) return &entry.texture;
  entry.text = item.text;
  entry.fontSize = item.fontSize;
  entry.width = width;
  entry.height = height;
  entry.align = item.align;
  entry.verticalAlign = item.verticalAlign;
  entry.wrap = item.wrap;
  rasterizer_.Render(item.text, {item.fontSize, item.align, item.verticalAlign, item.wrap}, width,
                     height, coverage_);
  // White with the coverage as alpha, so the sprite shader tints it with the
  // item's colour.
  rgba_.resize(coverage_.size() * 4);
  for (size_t i = 0; i < coverage_.size(); ++i) {
    rgba_[i * 4] = rgba_[i * 4 + 1] = rgba_[i * 4 + 2] = 255;
    rgba_[i * 4 + 3] = coverage_[i];
  }
  entry.texture = {Upload(width, height, rgba_.data(), entry.texture.id), width, height};
  RgbaImage picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.swap(rgba_);
  entry.coverage = MeasureCoverage(picture);
  picture.pixels.swap(rgba_);
  ++textRasterisations_;
  return &entry.texture;
}

const GlRenderer::Texture* GlRenderer::VideoFor(const DrawItem& item, int64_t frame) {
  VideoDevice& device = CurrentVideoDevice();
  VideoFrameView view;
  if (!item.video || !device.CurrentFrame(*item.video, &view) ||
      (!view.rgba && !view.deviceUploads) || view.width <= 0 || view.height <= 0) {
    return nullptr;
  }
  VideoEntry& entry = videos_[item.video];
  entry.lastFrame = frame;
  if (!entry.texture.id || entry.serial != view.serial || entry.texture.width != view.width ||
      entry.texture.height != view.height) {
    if (view.rgba) {
      entry.texture = {Upload(view.width, view.height, view.rgba, entry.texture.id), view.width,
                       view.height};
    } else {
      entry.texture.id = BindTexture(entry.texture.id);
      // Not written: asked again at the next frame; a texture that never held a picture
      // draws nothing meanwhile.
      if (!device.UploadFrame(*item.video, entry.texture.id))
        return entry.filled ? &entry.texture : nullptr;
      entry.texture.width = view.width;
      entry.texture.height = view.height;
    }
    entry.filled = true;
    entry.serial = view.serial;
    ++videoUploads_;
  }
  return &entry.texture;
}

namespace {
template <typename Map>
void EvictIdleEntries(Map& entries, int64_t frame) {
  for (auto it = entries.begin(); it != entries.end();) {
    if (frame - it->second.lastFrame > kIdleFrames) {
      if (it->second.texture.id) glDeleteTextures(1, &it->second.texture.id);
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace

void GlRenderer::EvictIdle(int64_t frame) {
  EvictIdleEntries(texts_, frame);
  EvictIdleEntries(videos_, frame);
}

void GlRenderer::SetStencil(const DrawItem& item) {
  if (item.kind == DrawKind::Mask) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    return;
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (item.mask == MaskTest::None) {
    glDisable(GL_STENCIL_TEST);
    return;
  }
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, item.mask == MaskTest::Inside ? 1 : 0, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

namespace {

// Below this an item's alpha rounds to 0 in an 8-bit framebuffer's blend: it changes no
// pixel. (Up to 1/255 it still moves pixels by a level, which a screenshot would show.)
constexpr float kShownAlpha = 0.5f / 255.0f;

bool AxisAligned(const Vec2 (&c)[4]) {
  return c[0].y == c[1].y && c[3].y == c[2].y && c[0].x == c[3].x && c[1].x == c[2].x;
}

ScreenRect BoxAround(const Vec2 (&c)[4]) {
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const Vec2& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Inside(const ScreenRect& inner, const ScreenRect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The point at (u, v) of the picture: corners mixed, so that the cells' outer corners are
// the quad's own.
Vec2 PointAt(const Vec2 (&c)[4], float u, float v) {
  const Vec2 top{c[0].x + (c[1].x - c[0].x) * u, c[0].y + (c[1].y - c[0].y) * u};
  const Vec2 bottom{c[3].x + (c[2].x - c[3].x) * u, c[3].y + (c[2].y - c[3].y) * u};
  return {top.x + (bottom.x - top.x) * v, top.y + (bottom.y - top.y) * v};
}

// The area of the quad inside the screen (the quad clipped to it, one edge at a time).
double AreaOnScreen(const Vec2 (&quad)[4], float width, float height) {
  Vec2 a[12], b[12];
  int n = 4;
  std::copy(std::begin(quad), std::end(quad), a);
  auto clip = [&](auto inside, auto cross) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const Vec2 p = a[i], q = a[(i + 1) % n];
      const bool pin = inside(p), qin = inside(q);
      if (pin) b[m++] = p;
      if (pin != qin) b[m++] = cross(p, q);
    }
    n = m;
    std::copy(b, b + m, a);
  };
  auto atX = [](float x) {
    return [x](Vec2 p, Vec2 q) { return Vec2{x, p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x)}; };
  };
  auto atY = [](float y) {
    return [y](Vec2 p, Vec2 q) { return Vec2{p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y), y}; };
  };
  clip([](Vec2 p) { return p.x >= 0; }, atX(0));
  clip([width](Vec2 p) { return p.x <= width; }, atX(width));
  clip([](Vec2 p) { return p.y >= 0; }, atY(0));
  clip([height](Vec2 p) { return p.y <= height; }, atY(height));
  double twice = 0;
  for (int i = 0; i < n; ++i) {
    const Vec2 p = a[i], q = a[(i + 1) % n];
    twice += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return std::abs(twice) / 2;
}

}  // namespace

// What the item is drawn with, where, and whether it is opaque; its geometry comes later,
// once it is known to show.
void GlRenderer::PlanItem(const DrawItem& item, const DrawList& list, Planned& plan) {
  plan = {};
  plan.lens = item.shader == ShaderKind::LensGradient && item.material &&
              item.kind != DrawKind::Mask && item.kind != DrawKind::Text;
  if (item.kind == DrawKind::Text) {
    plan.texture = TextFor(item, list.frame, drawWhole_ ? nullptr : &plan.coverage);
    // Text sits unrotated in its box, on whole pixels so glyphs stay sharp.
    const float x0 = std::round(item.bounds.x), y0 = std::round(item.bounds.y);
    const float x1 = x0 + std::round(item.bounds.width), y1 = y0 + std::round(item.bounds.height);
    plan.corners[0] = {x0, y0};
    plan.corners[1] = {x1, y0};
    plan.corners[2] = {x1, y1};
    plan.corners[3] = {x0, y1};
  } else {
    if (item.kind == DrawKind::Video) plan.texture = VideoFor(item, list.frame);
    else if (!plan.lens) plan.texture = PictureFor(item, list.frame, drawWhole_ ? nullptr : &plan.coverage);
    std::copy(std::begin(item.corners), std::end(item.corners), plan.corners);
  }
  plan.shown = plan.lens || plan.texture;
  plan.box = BoxAround(plan.corners);
  if (drawWhole_ || !plan.shown) return;

  const bool mask = item.kind == DrawKind::Mask;
  const ScreenRect screen{0, 0, static_cast<float>(list.width), static_cast<float>(list.height)};
  const bool offScreen = plan.box.x > screen.width || plan.box.y > screen.height ||
                         plan.box.x + plan.box.width < 0 || plan.box.y + plan.box.height < 0;
  if (offScreen || (!mask && item.color.a < kShownAlpha)) {
    plan.shown = false;
    return;
  }
  const bool wholeOpaque = plan.texture == &white_ || (plan.coverage && plan.coverage->opaque);
  plan.opaque = !mask && !plan.lens && item.mask == MaskTest::None && item.color.a >= 1 &&
                (item.kind == DrawKind::Sprite || item.kind == DrawKind::Image) && wholeOpaque;
}

// Items wholly under a later opaque unrotated one, front to back, and masks whose stencil
// no later item reads. A mask under a cover stays when its stencil is read: items after the
// cover may read it.
GlRenderer::Clearing GlRenderer::LeaveOutWhatCannotShow(const DrawList& list) {
  if (drawWhole_) return {};
  const ScreenRect screen{0, 0, static_cast<float>(list.width), static_cast<float>(list.height)};
  Clearing clearing{true, false};
  bool stencilRead = false;
  occluders_.clear();
  for (size_t i = list.items.size(); i-- > 0;) {
    Planned& plan = plan_[i];
    if (!plan.shown) continue;
    const DrawItem& item = list.items[i];
    if (item.kind == DrawKind::Mask) {
      plan.shown = stencilRead;
      continue;
    }
    for (const ScreenRect& cover : occluders_) {
      if (Inside(plan.box, cover)) {
        plan.shown = false;
        break;
      }
    }
    if (!plan.shown) continue;
    stencilRead = stencilRead || item.mask != MaskTest::None;
    if (plan.opaque && AxisAligned(plan.corners)) occluders_.push_back(plan.box);
  }
  // An item that reads the stencil reads 0 where no mask wrote, this frame.
  clearing.stencil = stencilRead;
  // The clear colour shows nowhere under a cover of the whole screen.
  for (const ScreenRect& cover : occluders_)
    if (Inside(screen, cover)) clearing.colour = false;
  return clearing;
}

void GlRenderer::AddCell(const Planned& plan, float u0, float v0, float u1, float v1,
                         bool blended, const DrawList& list) {
  const Vec2 quad[4] = {PointAt(plan.corners, u0, v0), PointAt(plan.corners, u1, v0),
                        PointAt(plan.corners, u1, v1), PointAt(plan.corners, u0, v1)};
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  std::vector<float>& out = blended ? vertices_ : written_;
  for (int corner : {0, 1, 2, 0, 2, 3}) {
    out.push_back(quad[corner].x);
    out.push_back(quad[corner].y);
    out.push_back(uv[corner][0]);
    out.push_back(uv[corner][1]);
  }
  const double pixels =
      AreaOnScreen(quad, static_cast<float>(list.width), static_cast<float>(list.height));
  figures_.drawnPixels += pixels;
  if (blended) figures_.blendedPixels += pixels;
}

// The item's triangles: the whole quad, or its shown cells (on an unrotated quad, each row's
// cells of one kind side by side as one; a rotated one keeps every cell, so that no cell's
// corner sits on another's edge, where rounding could leave a pixel out or draw it twice).
void GlRenderer::AddGeometry(const DrawItem& item, const DrawList& list, Planned& plan) {
  vertices_.clear();
  written_.clear();
  const bool mask = item.kind == DrawKind::Mask;
  const PictureCoverage* coverage = plan.coverage;
  // A mask cutting at alpha 0 or less writes its empty texels too.
  const bool grid = coverage && coverage->hasGrid() && !plan.lens &&
                    (!mask || item.maskAlphaCutoff > 0);
  if (!grid) {
    AddCell(plan, 0, 0, 1, 1, !plan.opaque, list);
  } else {
    // Solid cells are written only where the item's own alpha keeps them opaque.
    const bool solidWrites = !mask && item.color.a >= 1;
    const bool merge = AxisAligned(plan.corners);
    for (int r = 0; r < coverage->rows; ++r) {
      for (int c = 0; c < coverage->columns;) {
        const CellKind kind = coverage->At(c, r);
        int end = c + 1;
        while (merge && end < coverage->columns && coverage->At(end, r) == kind) ++end;
        if (kind != CellKind::Empty)
          AddCell(plan, coverage->uEdges[c], coverage->vEdges[r], coverage->uEdges[end],
                  coverage->vEdges[r + 1], kind == CellKind::Soft || !solidWrites, list);
        c = end;
      }
    }
  }
  plan.first = static_cast<int>(frameVertices_.size() / kFloatsPerVertex);
  plan.blended = static_cast<int>(vertices_.size() / kFloatsPerVertex);
  plan.written = static_cast<int>(written_.size() / kFloatsPerVertex);
  frameVertices_.insert(frameVertices_.end(), vertices_.begin(), vertices_.end());
  frameVertices_.insert(frameVertices_.end(), written_.begin(), written_.end());
}

void GlRenderer::DrawPlanned(const DrawItem& item, const Planned& plan, const DrawList& list) {
  const bool mask = item.kind == DrawKind::Mask;
  // A picture (at most 1) times a colour of at most 1 needs no bringing back to 1.
  const bool bright = std::max({item.color.r, item.color.g, item.color.b}) > 1;
  const Program& program = plan.lens ? lens_ : mask ? mask_ : bright ? bright_ : sprite_;
  glUseProgram(program.id);
  glUniform2f(program.screen, static_cast<float>(std::max(list.width, 1)),
              static_cast<float>(std::max(list.height, 1)));
  if (program.color >= 0) SetColor(program.color, item.color);
  if (plan.lens) {
    const Material& m = *item.material;
    SetColor(program.colorA, m.GetColor("_GradientColorA"));
    SetColor(program.colorB, m.GetColor("_GradientColorB"));
    glUniform1f(program.glow, m.GetFloat("_GlowIntensity"));
  } else {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, plan.texture->id);
    glUniform1i(program.texture, 0);
    // The cutoff tests the picture's own alpha.
    if (mask) glUniform1f(program.cutoff, item.maskAlphaCutoff);
  }
  SetStencil(item);
  if (plan.blended > 0) {
    glEnable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, plan.first, plan.blended);
  }
  if (plan.written > 0) {
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, plan.first + plan.blended, plan.written);
  }
}

void GlRenderer::Render(const DrawList& list) { RenderInTwoParts(list, nullptr, nullptr); }

void GlRenderer::RenderInTwoParts(const DrawList& list,
                                  const std::function<bool(const DrawItem&)>& later,
                                  const std::function<void()>& between) {
  std::string error;
  if (!initialised_ && !failed_ && !Init(&error)) {
    Log::Error("the window cannot draw: " + error);
    return;
  }
  if (!initialised_) return;

  glViewport(0, 0, list.width, list.height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DITHER);  // the same frame gives the same pixels
  // Colour blends by the item's alpha; the framebuffer's alpha stays opaque.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilMask(0xff);

  figures_ = {};
  figures_.items = static_cast<int>(list.items.size());
  plan_.resize(list.items.size());
  for (size_t i = 0; i < list.items.size(); ++i) PlanItem(list.items[i], list, plan_[i]);
  // Drawn in two parts, the list's order is not the drawing order that covers and masks are
  // judged by: nothing is left out for them then.
  const Clearing clearing = later ? Clearing{} : LeaveOutWhatCannotShow(list);
  glClearColor(list.clearColor.r, list.clearColor.g, list.clearColor.b, 1);
  glClearStencil(0);
  const GLbitfield clear = (clearing.colour ? GL_COLOR_BUFFER_BIT : 0) |
                           (clearing.stencil ? GL_STENCIL_BUFFER_BIT : 0);
  if (clear) glClear(clear);
  frameVertices_.clear();
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (!plan_[i].shown) continue;
    AddGeometry(list.items[i], list, plan_[i]);
    ++figures_.drawnItems;
  }
  // A fresh store each frame: writing into the one the previous frame's draws still read
  // would make the driver wait for them.
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frameVertices_.size() * sizeof(float)),
               frameVertices_.empty() ? nullptr : frameVertices_.data(), GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kFloatsPerVertex * sizeof(float), nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kFloatsPerVertex * sizeof(float),
                        reinterpret_cast<const void*>(2 * sizeof(float)));
  const auto drawn = [&](bool second) {
    for (size_t i = 0; i < list.items.size(); ++i) {
      if (later && later(list.items[i]) != second) continue;
      if (plan_[i].shown) DrawPlanned(list.items[i], plan_[i], list);
    }
  };
  drawn(false);
  if (later) {
    if (between) between();
    drawn(true);
  }
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  EvictIdle(list.frame);
}

bool GlRenderer::ReadPixels(int width, int height, RgbaImage& out) const {
  if (width <= 0 || height <= 0) return false;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  while (glGetError() != GL_NO_ERROR) {
  }  // earlier errors are not this call's
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  if (glGetError() != GL_NO_ERROR) return false;
  // GL's rows run bottom to top.
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height / 2; ++y) {
    std::swap_ranges(out.pixels.begin() + static_cast<std::ptrdiff_t>(y * row),
                     out.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     out.pixels.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
  }
  for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
  return true;
}

bool WriteDrawnPng(GlRenderer& renderer, const DrawList& list, const std::filesystem::path& png,
                   std::string* error) {
  renderer.Render(list);
  RgbaImage image;
  if (!renderer.ReadPixels(list.width, list.height, image)) {
    if (error) *error = "the frame could not be read back";
    return false;
  }
  return WritePng(png.string(), image, error);
}

}  // namespace eng
