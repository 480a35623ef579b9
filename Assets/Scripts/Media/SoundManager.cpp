#include "Assets/Scripts/Media/SoundManager.h"

#include <memory>

#include "Engine/Core/Log.h"
#include "Engine/Resources/AssetCodec.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Video/MediaSystem.h"

// The clip cache is filled while the app runs; a scene can only leave it empty, and a probe
// shows each cached path with the clip it holds (null for a cached miss).
template <>
struct eng::FieldCodec<std::map<std::string, eng::AudioClipPtr>> {
  using Cache = std::map<std::string, AudioClipPtr>;
  static bool Load(Cache& out, const nlohmann::json& j, LoadContext& ctx) {
    if (j.is_null() || (j.is_object() && j.empty())) {
      out.clear();
      return true;
    }
    ctx.Error("the clip cache is filled as sounds are played; give {} or null");
    return false;
  }
  static nlohmann::json Probe(const Cache& cache) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [path, clip] : cache) out[path] = ProbeAsset(clip.get());
    return out;
  }
  static void Remap(Cache&, const RemapTable&) {}
};

namespace {
float LengthOf(const eng::AudioClipPtr& clip) {
  return clip ? static_cast<float>(clip->length) : 0;
}
}  // namespace

void SoundManager::Awake() {
  instance = this;
  audioSource = GetComponent<eng::AudioSource>();
  dictAudio.clear();
  if (eng::ResourceStore* store = eng::Resources())
    for (const std::string& path : ready)
      if (!store->PrepareAudio(path))
        eng::Log::Warning("SoundManager: no sound \"" + path + "\" to have ready", this);
}

void SoundManager::PlaySound(const std::string& path, float volume) {
  const eng::AudioClipPtr clip = GetAudio(path);
  PlayOneShot(clip, volume);
  curLength = GetAudioLength(path);
}

// Callers hand in clips they loaded themselves; an empty one is treated like a missing path.
void SoundManager::PlaySound(const eng::AudioClipPtr& audioClip, float volume) {
  PlayOneShot(audioClip, volume);
  curLength = LengthOf(audioClip);
}

float SoundManager::GetAudioLength(const std::string& path) { return LengthOf(GetAudio(path)); }

void SoundManager::StopSound() {
  if (eng::AudioSource* channel = audioSource.get()) channel->Stop();
}

void SoundManager::ChangeVolume(float volume) {
  if (eng::AudioSource* channel = audioSource.get()) channel->SetVolume(volume);
}

void SoundManager::PlayBGM(const std::string& name, float volume) {
  StartCoroutine(LoadAndPlayBGM(name, volume));
}

void SoundManager::StopBGM() {
  if (eng::AudioSource* music = audioSourceBgm.get()) music->Stop();
}

void SoundManager::PauseAudio() {
  if (eng::AudioSource* music = audioSourceBgm.get()) music->Pause();
}

void SoundManager::UnPause() {
  if (eng::AudioSource* music = audioSourceBgm.get()) music->UnPause();
}

void SoundManager::PlayOneShot(const eng::AudioClipPtr& clip, float volume) {
  eng::AudioSource* channel = audioSource.get();
  if (clip && channel) channel->PlayOneShot(clip, volume);
}

eng::AudioClipPtr SoundManager::GetAudio(const std::string& path) {
  auto found = dictAudio.find(path);
  if (found == dictAudio.end()) found = dictAudio.emplace(path, LoadAudio(path)).first;
  return found->second;
}

eng::AudioClipPtr SoundManager::LoadAudio(const std::string& path) {
  eng::ResourceStore* store = eng::Resources();
  return store ? store->LoadAudio(path) : nullptr;
}

eng::Routine SoundManager::LoadAndPlayBGM(std::string name, float volume) {
  StopBGM();
  const std::shared_ptr<eng::LoadRequest> request =
      eng::LoadInBackground(name, eng::AssetKind::Audio);
  co_await eng::WaitForLoad(request);
  const auto clip = std::dynamic_pointer_cast<const eng::AudioClip>(request->asset);
  if (!clip) {
    eng::Log::Error("Failed to load audio: " + name, this);
    co_return;
  }
  // Read again after the wait: the channel may have gone meanwhile.
  eng::AudioSource* music = audioSourceBgm.get();
  if (!music) co_return;
  music->SetClip(clip);
  music->SetVolume(volume);
  music->Play();
}

RISEEYE_REGISTER(SoundManager) {
  type.Instance(&SoundManager::instance)
      .Field("audioSource", &SoundManager::audioSource)
      .Field("audioSourceBgm", &SoundManager::audioSourceBgm)
      .Field("curLength", &SoundManager::curLength)
      .Field("dictAudio", &SoundManager::dictAudio)
      .Field("ready", &SoundManager::ready)
      .Operation("PlaySound", static_cast<void (SoundManager::*)(const std::string&, float)>(
                                  &SoundManager::PlaySound))
      .Operation("StopSound", &SoundManager::StopSound)
      .Operation("ChangeVolume", &SoundManager::ChangeVolume)
      .Operation("PlayBGM", &SoundManager::PlayBGM)
      .Operation("StopBGM", &SoundManager::StopBGM)
      .Operation("PauseAudio", &SoundManager::PauseAudio)
      .Operation("UnPause", &SoundManager::UnPause);
}
