#pragma once
// The background image store: sits on the full-screen background image, remembers the
// chosen picture by name in one small file in the app's data folder, and puts that picture
// back when the app starts again.
#include <string>

#include "Engine/Core/Behaviour.h"
#include "Engine/Resources/Resources.h"
#include "Engine/UI/Graphics.h"

class ImageSaver : public eng::BehaviourOf<ImageSaver> {
 public:
  std::string resourcesPath = "Image/background/";
  std::string saveFileName = "imageData.dat";
  eng::Ref<eng::Image> uiImage;
  // The picture name last saved or loaded; empty until then.
  std::string spriteName;

  void Awake() override;
  void OnTeardown() override;

  void SaveSprite();
  void SetAndSaveNewSprite(const eng::SpritePtr& newSprite);
  // Scene controls can pass only text: the picture's resource path.
  void SetAndSaveNewSpriteAt(const std::string& resourcePath);

 private:
  void LoadSprite();
  // Set when the stored choice could not be shown (the resources lack it): the picture shown
  // instead. While that picture is still the one shown, the file is left as it is, so the
  // user's choice is not replaced by a picture the user never chose.
  eng::SpritePtr shownInsteadOfStored_;
};
