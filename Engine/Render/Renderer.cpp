#include "Engine/Render/Renderer.h"

#include <cmath>
#include <string>

#include "Engine/Core/Log.h"
#include "Engine/Render/OffRecord.h"
#include "Engine/Core/Scene.h"
#include "Engine/Resources/AssetCodec.h"
#include "Engine/Core/TypeRegistry.h"

namespace eng {

Renderer::Renderer(const Renderer& o)
    : Component(o),
      sortingLayerName_(o.sortingLayerName_),
      sortingOrder_(o.sortingOrder_),
      shared_(o.shared_) {}

void Renderer::SetSharedMaterials(std::vector<MaterialPtr> materials) {
  shared_ = std::move(materials);
  ownCopies_ = false;
}

const std::vector<MaterialPtr>& Renderer::materials() {
  if (!ownCopies_) {
    for (auto& m : shared_) {
      if (!m) continue;
      m = std::make_shared<Material>(*m);
      m->SetName(m->name() + " (Instance)");
      ++copiesMade_;
    }
    ownCopies_ = true;
  }
  return shared_;
}

MaterialPtr Renderer::material() {
  const auto& own = materials();
  return own.empty() ? nullptr : own.front();
}

void Camera::SetOrthographicSize(float s) {
  if (s > 0 && std::isfinite(s)) {
    orthographicSize_ = s;
    return;
  }
  Log::Warning("Camera orthographicSize must be a positive number; it stays " +
                   std::to_string(orthographicSize_) + ".",
               this);
}

Camera* Camera::main() {
  Scene* scene = Scene::Current();
  return scene ? MainOf(*scene) : nullptr;
}

namespace {
// Walks the shown tree in scene order without gathering it: the draw list asks every frame.
Camera* FindCamera(const GameObject& object, Camera*& first) {
  if (!object.IsAlive() || !object.activeSelf()) return nullptr;
  for (const auto& c : object.components()) {
    auto* camera = dynamic_cast<Camera*>(c.get());
    if (!camera || !camera->IsAlive() || !camera->enabled()) continue;
    if (camera->isMain) return camera;
    if (!first) first = camera;
  }
  for (const auto& child : object.children())
    if (Camera* found = FindCamera(*child, first)) return found;
  return nullptr;
}
}  // namespace

Camera* Camera::MainOf(const Scene& scene) {
  Camera* first = nullptr;
  for (const auto& root : scene.roots())
    if (Camera* found = FindCamera(*root, first)) return found;
  return first;
}

bool FieldCodec<MaterialPtr>::Load(MaterialPtr& out, const nlohmann::json& j, LoadContext& ctx) {
  out.reset();
  if (j.is_null()) return true;
  if (!j.is_object()) {
    ctx.Error("expected a material {\"name\", \"colors\", \"floats\", \"renderQueue\"}");
    return false;
  }
  auto m = std::make_shared<Material>(j.value("name", std::string("Material")));
  if (j.contains("shader")) {
    // By name only: a number could name no shader at all.
    ShaderKind shader = ShaderKind::Sprite;
    if (!j["shader"].is_string()) {
      ctx.Error("material \"shader\" must be \"sprite\" or \"lensGradient\"");
      return false;
    }
    if (!FieldCodec<ShaderKind>::Load(shader, j["shader"], ctx)) return false;
    m->SetShader(shader);
  }
  if (j.contains("colors")) {
    if (!j["colors"].is_object()) {
      ctx.Error("material \"colors\" must map names to [r, g, b, a]");
      return false;
    }
    for (auto& [key, value] : j["colors"].items()) {
      Color c;
      if (!FieldCodec<Color>::Load(c, value, ctx)) return false;
      m->SetColor(key, c);
    }
  }
  if (j.contains("floats")) {
    if (!j["floats"].is_object()) {
      ctx.Error("material \"floats\" must map names to numbers");
      return false;
    }
    for (auto& [key, value] : j["floats"].items()) {
      if (!value.is_number()) {
        ctx.Error("material float \"" + key + "\" must be a number");
        return false;
      }
      m->SetFloat(key, value.get<float>());
    }
  }
  if (j.contains("renderQueue")) {
    if (!j["renderQueue"].is_number_integer()) {
      ctx.Error("material \"renderQueue\" must be a whole number");
      return false;
    }
    m->SetRenderQueue(j["renderQueue"].get<int>());
  }
  out = m;
  return true;
}

nlohmann::json FieldCodec<MaterialPtr>::Probe(const MaterialPtr& m) {
  if (!m) return nullptr;
  nlohmann::json colors = nlohmann::json::object(), floats = nlohmann::json::object();
  for (const auto& [k, c] : m->colors()) colors[k] = FieldCodec<Color>::Probe(c);
  for (const auto& [k, f] : m->floats()) floats[k] = f;
  return {{"name", m->name()},
          {"shader", FieldCodec<ShaderKind>::Probe(m->shader())},
          {"colors", colors},
          {"floats", floats},
          {"renderQueue", m->renderQueue()}};
}

namespace {
template <class T>
void RendererFields(TypeBuilder<T>& type) {
  type.Property("sortingLayerName", &T::sortingLayerName, &T::SetSortingLayerName)
      .Property("sortingOrder", &T::sortingOrder, &T::SetSortingOrder)
      .Property("enabled", &T::enabled, &T::SetEnabled)
      .Property("sharedMaterials", &T::sharedMaterials, &T::SetSharedMaterials);
}
}  // namespace

void RegisterRenderTypes() {
  TypeRegistrar<SpriteRenderer>("SpriteRenderer", [](TypeBuilder<SpriteRenderer>& type) {
    RendererFields(type);
    type.Property("sprite", &SpriteRenderer::sprite, &SpriteRenderer::SetSprite)
        .Property("color", &SpriteRenderer::color, &SpriteRenderer::SetColor)
        .Property("maskInteraction", &SpriteRenderer::maskInteraction,
                  &SpriteRenderer::SetMaskInteraction);
  });
  TypeRegistrar<MeshRenderer>("MeshRenderer", [](TypeBuilder<MeshRenderer>& type) {
    RendererFields(type);
    type.Property("size", &MeshRenderer::size, &MeshRenderer::SetSize);
  });
  TypeRegistrar<OffRecord>("OffRecord", [](TypeBuilder<OffRecord>&) {});
  TypeRegistrar<SpriteMask>("SpriteMask", [](TypeBuilder<SpriteMask>& type) {
    type.Field("sprite", &SpriteMask::sprite).Field("alphaCutoff", &SpriteMask::alphaCutoff);
  });
  TypeRegistrar<Camera>("Camera", [](TypeBuilder<Camera>& type) {
    type.Property("orthographic", &Camera::orthographic, &Camera::SetOrthographic)
        .Property("orthographicSize", &Camera::orthographicSize, &Camera::SetOrthographicSize)
        .Property("backgroundColor", &Camera::backgroundColor, &Camera::SetBackgroundColor)
        .Field("isMain", &Camera::isMain);
  });
}

void FadeAlpha(SpriteRenderer& sprite, float alpha, double duration,
               std::function<void()> onComplete, Ease ease) {
  TweenInScene(
      sprite, sprite.color().a, alpha, duration,
      [](Component& c, float v) {
        auto& s = static_cast<SpriteRenderer&>(c);
        Color col = s.color();
        col.a = v;
        s.SetColor(col);
      },
      std::move(onComplete), ease);
}

}  // namespace eng
