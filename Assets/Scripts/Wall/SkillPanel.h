#pragma once
// Lists the skills of the device's current form as image buttons, one per skill picture
// that exists for that form, each time the panel is shown.
#include <string>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Transform.h"
#include "Engine/Resources/Resources.h"

class SkillPanel : public eng::BehaviourOf<SkillPanel> {
 public:
  eng::Ref<eng::GameObject> SkillList;
  eng::Ref<eng::GameObject> SkillButtonPre;
  eng::Ref<eng::Transform> uiImageRectTransform;

  void OnEnable() override;

  void InitSkillList();
  void LoadAllSkillImage(std::string Transname);
  void SetRandomSkill(std::string skillname);

 private:
  void AddSkillButton(const std::string& name, const eng::SpritePtr& picture);
};
