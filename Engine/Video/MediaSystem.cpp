#include "Engine/Video/MediaSystem.h"

#include <algorithm>
#include <string>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Log.h"

namespace eng {

uint64_t MediaSystem::BeginWork(VideoPlayer& player) {
  const bool watched = std::any_of(players_.begin(), players_.end(),
                                   [&](const Ref<VideoPlayer>& p) { return p.get() == &player; });
  if (!watched) players_.emplace_back(&player);
  return nextOrder_++;
}

void MediaSystem::Step() {
  const int64_t frame = scene_.clock().frame();
  const double now = scene_.clock().time();
  if (ResourceStore* store = Resources()) store->CompletePending(frame);

  std::erase_if(players_, [](const Ref<VideoPlayer>& p) {
    const VideoPlayer* player = p.get();
    return !player || !player->HasWork();
  });
  for (const Ref<VideoPlayer>& p : players_) {
    VideoPlayer* player = p.get();
    const VideoPlayer::Due due = player->DueAt(frame, now);
    if (due != VideoPlayer::Due::Nothing) due_.push_back({player->workOrder_, p, due});
  }
  std::sort(due_.begin(), due_.end(),
            [](const DueWork& a, const DueWork& b) { return a.order < b.order; });
  // Index loop and a fresh read of each player: handlers may start work or destroy players.
  for (size_t i = 0; i < due_.size(); ++i)
    if (VideoPlayer* player = due_[i].player.get()) player->Complete(due_[i].due, due_[i].order);
  due_.clear();
}

std::shared_ptr<LoadRequest> LoadInBackground(std::string_view path, AssetKind kind) {
  Scene* scene = Scene::Current();
  ResourceStore* store = Resources();
  if (!scene || !store) {
    Log::Error("Background load of \"" + std::string(path) + "\" not started: " +
               (scene ? "no resources are open" : "no scene is running"));
    auto failed = std::make_shared<LoadRequest>();
    failed->done = true;
    failed->kind = kind;
    failed->path = std::string(path);
    return failed;
  }
  scene->System<MediaSystem>();
  return store->LoadAsync(path, kind, scene->clock().frame());
}

void RegisterMediaTypes() {
  RegisterAudioTypes();
  RegisterVideoTypes();
}

}  // namespace eng
