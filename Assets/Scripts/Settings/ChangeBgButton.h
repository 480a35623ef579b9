#pragma once
// A background button: copies its own picture onto the background image and asks the
// store to remember it.
#include "Assets/Scripts/Settings/ImageSaver.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/UI/Graphics.h"

class ChangeBgButton : public eng::BehaviourOf<ChangeBgButton> {
 public:
  eng::Ref<eng::Image> image;
  // Must be the store's own image: the store saves what its image shows.
  eng::Ref<eng::Image> bgImage;
  eng::Ref<ImageSaver> spriteSaver;

  void Start() override;
  void ChangeBackground();
};
