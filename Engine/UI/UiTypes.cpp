#include "Engine/UI/UiTypes.h"

#include "Engine/Resources/AssetCodec.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "Engine/UI/RectTransform.h"

namespace eng {

namespace {
template <class T>
TypeBuilder<T>& ControlFields(TypeBuilder<T>& type) {
  return EnabledField(type).Field("interactable", &T::interactable);
}

template <class T>
TypeBuilder<T>& TextFields(TypeBuilder<T>& type) {
  return EnabledField(type)
      .Property("text", &T::text, &T::SetText)
      .Field("font", &T::font)
      .Field("fontSize", &T::fontSize)
      .Field("color", &T::color)
      .Field("alignment", &T::alignment)
      .Field("verticalAlignment", &T::verticalAlignment)
      .Field("wrap", &T::wrap)
      .Operation("SetText", &T::SetText);
}
}  // namespace

void RegisterUITypes() {
  TypeRegistrar<Canvas>("Canvas", [](TypeBuilder<Canvas>& type) {
    EnabledField(type)
        .Field("renderMode", &Canvas::renderMode)
        .Field("sortingOrder", &Canvas::sortingOrder);
  });
  TypeRegistrar<CanvasScaler>("CanvasScaler", [](TypeBuilder<CanvasScaler>& type) {
    type.Field("scaleMode", &CanvasScaler::scaleMode)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
  });
  TypeRegistrar<RectTransform>("RectTransform", [](TypeBuilder<RectTransform>& type) {
    type.Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Field("maxSize", &RectTransform::maxSize)
        .Property("anchoredPosition", &RectTransform::anchoredPosition,
                  &RectTransform::SetAnchoredPosition);
  });
  TypeRegistrar<SafeAreaPanel>("SafeAreaPanel", [](TypeBuilder<SafeAreaPanel>&) {});
  TypeRegistrar<RowLayout>("RowLayout", [](TypeBuilder<RowLayout>& type) {
    type.Field("cellSize", &RowLayout::cellSize).Field("spacing", &RowLayout::spacing);
  });
  TypeRegistrar<GraphicRaycaster>("GraphicRaycaster",
                                  [](TypeBuilder<GraphicRaycaster>& type) { EnabledField(type); });
  TypeRegistrar<Image>("Image", [](TypeBuilder<Image>& type) {
    EnabledField(type)
        .Field("sprite", &Image::sprite)
        .Field("color", &Image::color)
        .Field("raycastTarget", &Image::raycastTarget)
        .Field("coversScreen", &Image::coversScreen);
  });
  TypeRegistrar<VideoScreen>("VideoScreen", [](TypeBuilder<VideoScreen>& type) {
    EnabledField(type).Field("player", &VideoScreen::player);
  });
  TypeRegistrar<Text>("Text", [](TypeBuilder<Text>& type) { TextFields(type); });
  TypeRegistrar<TextMesh>("TextMesh", [](TypeBuilder<TextMesh>& type) {
    TextFields(type).Field("size", &TextMesh::size).Field("anchor", &TextMesh::anchor);
  });
  TypeRegistrar<Button>("Button", [](TypeBuilder<Button>& type) {
    ControlFields(type).Field("onClick", &Button::onClick);
  });
  TypeRegistrar<Toggle>("Toggle", [](TypeBuilder<Toggle>& type) {
    ControlFields(type)
        .Property("isOn", &Toggle::isOn, &Toggle::SetIsOnWithoutNotify)
        .Field("graphic", &Toggle::graphic)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Operation("SetIsOn", &Toggle::SetIsOn)
        .Operation("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
  });
  // The range comes before the value, so that a loaded value is placed in the loaded range.
  TypeRegistrar<Slider>("Slider", [](TypeBuilder<Slider>& type) {
    ControlFields(type)
        .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
        .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
        .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
        .Property("value", &Slider::value, &Slider::SetValueWithoutNotify)
        .Field("onValueChanged", &Slider::onValueChanged)
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Operation("SetValue", &Slider::SetValue)
        .Operation("SetValueWithoutNotify", &Slider::SetValueWithoutNotify);
  });
}

}  // namespace eng
