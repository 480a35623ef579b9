#include "Engine/Render/Material.h"

namespace eng {

Color Material::GetColor(std::string_view property) const {
  auto it = colors_.find(property);
  return it == colors_.end() ? Color{} : it->second;
}

float Material::GetFloat(std::string_view property) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? 0.f : it->second;
}

void Material::SetColor(std::string_view property, const Color& value) {
  auto it = colors_.find(property);
  if (it != colors_.end()) it->second = value;
  else colors_.emplace(std::string(property), value);
}

void Material::SetFloat(std::string_view property, float value) {
  auto it = floats_.find(property);
  if (it != floats_.end()) it->second = value;
  else floats_.emplace(std::string(property), value);
}

}  // namespace eng
