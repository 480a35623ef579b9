#include "Engine/Backends/Sdl/MixerAudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Backends/Sdl/StderrCapture.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Resources/DamagedFile.h"

namespace eng {

namespace {

constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr int kFirstChannels = 32;
constexpr int kMostChannels = 512;

bool g_open = false;
// SDL's id of the mixer's output, so that a start and the reading of the mixed count happen
// between two buffers; 0 when it could not be found (the count may then be one buffer early).
SDL_AudioDeviceID g_output = 0;

// While held, the mixer does not run: what is started shares one buffer boundary.
class OutputLock {
 public:
  OutputLock() {
    if (g_output) SDL_LockAudioDevice(g_output);
  }
  ~OutputLock() {
    if (g_output) SDL_UnlockAudioDevice(g_output);
  }
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;
};

// The mixer does not say which SDL device it opened: the one that plays right after opening
// it is that one (device ids 1 and up; 1 is SDL's legacy device).
SDL_AudioDeviceID FindOutput() {
  for (SDL_AudioDeviceID id = 1; id < 64; ++id)
    if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return id;
  return 0;
}

// On the mixer's own thread, from its first callback: real-time round-robin scheduling where
// the system grants it, else the highest nice level it grants, so that a busy machine never
// makes a buffer late. SDL asks for this itself, but its request did not take effect here
// (the thread stayed at nice 0 while the system granted both). Best effort: where the system
// refuses, the mixer runs as it did.
void RaiseCallbackPriority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR);
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) return;
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  for (int nice = -20; nice < 0; nice += 5)
    if (setpriority(PRIO_PROCESS, tid, nice) == 0) return;
}

int MixVolume(float volume) {
  const float v = std::clamp(volume, 0.0f, 1.0f);
  return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

}  // namespace

std::unique_ptr<MixerAudioDevice> MixerAudioDevice::Open(std::string* error) {
  return Open(Setup{}, error);
}

std::unique_ptr<MixerAudioDevice> MixerAudioDevice::Open(const Setup& setup, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (g_open) return fail("the sound device is already open");
  StderrCapture driverNoise;
  // The library's own error is often empty when a driver failed; the driver's last line
  // then says why.
  const auto reason = [&driverNoise](const char* stage, const char* said) {
    std::string why = std::string(stage) + ": " + said;
    const std::string line = driverNoise.LastLine();
    if (!line.empty()) why += (*said ? " (" : "(") + line + ")";
    return why;
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return fail(reason("SDL audio did not start", SDL_GetError()));
  // No changes allowed: SDL converts for the hardware, and every sound, clip or track, is
  // decoded to this one format.
  if (setup.bufferFrames < 1 ||
      Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, setup.bufferFrames, nullptr, 0) != 0) {
    std::string why = reason("the mixer did not open", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return fail(why);
  }
  g_open = true;
  g_output = FindOutput();
  std::unique_ptr<MixerAudioDevice> device(new MixerAudioDevice());
  Mix_AllocateChannels(kFirstChannels);
  device->serials_.assign(kFirstChannels, 0);
  if (setup.stepped) {
    if (!g_output) return fail("the mixer's output could not be found to step it");
    device->steps_ = std::make_unique<Steps>();
  }
  Mix_SetPostMix(&MixerAudioDevice::CountMixed, device.get());
  // Whatever the mixer mixed before this was silence, and is not counted.
  if (setup.stepped) SDL_PauseAudioDevice(g_output, 1);
  device->decoder_ = std::make_unique<ClipDecoder>(DecodeSoundFile);
  return device;
}

MixerAudioDevice::~MixerAudioDevice() {
  // Decoding converts to the open mixer's format: it ends first.
  decoder_.reset();
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltChannel(-1);
  for (auto& [owner, channel] : channels_)
    if (channel.own.derived) Mix_FreeChunk(channel.own.derived);
  for (auto& [file, clip] : clips_)
    if (clip.chunk) Mix_FreeChunk(clip.chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_open = false;
  g_output = 0;
}

// On the mixer's thread, with SDL's lock of the output held.
void MixerAudioDevice::CountMixed(void* self, uint8_t* stream, int bytes) {
  auto* device = static_cast<MixerAudioDevice*>(self);
  if (!device->raised_.exchange(true)) RaiseCallbackPriority();
  Steps* steps = device->steps_.get();
  if (!steps) {
    device->mixed_ += bytes / kFrameBytes;
    return;
  }
  std::lock_guard lock(steps->mutex);
  // Buffers nobody asked for (before the first request) hold nothing that played.
  if (device->mixed_ >= steps->target) return;
  const auto* samples = reinterpret_cast<const int16_t*>(stream);
  steps->samples.insert(steps->samples.end(), samples, samples + bytes / sizeof(int16_t));
  device->mixed_ += bytes / kFrameBytes;
  if (device->mixed_ < steps->target) return;
  // SDL's lock is this thread's already: pausing here stops the mixer before its next buffer.
  SDL_PauseAudioDevice(g_output, 1);
  steps->reached.notify_all();
}

void MixerAudioDevice::MixTo(int64_t frame) {
  if (!steps_) return;
  {
    std::lock_guard lock(steps_->mutex);
    if (frame <= steps_->target) return;
    steps_->target = frame;
  }
  SDL_PauseAudioDevice(g_output, 0);
}

bool MixerAudioDevice::TakeMixed(std::vector<int16_t>& out) {
  if (!steps_) return false;
  std::unique_lock lock(steps_->mutex);
  const bool reached = steps_->reached.wait_for(lock, std::chrono::seconds(20), [this] {
    return mixed_.load() >= steps_->target;
  });
  out.insert(out.end(), steps_->samples.begin(), steps_->samples.end());
  steps_->samples.clear();
  return reached;
}

void MixerAudioDevice::PrepareClip(const AudioClip& clip) {
  // A clip made in code has no file and nothing to decode.
  if (clip.file.empty() || clips_.contains(clip.file) || !decoder_) return;
  clips_.emplace(clip.file, Decoded{});
  decoder_->Request(clip.file);
}

Mix_Chunk* MixerAudioDevice::ClipChunk(const std::string& file, const AudioSource& channel,
                                       bool* later) {
  *later = false;
  if (file.empty() || !decoder_) return nullptr;
  StartDecoded();
  auto it = clips_.find(file);
  if (it == clips_.end()) it = clips_.emplace(file, Decoded{}).first;
  if (!it->second.done) {
    if (!playsWait_) {
      decoder_->Request(file, true);
      *later = true;
      return nullptr;
    }
    ++decodeWaits_;
    decoder_->WaitFor(file);
    StartDecoded();
  }
  return Usable(it->second, file, channel);
}

Mix_Chunk* MixerAudioDevice::Usable(Decoded& decoded, const std::string& file,
                                    const AudioSource& channel) {
  if (!decoded.chunk && !decoded.reported) {
    decoded.reported = true;
    WarnDamagedFile("sound not played", file, KindOfFile(file, "sound"), decoded.error, &channel);
  }
  return decoded.chunk;
}

MixerAudioDevice::Channel& MixerAudioDevice::ChannelOf(const AudioSource& channel) {
  Channel& c = channels_[&channel];
  c.source = &channel;
  return c;
}

void MixerAudioDevice::StartDecoded() {
  if (!decoder_) return;
  std::vector<ClipDecoder::Done> finished = decoder_->TakeFinished();
  if (finished.empty()) return;
  for (ClipDecoder::Done& done : finished) {
    Decoded& decoded = clips_[done.file];
    decoded.done = true;
    decoded.chunk = done.chunk;
    decoded.error = std::move(done.error);
  }
  for (auto& [owner, c] : channels_)
    if (c.ownWaits || !c.waitingShots.empty()) StartWaiting(c);
}

// What waited for a decode that is done now. A failure is reported as at a play.
void MixerAudioDevice::StartWaiting(Channel& c) {
  if (!c.source) return;
  const AudioSource& source = *c.source;
  const auto done = [this](const std::string& file) -> Decoded* {
    auto it = clips_.find(file);
    return it != clips_.end() && it->second.done ? &it->second : nullptr;
  };
  if (Decoded* decoded = c.ownWaits ? done(c.own.file) : nullptr) {
    c.ownWaits = false;
    c.own.clip = Usable(*decoded, c.own.file, source);
    // Where the engine says the clip is by now; one that ended meanwhile stays silent.
    if (c.own.clip && (source.isPlaying() || source.isPaused())) {
      ++lateStarts_;
      StartOwn(c.own, source.time(), c.volume);
    }
  }
  const double now = GameTimeOf(source);
  std::erase_if(c.waitingShots, [&](const WaitingShot& shot) {
    Decoded* decoded = done(shot.file);
    if (!decoded) return false;
    Mix_Chunk* chunk = Usable(*decoded, shot.file, source);
    // From its start, as a press wants its sound, unless the engine's clock says it is over.
    if (chunk && !TimeHasPassed(now, shot.askedAt, shot.length)) {
      ++lateStarts_;
      const Voice voice = Start(chunk, false, shot.scale * c.volume, shot.file, false);
      if (voice.channel >= 0) c.oneShots.push_back({voice, shot.scale});
    }
    return true;
  });
}

bool MixerAudioDevice::GrowChannels() {
  const int count = Mix_AllocateChannels(-1);
  if (count >= kMostChannels) return false;
  Mix_AllocateChannels(count * 2);
  serials_.resize(static_cast<size_t>(count) * 2, 0);
  return true;
}

MixerAudioDevice::Voice MixerAudioDevice::Start(Mix_Chunk* chunk, bool loop, float volume,
                                                const std::string& file, bool paused) {
  Voice voice;
  int64_t at = 0;
  {
    OutputLock lock;
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 && GrowChannels()) ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || static_cast<size_t>(ch) >= serials_.size()) {
      Log::Warning("Sound device: all " + std::to_string(serials_.size()) +
                   " mixer channels are busy, \"" + file + "\" does not play");
      return voice;
    }
    Mix_Volume(ch, MixVolume(volume));
    if (paused || background_) Mix_Pause(ch);
    serials_[ch] = nextSerial_++;
    voice = {ch, serials_[ch]};
    at = mixed_.load();
  }
  if (onStart) onStart(file, at);
  return voice;
}

bool MixerAudioDevice::Sounding(const Voice& voice) const {
  return voice.channel >= 0 && static_cast<size_t>(voice.channel) < serials_.size() &&
         serials_[voice.channel] == voice.serial && Mix_Playing(voice.channel);
}

void MixerAudioDevice::Halt(Voice& voice) {
  if (Sounding(voice)) Mix_HaltChannel(voice.channel);
  voice = {};
}

void MixerAudioDevice::HaltOwn(Playing& own) {
  Halt(own.voice);
  // Freeing a chunk also halts whatever still plays it, so this is safe in any order.
  if (own.derived) Mix_FreeChunk(own.derived);
  own.derived = nullptr;
  own.copy.clear();
}

void MixerAudioDevice::StartOwn(Playing& own, double seconds, float volume) {
  const uint8_t* data = nullptr;
  size_t bytes = 0;
  if (own.track) {
    data = reinterpret_cast<const uint8_t*>(own.track->samples.data());
    bytes = own.track->samples.size() * sizeof(int16_t);
  } else if (own.clip) {
    data = own.clip->abuf;
    bytes = own.clip->alen;
  }
  bytes -= bytes % kFrameBytes;
  if (!data || bytes == 0) return;
  const double frame = std::isfinite(seconds) ? std::max(0.0, seconds * kRate) : 0.0;
  size_t offset =
      std::min(static_cast<size_t>(std::llround(frame)), bytes / kFrameBytes) * kFrameBytes;
  if (offset == bytes) {
    // At the very end: a looping clip goes on from the start, any other has nothing left.
    if (!own.loop) return;
    offset = 0;
  }
  Mix_Chunk* chunk = own.clip;
  uint8_t* from = const_cast<uint8_t*>(data);
  if (own.loop && offset > 0) {
    // Turned around, so that looping the copy wraps to the clip's start.
    own.copy.assign(data + offset, data + bytes);
    own.copy.insert(own.copy.end(), data, data + offset);
    own.derived = Mix_QuickLoad_RAW(own.copy.data(), static_cast<Uint32>(bytes));
    chunk = own.derived;
  } else if (offset > 0 || own.track) {
    // A view into the decoded samples; they outlive it.
    own.derived = Mix_QuickLoad_RAW(from + offset, static_cast<Uint32>(bytes - offset));
    chunk = own.derived;
  }
  if (!chunk) return;
  own.voice = Start(chunk, own.loop, volume, own.file, own.paused);
}

void MixerAudioDevice::PlayClip(const AudioSource& channel, const AudioClip& clip, float volume,
                                bool loop) {
  Channel& c = ChannelOf(channel);
  c.volume = volume;
  HaltOwn(c.own);
  c.own = {};
  c.ownWaits = false;
  bool later = false;
  Mix_Chunk* chunk = ClipChunk(clip.file, channel, &later);
  c.own.file = clip.file;
  c.own.loop = loop;
  if (later) c.ownWaits = true;
  if (!chunk) return;
  c.own.clip = chunk;
  StartOwn(c.own, 0, volume);
}

void MixerAudioDevice::PauseClip(const AudioSource& channel) {
  auto it = channels_.find(&channel);
  if (it == channels_.end()) return;
  Playing& own = it->second.own;
  own.paused = true;
  if (Sounding(own.voice)) Mix_Pause(own.voice.channel);
}

void MixerAudioDevice::ResumeClip(const AudioSource& channel) {
  auto it = channels_.find(&channel);
  if (it == channels_.end()) return;
  Playing& own = it->second.own;
  own.paused = false;
  if (Sounding(own.voice) && !background_) Mix_Resume(own.voice.channel);
}

void MixerAudioDevice::StopClip(const AudioSource& channel) {
  auto it = channels_.find(&channel);
  if (it == channels_.end()) return;
  HaltOwn(it->second.own);
  it->second.own = {};
  it->second.ownWaits = false;
}

void MixerAudioDevice::SeekClip(const AudioSource& channel, double seconds) {
  auto it = channels_.find(&channel);
  if (it == channels_.end() || !it->second.own.clip) return;
  Channel& c = it->second;
  HaltOwn(c.own);
  StartOwn(c.own, seconds, c.volume);
}

void MixerAudioDevice::SetClipLoop(const AudioSource& channel, bool loop) {
  auto it = channels_.find(&channel);
  if (it == channels_.end()) return;
  Channel& c = it->second;
  if (c.own.loop == loop) return;
  c.own.loop = loop;
  // The mixer fixes the loop at the start: start again where the engine says the clip is.
  if (c.own.clip && Sounding(c.own.voice)) {
    HaltOwn(c.own);
    StartOwn(c.own, channel.time(), c.volume);
  }
}

void MixerAudioDevice::PlayOneShot(const AudioSource& channel, const AudioClip& clip,
                                   float volumeScale, float channelVolume) {
  Channel& c = ChannelOf(channel);
  c.volume = channelVolume;
  std::erase_if(c.oneShots, [this](const OneShot& s) { return !Sounding(s.voice); });
  bool later = false;
  Mix_Chunk* chunk = ClipChunk(clip.file, channel, &later);
  if (later)
    c.waitingShots.push_back({clip.file, volumeScale, GameTimeOf(channel), clip.length});
  if (!chunk) return;
  const Voice voice = Start(chunk, false, volumeScale * channelVolume, clip.file, false);
  if (voice.channel >= 0) c.oneShots.push_back({voice, volumeScale});
}

void MixerAudioDevice::SetChannelVolume(const AudioSource& channel, float volume) {
  auto it = channels_.find(&channel);
  if (it == channels_.end()) return;
  Channel& c = it->second;
  c.volume = volume;
  if (Sounding(c.own.voice)) Mix_Volume(c.own.voice.channel, MixVolume(volume));
  for (const OneShot& s : c.oneShots)
    if (Sounding(s.voice)) Mix_Volume(s.voice.channel, MixVolume(s.scale * volume));
}

void MixerAudioDevice::StopChannel(const AudioSource& channel) {
  auto it = channels_.find(&channel);
  if (it == channels_.end()) return;
  Channel& c = it->second;
  HaltOwn(c.own);
  c.own = {};
  c.ownWaits = false;
  for (OneShot& s : c.oneShots) Halt(s.voice);
  c.oneShots.clear();
  c.waitingShots.clear();
}

void MixerAudioDevice::CloseChannel(const AudioSource& channel) {
  StopChannel(channel);
  channels_.erase(&channel);
}

void MixerAudioDevice::PlayTrack(const void* owner, std::shared_ptr<const PcmTrack> track,
                                 double fromSeconds) {
  if (!track) return;
  Channel& c = channels_[owner];
  HaltOwn(c.own);
  c.own = {};
  c.own.track = std::move(track);
  StartOwn(c.own, fromSeconds, 1);
}

void MixerAudioDevice::StopTrack(const void* owner) {
  auto it = channels_.find(owner);
  if (it == channels_.end()) return;
  // The chunk goes before the samples it points into.
  HaltOwn(it->second.own);
  channels_.erase(it);
}

void MixerAudioDevice::SetSuspended(bool suspended) {
  if (suspended == background_) return;
  background_ = suspended;
  if (suspended) {
    Mix_Pause(-1);
    return;
  }
  std::set<int> heldByEngine;
  for (const auto& [owner, c] : channels_)
    if (c.own.paused && Sounding(c.own.voice)) heldByEngine.insert(c.own.voice.channel);
  const int count = Mix_AllocateChannels(-1);
  for (int ch = 0; ch < count; ++ch)
    if (!heldByEngine.contains(ch)) Mix_Resume(ch);
}

}  // namespace eng
