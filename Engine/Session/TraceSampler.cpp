/*
 * Compares chosen materials and manager fields with the values last written and emits a trace
 * event for what differs. StartTraceSamples sets up one sampler per scene, whose constructor turns
 * the trace options into sample records; each Step then goes through them. The records keep the
 * last values, so they must be updated together with the event.
 */
#include "Engine/Session/TraceSampler.h"

#include "Engine/Core/Component.h"
#include "Engine/Core/FieldCodec.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Render/Material.h"
#include "Engine/Session/TargetLookup.h"

namespace eng {

bool ParseWatchTarget(const std::string& target, std::string& className, std::string& field,
                      std::string* error) {
  const size_t dot = target.find('.');
  // Four characters is the shortest valid form, "@A.b". A dot at 1 leaves no class name, and a dot
  // at the end no field.
  if (target.size() < 4 || target[0] != '@' || dot == std::string::npos || dot == 1 ||
      dot + 1 == target.size()) {
    *error = "a watch is @Class.field, not \"" + target + "\"";
    return false;
  }
  // For "@Door.open" the dot is at 5, so the class is the 4 characters from 1 and the field starts
  // at 6. Only the first dot splits.
  className = target.substr(1, dot - 1);
  field = target.substr(dot + 1);
  const TypeInfo* type = TypeRegistry::Get().Find(className);
  if (!type) {
    *error = "watch " + target + ": unknown class " + className;
    return false;
  }
  if (!type->FindField(field)) {
    *error = "watch " + target + ": " + className + " has no field " + field;
    return false;
  }
  return true;
}

TraceSampler::TraceSampler(Scene& scene) : scene_(scene) {
  const TraceOptions& options = Trace::Options();
  for (const std::string& path : options.materials) materials_.push_back({path, {}, {}});
  for (const std::string& target : options.watches) {
    FieldSample sample{target, "", "", nullptr, false};
    std::string error;
    // A bad watch costs one warning here and is dropped, so the others are still sampled.
    if (ParseWatchTarget(target, sample.className, sample.field, &error))
      fields_.push_back(std::move(sample));
    else
      Log::Warning("trace: " + error + "; it is left out");
  }
}

void TraceSampler::Step() {
  if (!Trace::Enabled()) return;
  for (MaterialSample& m : materials_) Sample(m);
  for (FieldSample& f : fields_) Sample(f);
}

void TraceSampler::Sample(MaterialSample& sample) {
  // Read what is drawn without asking for the renderer's own copy: sampling changes nothing.
  const Material* drawn = DrawnMaterial(scene_.FindPath(sample.path));
  // The remembered values are kept while nothing is drawn, so an object that comes back reports
  // only what differs from before.
  if (!drawn) return;
  const Material& material = *drawn;
  nlohmann::json changed = nlohmann::json::object();
  for (const auto& [name, color] : material.colors()) {
    auto it = sample.colors.find(name);
    if (it != sample.colors.end() && it->second == color) continue;
    changed[name] = FieldCodec<Color>::Probe(color);
    sample.colors[name] = color;
  }
  for (const auto& [name, value] : material.floats()) {
    auto it = sample.floats.find(name);
    if (it != sample.floats.end() && it->second == value) continue;
    changed[name] = value;
    sample.floats[name] = value;
  }
  if (!changed.empty())
    Trace::Emit("material", {{"object", sample.path}, {"values", std::move(changed)}});
}

void TraceSampler::Sample(FieldSample& sample) {
  // Looked up anew at each sample, so a manager that appears or goes away is noticed; without one
  // the value is null.
  const auto [component, field] = FindManagerField(scene_, sample.className, sample.field);
  nlohmann::json value = field ? field->probe(*component) : nlohmann::json();
  // `last` starts as null, so without `seen` a first value of null would pass for unchanged and
  // never be written.
  if (sample.seen && value == sample.last) return;
  sample.seen = true;
  sample.last = value;
  Trace::Emit("watch", {{"target", sample.target},
                        {"object", Trace::PathOf(component ? component->gameObject() : nullptr)},
                        {"value", std::move(value)}});
}

void StartTraceSamples(Scene& scene) {
  const TraceOptions& options = Trace::Options();
  if (!Trace::Enabled() || (options.materials.empty() && options.watches.empty())) return;
  // A scene that already has a sampler keeps it, along with its remembered values.
  if (scene.FindSystem<TraceSampler>()) return;
  scene.System<TraceSampler>().Step();
}

}  // namespace eng
