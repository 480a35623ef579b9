#include "Assets/Scripts/Wall/SkillPanel.h"

#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Shared/Services.h"
#include "Assets/Scripts/Wall/SkillButton.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/UI/Graphics.h"

void SkillPanel::OnEnable() {
  InitSkillList();
  eng::Transform* placement = uiImageRectTransform.get();
  if (!placement) {
    eng::Log::Error("UI Image RectTransform is not assigned!", this);
    return;
  }
  const eng::Vec3 p = placement->localPosition();
  placement->SetLocalPosition({p.x, 0, p.z});
}

void SkillPanel::InitSkillList() {
  if (VessaRiseEye::instance) LoadAllSkillImage(services::FormKey());
}

// Skill pictures are numbered from 1; the first number without one ends the list.
void SkillPanel::LoadAllSkillImage(std::string Transname) {
  if (Transname == "null") return;
  eng::ResourceStore* store = eng::Resources();
  for (int n = 1;; ++n) {
    const std::string name = Transname + "Skill" + std::to_string(n);
    const std::string path = "Image/Skill/" + name;
    eng::SpritePtr picture = store ? store->LoadSprite(path) : nullptr;
    eng::Log::Info(path, this);
    if (!picture) return;
    AddSkillButton(name, picture);
  }
}

void SkillPanel::AddSkillButton(const std::string& name, const eng::SpritePtr& picture) {
  eng::Scene* own = scene();
  const eng::GameObject* buttonTemplate = SkillButtonPre.get();
  eng::GameObject* list = SkillList.get();
  if (!own || !buttonTemplate || !list) return;
  eng::GameObject* button = own->Instantiate(*buttonTemplate, list);
  if (!button) return;
  button->SetName(name);
  eng::Log::Info(name, this);
  if (eng::Image* image = button->GetComponent<eng::Image>()) image->sprite = picture;
}

void SkillPanel::SetRandomSkill(std::string skillname) {
  eng::Scene* own = scene();
  eng::GameObject* found = own ? own->FindByName(skillname) : nullptr;
  if (SkillButton* button = found ? found->GetComponent<SkillButton>() : nullptr)
    button->isRandomSkill = true;
}

RISEEYE_REGISTER(SkillPanel) {
  type.Field("SkillList", &SkillPanel::SkillList)
      .Field("SkillButtonPre", &SkillPanel::SkillButtonPre)
      .Field("uiImageRectTransform", &SkillPanel::uiImageRectTransform)
      .Operation("InitSkillList", &SkillPanel::InitSkillList)
      .Operation("LoadAllSkillImage", &SkillPanel::LoadAllSkillImage)
      .Operation("SetRandomSkill", &SkillPanel::SetRandomSkill);
}
