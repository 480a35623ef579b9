#include "Assets/Scripts/Settings/ImageSaver.h"

#include <filesystem>

#include "Engine/Core/Log.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Storage/AtomicFile.h"
#include "Engine/Storage/BinaryStringFile.h"
#include "Engine/Storage/DataFolder.h"

namespace {

// A damaged file is moved aside rather than overwritten, so the user's old choice can be
// recovered by hand; the next save then writes a fresh file.
void ReportDamagedFile(const std::filesystem::path& file, const std::string& reason,
                       const ImageSaver& store) {
  const std::filesystem::path aside = eng::KeepAside(file);
  eng::Log::Warning("背景图片文件已损坏 (" + reason + "): " + eng::DisplayPath(file) +
                        (aside.empty() ? std::string("，无法移开")
                                       : "，已移至 " + eng::DisplayPath(aside)) +
                        "；背景保持不变。",
                    &store);
}

}  // namespace

void ImageSaver::Awake() {
  uiImage = GetComponent<eng::Image>();
  LoadSprite();
}

void ImageSaver::OnTeardown() { SaveSprite(); }

void ImageSaver::SaveSprite() {
  eng::Image* image = uiImage.get();
  if (!image || !image->sprite) return;
  if (shownInsteadOfStored_ && image->sprite == shownInsteadOfStored_) return;
  shownInsteadOfStored_.reset();  // another picture is shown: the user chose again
  const std::filesystem::path file = eng::DataPath(saveFileName);
  if (file.empty()) return;
  // A sprite's name is its resource name, which never carries a file extension: a name
  // such as "sky.night" is kept whole, so the same picture is found at the next start.
  const std::string name = image->sprite->name;
  if (eng::SaveStringFile(file, name)) spriteName = name;
}

void ImageSaver::LoadSprite() {
  const std::filesystem::path file = eng::DataPath(saveFileName);
  if (file.empty()) return;
  eng::StringFileLoad stored = eng::LoadStringFile(file);
  if (stored.status == eng::StringFileStatus::Missing) return;
  if (stored.status == eng::StringFileStatus::Damaged) {
    ReportDamagedFile(file, stored.reason, *this);
    return;
  }
  spriteName = std::move(stored.value);
  const std::string path = resourcesPath + spriteName;
  eng::ResourceStore* resources = eng::Resources();
  eng::SpritePtr sprite = resources ? resources->LoadSprite(path) : nullptr;
  eng::Image* image = uiImage.get();
  if (!sprite) {
    eng::Log::Warning("无法加载 Sprite: " + path, this);
    if (image) shownInsteadOfStored_ = image->sprite;
    return;
  }
  if (image) image->sprite = std::move(sprite);
}

void ImageSaver::SetAndSaveNewSprite(const eng::SpritePtr& newSprite) {
  eng::Image* image = uiImage.get();
  if (!newSprite || !image) return;
  image->sprite = newSprite;
  SaveSprite();
}

void ImageSaver::SetAndSaveNewSpriteAt(const std::string& resourcePath) {
  eng::ResourceStore* resources = eng::Resources();
  SetAndSaveNewSprite(resources ? resources->LoadSprite(resourcePath) : nullptr);
}

RISEEYE_REGISTER(ImageSaver) {
  type.Field("resourcesPath", &ImageSaver::resourcesPath)
      .Field("saveFileName", &ImageSaver::saveFileName)
      .Field("uiImage", &ImageSaver::uiImage)
      .Field("spriteName", &ImageSaver::spriteName)
      .Operation("SaveSprite", &ImageSaver::SaveSprite)
      .Operation("SetAndSaveNewSprite", &ImageSaver::SetAndSaveNewSpriteAt);
}
