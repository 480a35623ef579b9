#include "Assets/Scripts/Settings/ChangeBgButton.h"

#include "Engine/Core/TypeRegistry.h"

void ChangeBgButton::Start() { image = GetComponent<eng::Image>(); }

void ChangeBgButton::ChangeBackground() {
  eng::Image* own = image.get();
  eng::Image* background = bgImage.get();
  if (!own || !background) return;
  background->sprite = own->sprite;
  if (ImageSaver* store = spriteSaver.get()) store->SaveSprite();
}

RISEEYE_REGISTER(ChangeBgButton) {
  type.Field("image", &ChangeBgButton::image)
      .Field("bgImage", &ChangeBgButton::bgImage)
      .Field("spriteSaver", &ChangeBgButton::spriteSaver)
      .Operation("ChangeBackground", &ChangeBgButton::ChangeBackground);
}
