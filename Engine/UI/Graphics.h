#pragma once
// What the UI draws: images and text. Text changes are traced, so that a scripted run shows
// what the user reads (the subtitle line is a TextMesh).
#include <string>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Resources/Resources.h"

namespace eng {

class Image : public ComponentOf<Image> {
 public:
  SpritePtr sprite;
  Color color{1, 1, 1, 1};
  // Whether a hit-test at a screen position may find this image. Scripted presses name
  // their object directly and do not consult it.
  bool raycastTarget = true;
};

class TextBase : public Component {
 public:
  const std::string& text() const { return text_; }
  // Traces "text" {"object", "value"} when the text changes.
  void SetText(std::string text);

 private:
  std::string text_;
};

// Text of the UI (labels, buttons).
class Text : public ComponentOf<Text, TextBase> {};
// Text placed in the world rather than on a canvas.
class TextMesh : public ComponentOf<TextMesh, TextBase> {};

}  // namespace eng
