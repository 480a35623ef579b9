#include "Engine/Backends/Web/WebAudioDevice.h"

#include <algorithm>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Resources/DamagedFile.h"

namespace eng {

WebAudioDevice::WebAudioDevice(std::unique_ptr<WebAudioGraph> graph) : graph_(std::move(graph)) {}

WebAudioDevice::Channel& WebAudioDevice::ChannelOf(const AudioSource& source) {
  auto [it, added] = channels_.try_emplace(&source);
  if (added) {
    it->second.id = nextChannel_++;
    it->second.source = &source;
  }
  return it->second;
}

WebAudioDevice::Channel* WebAudioDevice::Find(const AudioSource& source) {
  auto it = channels_.find(&source);
  return it == channels_.end() ? nullptr : &it->second;
}

WebAudioDevice::Can WebAudioDevice::CanStart(const std::string& file, const AudioSource& source) {
  switch (graph_->ClipState(file)) {
    case WebAudioGraph::Clip::Ready:
      return background_ || !graph_->Running() ? Can::Later : Can::Now;
    case WebAudioGraph::Clip::Loading: return Can::Later;
    case WebAudioGraph::Clip::Failed:
      WarnDamagedFile("sound not played", file, KindOfFile(file, "sound"), graph_->ClipError(file),
                      &source);
      return Can::Never;
    case WebAudioGraph::Clip::Unreachable:
      if (reportedNow_.insert(file).second)
        Log::Warning("sound not played: " + file + ": not fetched (" + graph_->ClipError(file) +
                         "); the next play fetches it again",
                     &source);
      return Can::Never;
  }
  return Can::Never;
}

void WebAudioDevice::StopOwn(Channel& c) {
  if (c.own.voice) graph_->Stop(c.own.voice);
  c.own.voice = 0;
}

void WebAudioDevice::SyncOwn(Channel& c) {
  const AudioSource& source = *c.source;
  if (!source.isPlaying() || c.own.file.empty()) {
    StopOwn(c);
    return;
  }
  // The output's clock can run ahead of the game's (a slow frame, a script's fixed steps):
  // a voice that ran out while the engine says the clip plays starts again where it says.
  if (c.own.voice && graph_->Sounding(c.own.voice)) return;
  c.own.voice = 0;
  if (CanStart(c.own.file, source) != Can::Now) return;
  c.own.voice = graph_->Start(c.id, c.own.file, source.time(), c.own.length, c.own.loop, -1.0f);
}

bool WebAudioDevice::StartOneShot(Channel& c, OneShot& shot) {
  const double now = GameTimeOf(*c.source);
  const double late = shot.whole ? 0.0 : now - shot.startedAt;
  // Over by the engine's clock, or so late that it would sound after its time.
  if (late >= shot.length - kTimeEpsilon || late > kLateOneShot + kTimeEpsilon) return false;
  switch (CanStart(shot.file, *c.source)) {
    case Can::Never: return false;
    case Can::Later: return true;
    case Can::Now: break;
  }
  // From here on the engine's clock of a whole one counts from where it is heard.
  if (shot.whole) shot.startedAt = now;
  shot.voice = graph_->Start(c.id, shot.file, std::max(0.0, late), shot.length, false, shot.scale);
  return shot.voice != 0;
}

bool WebAudioDevice::AskedByStartingGesture() {
  if (background_) return false;
  // The graph names the gesture even once the context runs, when it is the one that started
  // it: its sounds may still wait for their clips.
  const int gesture = graph_->UnlockingGesture();
  if (gesture == 0 || (startingGesture_ != 0 && startingGesture_ != gesture)) return false;
  startingGesture_ = gesture;
  return true;
}

void WebAudioDevice::PlayClip(const AudioSource& channel, const AudioClip& clip, float volume,
                              bool loop) {
  Channel& c = ChannelOf(channel);
  graph_->SetVolume(c.id, volume);
  StopOwn(c);
  c.own = {clip.file, clip.length, loop, 0};
  // A clip made in code has no file and nothing to play.
  if (clip.file.empty()) return;
  graph_->Prepare(clip.file);
  SyncOwn(c);
}

void WebAudioDevice::PauseClip(const AudioSource& channel) {
  if (Channel* c = Find(channel)) SyncOwn(*c);
}

void WebAudioDevice::ResumeClip(const AudioSource& channel) {
  if (Channel* c = Find(channel)) SyncOwn(*c);
}

void WebAudioDevice::StopClip(const AudioSource& channel) {
  Channel* c = Find(channel);
  if (!c) return;
  StopOwn(*c);
  c->own = {};
}

void WebAudioDevice::SeekClip(const AudioSource& channel, double) {
  // A source cannot move: a new one starts where the engine now says the clip is.
  Channel* c = Find(channel);
  if (!c) return;
  StopOwn(*c);
  SyncOwn(*c);
}

void WebAudioDevice::SetClipLoop(const AudioSource& channel, bool loop) {
  Channel* c = Find(channel);
  if (!c) return;
  c->own.loop = loop;
  if (c->own.voice) graph_->SetLoop(c->own.voice, loop, c->own.length);
  SyncOwn(*c);
}

void WebAudioDevice::PlayOneShot(const AudioSource& channel, const AudioClip& clip,
                                 float volumeScale, float channelVolume) {
  Channel& c = ChannelOf(channel);
  graph_->SetVolume(c.id, channelVolume);
  if (clip.file.empty()) return;
  const double now = GameTimeOf(channel);
  // Those over by the engine's clock make room, so a channel of short sounds keeps a short list.
  std::erase_if(c.oneShots, [now](const OneShot& s) {
    return !(s.whole && !s.voice) && TimeHasPassed(now, s.startedAt, s.length);
  });
  graph_->Prepare(clip.file);
  OneShot shot{clip.file, clip.length, volumeScale, now, 0, AskedByStartingGesture()};
  if (StartOneShot(c, shot)) c.oneShots.push_back(std::move(shot));
}

void WebAudioDevice::SetChannelVolume(const AudioSource& channel, float volume) {
  if (Channel* c = Find(channel)) graph_->SetVolume(c->id, volume);
}

void WebAudioDevice::StopChannel(const AudioSource& channel) {
  Channel* c = Find(channel);
  if (!c) return;
  StopOwn(*c);
  c->own = {};
  for (const OneShot& shot : c->oneShots)
    if (shot.voice) graph_->Stop(shot.voice);
  c->oneShots.clear();
}

void WebAudioDevice::CloseChannel(const AudioSource& channel) {
  Channel* c = Find(channel);
  if (!c) return;
  StopChannel(channel);
  graph_->Close(c->id);
  channels_.erase(&channel);
}

void WebAudioDevice::SetSuspended(bool suspended) {
  if (suspended == background_) return;
  background_ = suspended;
  graph_->Suspend(suspended);
  // A page hidden before its context ever ran: the touch's sounds belong to the past now too.
  if (suspended) {
    startingGesture_ = 0;
    for (auto& entry : channels_)
      for (OneShot& shot : entry.second.oneShots) shot.whole = false;
  }
  // What waited for the page to come back starts when the context runs again (the graph
  // says so); what played holds in the suspended context and goes on from there.
}

void WebAudioDevice::OnGraphChanged() {
  reportedNow_.clear();
  // The next time the context stops and starts again, another gesture starts it.
  if (graph_->Running()) startingGesture_ = 0;
  for (auto& entry : channels_) {
    Channel& c = entry.second;
    SyncOwn(c);
    std::erase_if(c.oneShots,
                  [this, &c](OneShot& shot) { return !shot.voice && !StartOneShot(c, shot); });
  }
}

int WebAudioDevice::Waiting() const {
  int count = 0;
  for (const auto& [source, c] : channels_) {
    if (!c.own.file.empty() && !c.own.voice && c.source->isPlaying()) ++count;
    const double now = GameTimeOf(*c.source);
    for (const OneShot& shot : c.oneShots)
      if (!shot.voice && (shot.whole || now - shot.startedAt <= kLateOneShot + kTimeEpsilon))
        ++count;
  }
  return count;
}

}  // namespace eng
