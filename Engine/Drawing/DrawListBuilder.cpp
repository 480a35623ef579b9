#include "Engine/Drawing/DrawListBuilder.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "Engine/Core/Scene.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/CameraView.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Graphics.h"
#include "Engine/UI/RectTransform.h"
#include "Engine/Video/VideoPlayer.h"

namespace eng {

namespace {

// The render queue of a sprite drawn without a material of its own, and of UI graphics.
constexpr int kTransparentQueue = 3000;
constexpr int kNoCanvas = -1;
constexpr int kHiddenCanvas = -2;  // under a canvas that is switched off: nothing shows

struct CanvasEntry {
  const Canvas* canvas = nullptr;
  bool behind = false;
  int sortingOrder = 0;
  int sequence = 0;
  int rank = 0;  // the item's canvasOrder: -n … -1 behind the world, 1 … n over it
};

// Something that draws, found in scene order, with the keys it is ordered by.
struct Candidate {
  DrawKind kind = DrawKind::Sprite;
  const Component* source = nullptr;
  Mat4 world;
  int canvas = kNoCanvas;
  int canvasOrder = 0, layer = 0, order = 0, queue = 0, sequence = 0;
  auto Key() const { return std::tie(canvasOrder, layer, order, queue, sequence); }
};

// Storage kept from frame to frame so that a steady frame allocates nothing. The engine runs
// on one thread.
struct Scratch {
  std::vector<CanvasEntry> canvases;
  std::vector<Candidate> candidates;
};
Scratch& SharedScratch() {
  static Scratch scratch;
  return scratch;
}

class Collector {
 public:
  Collector(const Scene& scene, Scratch& scratch) : scene_(scene), scratch_(scratch) {
    scratch_.canvases.clear();
    scratch_.candidates.clear();
  }

  void Visit(const GameObject& object, const Mat4& parentWorld, int canvas) {
    if (!object.IsAlive() || !object.activeSelf()) return;
    const Mat4 world = parentWorld * object.transform().LocalMatrix();
    if (canvas != kHiddenCanvas) {
      if (const Canvas* own = object.GetComponent<Canvas>()) canvas = AddCanvas(*own);
    }
    for (const auto& c : object.components()) {
      if (c->IsAlive() && c->enabled()) Consider(*c, world, canvas);
    }
    for (const auto& child : object.children()) Visit(*child, world, canvas);
  }

 private:
  int AddCanvas(const Canvas& canvas) {
    if (!canvas.enabled()) return kHiddenCanvas;
    scratch_.canvases.push_back({.canvas = &canvas,
                                 .behind = canvas.renderMode == CanvasRenderMode::ScreenBehind,
                                 .sortingOrder = canvas.sortingOrder,
                                 .sequence = sequence_++});
    return static_cast<int>(scratch_.canvases.size()) - 1;
  }

  void Consider(const Component& c, const Mat4& world, int canvas) {
    if (auto* sprite = dynamic_cast<const SpriteRenderer*>(&c)) {
      if (!sprite->sprite()) return;
      AddWorld(DrawKind::Sprite, *sprite, world, *sprite);
    } else if (auto* mesh = dynamic_cast<const MeshRenderer*>(&c)) {
      if (mesh->sharedMaterials().empty() || !mesh->sharedMaterials().front()) return;
      AddWorld(DrawKind::Mesh, *mesh, world, *mesh);
    } else if (auto* mask = dynamic_cast<const SpriteMask*>(&c)) {
      // Masks come first in the world's part of the list, before anything that tests them.
      if (mask->sprite) Add({.kind = DrawKind::Mask, .source = mask, .world = world, .layer = -1});
    } else if (auto* video = dynamic_cast<const VideoPlayer*>(&c)) {
      const Camera* camera = video->targetCamera.get();
      if (!video->isPlaying() || !camera || !camera->isActiveAndEnabled()) return;
      // On the camera's picture: over every world layer, under the canvases over the world.
      Add({.kind = DrawKind::Video,
           .source = video,
           .world = world,
           .layer = static_cast<int>(scene_.sortingLayers().size())});
    } else if (auto* shown = dynamic_cast<const VideoScreen*>(&c)) {
      const VideoPlayer* player = shown->player.get();
      if (canvas < 0 || !player || !player->isPlaying()) return;
      Add({.kind = DrawKind::Video,
           .source = shown,
           .world = world,
           .canvas = canvas,
           .queue = kTransparentQueue});
    } else if (dynamic_cast<const Image*>(&c) || dynamic_cast<const TextBase*>(&c)) {
      const bool isText = dynamic_cast<const TextBase*>(&c) != nullptr;
      if (canvas >= 0) {
        Add({.kind = isText ? DrawKind::Text : DrawKind::Image,
             .source = &c,
             .world = world,
             .canvas = canvas,
             .queue = kTransparentQueue});
      } else if (canvas == kNoCanvas && dynamic_cast<const TextMesh*>(&c)) {
        Add({.kind = DrawKind::Text,
             .source = &c,
             .world = world,
             .layer = SortingLayerIndex(scene_, "Default"),
             .queue = kTransparentQueue});
      }
    }
  }

  void AddWorld(DrawKind kind, const Component& source, const Mat4& world, const Renderer& r) {
    const auto& materials = r.sharedMaterials();
    const Material* material = materials.empty() ? nullptr : materials.front().get();
    Add({.kind = kind,
         .source = &source,
         .world = world,
         .layer = SortingLayerIndex(scene_, r.sortingLayerName()),
         .order = r.sortingOrder(),
         .queue = material ? material->renderQueue() : kTransparentQueue});
  }

  void Add(Candidate candidate) {
    candidate.sequence = sequence_++;
    scratch_.candidates.push_back(candidate);
  }

  const Scene& scene_;
  Scratch& scratch_;
  int sequence_ = 0;
};

// Canvases behind the world count down to -1 towards it, canvases over it up from 1, each
// band by sorting order and then scene order.
void RankCanvases(std::vector<CanvasEntry>& canvases) {
  for (CanvasEntry& entry : canvases) {
    int before = 0, sameBand = 0;
    for (const CanvasEntry& other : canvases) {
      if (other.behind != entry.behind) continue;
      ++sameBand;
      if (std::tie(other.sortingOrder, other.sequence) <
          std::tie(entry.sortingOrder, entry.sequence))
        ++before;
    }
    entry.rank = entry.behind ? before - sameBand : before + 1;
  }
}

Vec2 Corner(const CameraView& view, const Mat4& world, float x, float y) {
  return WorldToScreen(view, world.TransformPoint({x, y, 0}));
}

// A quad of `width` x `height` world units whose pivot (fractions from the bottom-left
// corner) sits at the object's position.
void PlaceWorldQuad(DrawItem& item, const CameraView& view, const Mat4& world, float width,
                    float height, Vec2 pivot) {
  const float left = -pivot.x * width, right = (1 - pivot.x) * width;
  const float bottom = -pivot.y * height, top = (1 - pivot.y) * height;
  item.corners[0] = Corner(view, world, left, top);
  item.corners[1] = Corner(view, world, right, top);
  item.corners[2] = Corner(view, world, right, bottom);
  item.corners[3] = Corner(view, world, left, bottom);
}

void PlaceSprite(DrawItem& item, const CameraView& view, const Mat4& world, const Sprite& sprite) {
  const float ppu = sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 100;
  PlaceWorldQuad(item, view, world, sprite.width / ppu, sprite.height / ppu, sprite.pivot);
}

void SetRect(DrawItem& item, const ScreenRect& rect) {
  item.corners[0] = {rect.x, rect.y};
  item.corners[1] = {rect.x + rect.width, rect.y};
  item.corners[2] = {rect.x + rect.width, rect.y + rect.height};
  item.corners[3] = {rect.x, rect.y + rect.height};
}

// The clip's picture as large as `area` holds it, keeping its shape, centred.
ScreenRect VideoRect(const VideoPlayer& player, const ScreenRect& area) {
  const VideoClip* clip = player.clip().get();
  if (!clip || clip->width <= 0 || clip->height <= 0) return area;
  const float scale = std::min(area.width / clip->width, area.height / clip->height);
  const float w = clip->width * scale, h = clip->height * scale;
  return {area.x + (area.width - w) / 2, area.y + (area.height - h) / 2, w, h};
}

// The player a video item shows: its own, or the one a video screen shows.
const VideoPlayer* PlayerOf(const Component& source) {
  if (const auto* shown = dynamic_cast<const VideoScreen*>(&source)) return shown->player.get();
  return static_cast<const VideoPlayer*>(&source);
}

void Bound(DrawItem& item) {
  float left = item.corners[0].x, right = left, top = item.corners[0].y, bottom = top;
  for (const Vec2& c : item.corners) {
    left = std::min(left, c.x);
    right = std::max(right, c.x);
    top = std::min(top, c.y);
    bottom = std::max(bottom, c.y);
  }
  item.bounds = {left, top, right - left, bottom - top};
}

// Back to a fresh item, keeping the text's storage.
void Reset(DrawItem& item) {
  std::string text = std::move(item.text);
  item = DrawItem{};
  item.text = std::move(text);
  item.text.clear();
}

// Fills the item; false when it cannot be placed (a world item with no camera, a UI object
// the layout cannot place).
bool Fill(DrawItem& item, const Candidate& c, const Scene& scene, const CameraView* view) {
  item.kind = c.kind;
  item.object = c.source->gameObject();
  item.component = c.source;
  item.canvasOrder = c.canvasOrder;
  item.layer = c.layer;
  item.order = c.order;
  item.queue = c.queue;
  item.sequence = c.sequence;
  const ScreenInfo& screen = scene.screen();
  switch (c.kind) {
    case DrawKind::Sprite: {
      if (!view) return false;
      const auto& renderer = static_cast<const SpriteRenderer&>(*c.source);
      item.sprite = renderer.sprite();
      item.color = renderer.color();
      if (!renderer.sharedMaterials().empty() && renderer.sharedMaterials().front()) {
        item.material = renderer.sharedMaterials().front();
        item.shader = item.material->shader();
      }
      switch (renderer.maskInteraction()) {
        case MaskInteraction::VisibleInsideMask: item.mask = MaskTest::Inside; break;
        case MaskInteraction::VisibleOutsideMask: item.mask = MaskTest::Outside; break;
        case MaskInteraction::None: item.mask = MaskTest::None; break;
      }
      PlaceSprite(item, *view, c.world, *item.sprite);
      break;
    }
    case DrawKind::Mesh: {
      if (!view) return false;
      const auto& renderer = static_cast<const MeshRenderer&>(*c.source);
      item.material = renderer.sharedMaterials().front();
      item.shader = item.material->shader();
      PlaceWorldQuad(item, *view, c.world, renderer.size().x, renderer.size().y, {0.5f, 0.5f});
      break;
    }
    case DrawKind::Mask: {
      if (!view) return false;
      const auto& mask = static_cast<const SpriteMask&>(*c.source);
      item.sprite = mask.sprite;
      item.maskAlphaCutoff = mask.alphaCutoff;
      PlaceSprite(item, *view, c.world, *item.sprite);
      break;
    }
    case DrawKind::Video: {
      const VideoPlayer* player = PlayerOf(*c.source);
      if (!player) return false;
      // Named by its player wherever it is shown.
      item.object = player->gameObject();
      item.component = player;
      item.video = player;
      const Vec2 size = ScreenSize(screen);
      ScreenRect area{0, 0, size.x, size.y};
      if (c.canvas >= 0 && !ScreenRectOf(*c.source->gameObject(), screen, &area)) return false;
      SetRect(item, VideoRect(*player, area));
      break;
    }
    case DrawKind::Image: {
      const auto& image = static_cast<const Image&>(*c.source);
      item.sprite = image.sprite;
      item.color = image.color;
      if (!item.object || !ScreenCornersOf(*item.object, screen, item.corners)) return false;
      break;
    }
    case DrawKind::Text: {
      const auto& text = static_cast<const TextBase&>(*c.source);
      item.text.assign(text.text());
      item.color = text.color;
      item.align = text.alignment;
      item.verticalAlign = text.verticalAlignment;
      item.wrap = text.wrap;
      if (c.canvas >= 0) {
        UiPlacement placement;
        if (!item.object || !PlacementOf(*item.object, screen, &placement) ||
            !ScreenCornersOf(*item.object, screen, item.corners))
          return false;
        // Lines are fontSize canvas units high, scaled with the box.
        item.fontSize =
            text.fontSize * placement.canvasScale * std::hypot(placement.c, placement.d);
      } else {
        const auto* mesh = dynamic_cast<const TextMesh*>(&text);
        Vec3 world[4];
        if (!view || !mesh || !WorldCornersOf(*mesh, world)) return false;
        for (int i = 0; i < 4; ++i) item.corners[i] = WorldToScreen(*view, world[i]);
        const Vec3 up{c.world.m[4], c.world.m[5], c.world.m[6]};
        item.fontSize = text.fontSize * view->pixelsPerUnit * up.Length();
      }
      break;
    }
  }
  Bound(item);
  return true;
}

// An image that covers the screen, while it is a plain colour, fully opaque, over the whole
// screen, hides everything drawn before it: those items are left out, so that what cannot be
// seen is neither drawn nor touched nor listed.
void HideWhatIsCovered(DrawList& list) {
  size_t first = 0;
  for (size_t i = 0; i < list.items.size(); ++i) {
    const DrawItem& item = list.items[i];
    const auto* image = item.kind == DrawKind::Image ? static_cast<const Image*>(item.component) : nullptr;
    if (image && image->coversScreen && !item.sprite && item.color.a >= 1 &&
        item.bounds.x <= 0 && item.bounds.y <= 0 &&
        item.bounds.x + item.bounds.width >= static_cast<float>(list.width) &&
        item.bounds.y + item.bounds.height >= static_cast<float>(list.height))
      first = i;
  }
  if (first > 0) list.items.erase(list.items.begin(), list.items.begin() + static_cast<long>(first));
}

}  // namespace

int SortingLayerIndex(const Scene& scene, std::string_view name) {
  const auto& layers = scene.sortingLayers();
  int fallback = 0;
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i] == name) return static_cast<int>(i);
    if (layers[i] == "Default") fallback = static_cast<int>(i);
  }
  return fallback;
}

void BuildDrawList(const Scene& scene, DrawList& out) {
  Scratch& scratch = SharedScratch();
  Collector collector(scene, scratch);
  for (const auto& root : scene.roots()) collector.Visit(*root, Mat4{}, kNoCanvas);
  // A player shown on a video screen is not drawn on its camera as well.
  auto& all = scratch.candidates;
  for (const Candidate& c : all) {
    if (c.kind != DrawKind::Video || c.canvas < 0) continue;
    const VideoPlayer* player = PlayerOf(*c.source);
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const Candidate& o) {
                               return o.kind == DrawKind::Video && o.canvas < 0 && o.source == player;
                             }),
              all.end());
    break;
  }
  RankCanvases(scratch.canvases);
  for (Candidate& c : scratch.candidates)
    if (c.canvas >= 0) c.canvasOrder = scratch.canvases[static_cast<size_t>(c.canvas)].rank;
  // Every key ends in the item's unique place in scene order, so the order is total.
  std::sort(scratch.candidates.begin(), scratch.candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.Key() < b.Key(); });

  const ScreenInfo& screen = scene.screen();
  out.width = static_cast<int>(ScreenSize(screen).x);
  out.height = static_cast<int>(ScreenSize(screen).y);
  out.frame = scene.clock().frame();
  // Assigned element by element, so unchanged names cost nothing.
  out.sortingLayers.resize(scene.sortingLayers().size());
  for (size_t i = 0; i < out.sortingLayers.size(); ++i)
    out.sortingLayers[i].assign(scene.sortingLayers()[i]);
  const Camera* camera = Camera::MainOf(scene);
  CameraView view;
  if (camera) view = ViewOf(*camera, screen);
  out.clearColor = camera ? camera->backgroundColor() : Color{0, 0, 0, 1};

  size_t used = 0;
  for (const Candidate& c : scratch.candidates) {
    if (used == out.items.size()) out.items.emplace_back();
    DrawItem& item = out.items[used];
    Reset(item);
    if (Fill(item, c, scene, camera ? &view : nullptr)) ++used;
  }
  out.items.resize(used);
  HideWhatIsCovered(out);
}

}  // namespace eng
