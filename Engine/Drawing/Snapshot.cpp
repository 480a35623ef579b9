/*
 * Turns a draw list into one JSON document and writes it out as text. SnapshotJson walks the items
 * in list order and hands each to ItemJson, which writes the keys shared by the kinds and then
 * those of the item's own kind. Assets, shaders, materials and text alignments go through codec
 * probes, while masks and kinds take their names from the tables here. WriteSnapshot adds a final
 * newline, writes the text, and reports failure through its result and the optional error string.
 */
#include "Engine/Drawing/Snapshot.h"

#include <cmath>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/JsonText.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Resources/AssetCodec.h"
#include "Engine/Storage/AtomicFile.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Storage/OutputFile.h"
#include "Engine/UI/Graphics.h"
#include "Engine/Video/VideoPlayer.h"

namespace eng {

namespace {

// Widens to double before scaling, so the rounding is not done in float. Halves round away from
// zero: 12.346 becomes 12.35 and 0.125 becomes 0.13.
double Pixels(float v) { return std::round(static_cast<double>(v) * 100) / 100; }

nlohmann::json ColorJson(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Names in enumeration order; a value outside the list reads as the first name.
template <class E, size_t N>
const char* NameOf(E value, const char* const (&names)[N]) {
  // A negative value turns into a huge size_t, so the one comparison below catches both ends of
  // the range.
  const auto i = static_cast<size_t>(value);
  return i < N ? names[i] : names[0];
}
constexpr const char* kMaskNames[] = {"none", "inside", "outside"};
// A kind appended to the enumeration without a name here would be written as "sprite".
constexpr const char* kKindNames[] = {"sprite", "mesh", "image", "text", "video", "mask"};

nlohmann::json LayerJson(const DrawList& list, int layer) {
  if (layer < 0) return "masks";
  if (static_cast<size_t>(layer) < list.sortingLayers.size())
    return list.sortingLayers[static_cast<size_t>(layer)];
  // An index past the last layer means a video. With no layer names at all that cannot be told, so
  // the bare number is written.
  return list.sortingLayers.empty() ? nlohmann::json(layer) : nlohmann::json("video");
}

nlohmann::json ItemJson(const DrawList& list, const DrawItem& item) {
  nlohmann::json corners = nlohmann::json::array();
  for (const Vec2& c : item.corners) corners.push_back({Pixels(c.x), Pixels(c.y)});
  nlohmann::json j = {
      {"object", item.object ? nlohmann::json(item.object->Path()) : nlohmann::json(nullptr)},
      {"kind", DrawKindName(item.kind)},
      {"rect",
       {{"x", Pixels(item.bounds.x)},
        {"y", Pixels(item.bounds.y)},
        {"width", Pixels(item.bounds.width)},
        {"height", Pixels(item.bounds.height)}}},
      {"corners", corners},
      {"canvasOrder", item.canvasOrder},
      {"layer", LayerJson(list, item.layer)},
      {"order", item.order},
      {"queue", item.queue},
      {"sequence", item.sequence},
      {"color", ColorJson(item.color)},
      {"sprite", ProbeAsset(item.sprite.get())},
      {"shader", FieldCodec<ShaderKind>::Probe(item.shader)},
      {"material", FieldCodec<MaterialPtr>::Probe(item.material)},
      {"mask", NameOf(item.mask, kMaskNames)},
  };
  switch (item.kind) {
    case DrawKind::Mask: j["alphaCutoff"] = item.maskAlphaCutoff; break;
    case DrawKind::Text:
      j["text"] = item.text;
      j["fontSize"] = Pixels(item.fontSize);
      j["align"] = FieldCodec<TextAlign>::Probe(item.align);
      j["verticalAlign"] = FieldCodec<TextVerticalAlign>::Probe(item.verticalAlign);
      j["wrap"] = item.wrap;
      break;
    case DrawKind::Video:
      // The key is present for a video item even without a player; its value is then null.
      j["clip"] = item.video ? ProbeAsset(item.video->clip().get()) : nlohmann::json(nullptr);
      break;
    default: break;
  }
  return j;
}

}  // namespace

const char* DrawKindName(DrawKind kind) { return NameOf(kind, kKindNames); }

nlohmann::json SnapshotJson(const DrawList& list) {
  nlohmann::json items = nlohmann::json::array();
  for (const DrawItem& item : list.items) items.push_back(ItemJson(list, item));
  return {{"screen", {{"width", list.width}, {"height", list.height}}},
          {"frame", list.frame},
          {"clearColor", ColorJson(list.clearColor)},
          {"items", std::move(items)}};
}

bool WriteSnapshot(const DrawList& list, const std::filesystem::path& file, std::string* error) {
  // Text that is not valid UTF-8 is written with replacement characters instead of failing.
  const std::string text =
      JsonText(SnapshotJson(list), 1) + "\n";
  std::string why;
  if (!WriteOutput(file, text, &why)) {
    if (error) *error = "could not write the snapshot " + DisplayPath(file) + ": " + why;
    return false;
  }
  // A target of "-" is left out of the file-write trace. The traced size includes the final
  // newline.
  if (file != "-") TraceFileWrite(file, text.size());
  return true;
}

}  // namespace eng
