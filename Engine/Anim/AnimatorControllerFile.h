#pragma once
// Controller files: Assets/Animations/NAME.json (JSON with comments; the format is in
// Engine/Anim/README.md). A file is read once per run and shared by every animator that names
// it; a bad file loads nothing and gives one message naming the file and the key.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "Engine/Anim/AnimatorController.h"
#include "Engine/Core/FieldCodec.h"

namespace eng {

// A controller from the text of a controller file; null with `problem` set to "key: why".
AnimatorControllerPtr ParseAnimatorController(std::string_view text, std::string name,
                                              std::string* problem);

// AssetsRoot()/Animations/NAME.json, from the cache after the first load. Null on failure,
// with the message in `error` (or in the log when `error` is null).
AnimatorControllerPtr LoadAnimatorController(const std::string& name, std::string* error);

// An Animator's "controller": the controller file's name ("Kaelo"), or null.
template <>
struct FieldCodec<AnimatorControllerPtr> {
  static bool Load(AnimatorControllerPtr& out, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Probe(const AnimatorControllerPtr& c);
  static void Remap(AnimatorControllerPtr&, const RemapTable&) {}
};

}  // namespace eng
