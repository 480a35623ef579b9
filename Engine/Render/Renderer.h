#pragma once
// Renderers: a sorting layer and order, shared materials and, on request, the renderer's
// own copies of them. SpriteRenderer draws a sprite in a colour; MeshRenderer draws a quad
// with its material alone (the lens light is one).
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Tween.h"
#include "Engine/Render/Material.h"
#include "Engine/Resources/Resources.h"
#include "Engine/Core/FieldCodec.h"

namespace eng {

class Renderer : public Component {
 public:
  Renderer() = default;
  // A clone shares the materials the original shared, not its private copies.
  Renderer(const Renderer& o);

  const std::string& sortingLayerName() const { return sortingLayerName_; }
  void SetSortingLayerName(std::string name) { sortingLayerName_ = std::move(name); }
  int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }

  const std::vector<MaterialPtr>& sharedMaterials() const { return shared_; }
  void SetSharedMaterials(std::vector<MaterialPtr> materials);
  // The renderer's own copy of its first material, made on first use; null without one.
  MaterialPtr material();
  // The renderer's own copies of all its materials, made on first use.
  const std::vector<MaterialPtr>& materials();
  bool hasOwnMaterials() const { return ownCopies_; }
  int materialCopiesMade() const { return copiesMade_; }

 private:
  std::string sortingLayerName_ = "Default";
  int sortingOrder_ = 0;
  std::vector<MaterialPtr> shared_;
  bool ownCopies_ = false;
  int copiesMade_ = 0;
};

enum class MaskInteraction { None, VisibleInsideMask, VisibleOutsideMask };

class SpriteRenderer : public ComponentOf<SpriteRenderer, Renderer> {
 public:
  const SpritePtr& sprite() const { return sprite_; }
  void SetSprite(SpritePtr sprite) { sprite_ = std::move(sprite); }
  Color color() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  MaskInteraction maskInteraction() const { return mask_; }
  void SetMaskInteraction(MaskInteraction m) { mask_ = m; }

 private:
  SpritePtr sprite_;
  Color color_{1, 1, 1, 1};
  MaskInteraction mask_ = MaskInteraction::None;
};

// Fades the sprite's alpha (its colour's a) to `alpha` on its scene's tweens.
void FadeAlpha(SpriteRenderer& sprite, float alpha, double duration,
               std::function<void()> onComplete = {}, Ease ease = Ease::OutQuad);

class MeshRenderer : public ComponentOf<MeshRenderer, Renderer> {
 public:
  Vec2 size() const { return size_; }
  void SetSize(Vec2 s) { size_ = s; }

 private:
  Vec2 size_{1, 1};
};

// Cuts the sprites whose mask interaction asks for it: every shown, enabled mask of the scene
// together makes one shape (where its sprite's alpha is at least alphaCutoff). A sprite
// visible inside the mask draws only on that shape, one visible outside only off it.
class SpriteMask : public ComponentOf<SpriteMask> {
 public:
  SpritePtr sprite;
  float alphaCutoff = 0.2f;
};

class Camera : public ComponentOf<Camera> {
 public:
  bool orthographic() const { return orthographic_; }
  void SetOrthographic(bool o) { orthographic_ = o; }
  float orthographicSize() const { return orthographicSize_; }
  // Half the view's height at the reference aspect (CameraView.h). A size that is not a
  // positive number is refused with a warning; the camera keeps its size.
  void SetOrthographicSize(float s);
  Color backgroundColor() const { return background_; }
  void SetBackgroundColor(Color c) { background_ = c; }
  // The first enabled camera tagged main in the current scene, else the first camera.
  static Camera* main();
  // The same in a given scene.
  static Camera* MainOf(const Scene& scene);
  bool isMain = true;

 private:
  bool orthographic_ = true;
  float orthographicSize_ = 5;
  Color background_{0, 0, 0, 1};
};

template <>
struct EnumNames<MaskInteraction> {
  static constexpr const char* names[] = {"none", "insideMask", "outsideMask"};
};

template <>
struct EnumNames<ShaderKind> {
  static constexpr const char* names[] = {"sprite", "lensGradient"};
};

// Materials are written inline in the scene:
//   {"name": "Lens", "shader": "lensGradient", "colors": {"_GradientColorA": [1,0,0,1]},
//    "floats": {"_GlowIntensity": 8}, "renderQueue": 3000}
// "shader" is "sprite" (the default) or "lensGradient".
template <>
struct FieldCodec<MaterialPtr> {
  static bool Load(MaterialPtr& out, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Probe(const MaterialPtr& m);
  static void Remap(MaterialPtr&, const RemapTable&) {}
};

void RegisterRenderTypes();

}  // namespace eng
