#pragma once
// A material: the shader it is drawn with, named colour and float properties and a render
// queue. Renderers share material assets; asking a renderer for its own material makes a
// private copy once.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Core/Math.h"

namespace eng {

// The shader a quad is drawn with. Sprite: the texture (or white) times the item's colour.
// LensGradient: the material's two-colour gradient "_GradientColorA" (bottom) to
// "_GradientColorB" (top) with a glow whose strength is "_GlowIntensity"; values above 1
// are allowed and brighten the glow.
enum class ShaderKind { Sprite, LensGradient };

class Material {
 public:
  explicit Material(std::string name = "Material") : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool HasColor(std::string_view property) const { return colors_.count(std::string(property)) > 0; }
  bool HasFloat(std::string_view property) const { return floats_.count(std::string(property)) > 0; }
  Color GetColor(std::string_view property) const;
  float GetFloat(std::string_view property) const;
  // Writing a property that already exists never allocates, so animations can write every frame.
  void SetColor(std::string_view property, const Color& value);
  void SetFloat(std::string_view property, float value);

  ShaderKind shader() const { return shader_; }
  void SetShader(ShaderKind shader) { shader_ = shader; }

  int renderQueue() const { return renderQueue_; }
  void SetRenderQueue(int queue) { renderQueue_ = queue; }

  const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }
  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }

 private:
  std::string name_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, float, std::less<>> floats_;
  ShaderKind shader_ = ShaderKind::Sprite;
  int renderQueue_ = 2000;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace eng
