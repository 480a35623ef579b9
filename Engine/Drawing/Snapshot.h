#pragma once
// A snapshot of the screen without a screen: a frame's draw list written as JSON, for
// scripted runs and for tests that check what a person would see.
//
//   {"screen": {"width": W, "height": H}, "frame": N, "clearColor": [r, g, b, a],
//    "items": [{"object": "/Path", "kind": "sprite"|"mesh"|"image"|"text"|"video"|"mask",
//               "rect": {"x", "y", "width", "height"}, "corners": [[x, y] × 4],
//               "canvasOrder": n, "layer": "Name", "order": n, "queue": n, "sequence": n,
//               "color": [r, g, b, a], "sprite": "Image/…" | null, "shader": "sprite"|…,
//               "material": {"name", "shader", "colors", "floats", "renderQueue"} | null,
//               "mask": "none"|"inside"|"outside", and by kind: "alphaCutoff" (mask),
//               "text", "fontSize", "align", "verticalAlign", "wrap" (text), "clip" (video)}]}
//
// Items are in drawing order. Pixel values are rounded to hundredths so snapshots compare
// as text. "layer" is the sorting layer's name; masks come before every layer ("masks")
// and a video after them all ("video").
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "Engine/Render/DrawList.h"

namespace eng {

nlohmann::json SnapshotJson(const DrawList& list);

// Writes the snapshot (one JSON document, indented) by the output rule (OutputFile.h). False
// when the file could not be written: `error` (when given) names the file and says why.
bool WriteSnapshot(const DrawList& list, const std::filesystem::path& file, std::string* error);

const char* DrawKindName(DrawKind kind);

}  // namespace eng
