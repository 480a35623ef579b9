#include "Engine/Backends/Web/BrowserAudioGraph.h"

#include <emscripten.h>

namespace {

// clang-format off
// The page's reason for having no sound ('' when it has sound).
EM_JS(int, riseeye_audio_open, (char* why, int size), {
  var audio = window.riseeyeAudio;
  var error = !audio ? "the page has no audio script" : audio.ok ? "" : audio.error;
  stringToUTF8(error, why, size);
  if (error) return 0;
  audio.attach();
  return 1;
});
EM_JS(void, riseeye_audio_prepare, (const char* file), {
  window.riseeyeAudio.prepare(UTF8ToString(file));
});
EM_JS(int, riseeye_audio_clip_state, (const char* file), {
  return window.riseeyeAudio.clipState(UTF8ToString(file));
});
EM_JS(void, riseeye_audio_clip_error, (const char* file, char* out, int size), {
  stringToUTF8(window.riseeyeAudio.clipError(UTF8ToString(file)), out, size);
});
EM_JS(int, riseeye_audio_running, (), { return window.riseeyeAudio.running() ? 1 : 0; });
EM_JS(int, riseeye_audio_unlocking_gesture, (), { return window.riseeyeAudio.unlockingGesture(); });
EM_JS(int, riseeye_audio_start, (int channel, const char* file, double offset, double length,
                                 int loop, double scale), {
  return window.riseeyeAudio.start(channel, UTF8ToString(file), offset, length, loop !== 0, scale);
});
EM_JS(int, riseeye_audio_sounding, (int voice), {
  return window.riseeyeAudio.sounding(voice) ? 1 : 0;
});
EM_JS(void, riseeye_audio_stop, (int voice), { window.riseeyeAudio.stop(voice); });
EM_JS(void, riseeye_audio_set_loop, (int voice, int loop, double length), {
  window.riseeyeAudio.setLoop(voice, loop !== 0, length);
});
EM_JS(void, riseeye_audio_set_volume, (int channel, double volume), {
  window.riseeyeAudio.setVolume(channel, volume);
});
EM_JS(void, riseeye_audio_close, (int channel), { window.riseeyeAudio.close(channel); });
EM_JS(void, riseeye_audio_suspend, (int on), { window.riseeyeAudio.suspend(on !== 0); });
// clang-format on

class BrowserAudioGraph : public eng::WebAudioGraph {
 public:
  void Prepare(const std::string& file) override { riseeye_audio_prepare(file.c_str()); }
  Clip ClipState(const std::string& file) override {
    switch (riseeye_audio_clip_state(file.c_str())) {
      case 1: return Clip::Ready;
      case 2: return Clip::Failed;
      case 3: return Clip::Unreachable;
      default: return Clip::Loading;
    }
  }
  std::string ClipError(const std::string& file) override {
    char text[512] = {};
    riseeye_audio_clip_error(file.c_str(), text, sizeof text);
    return text;
  }
  bool Running() override { return riseeye_audio_running() != 0; }
  int UnlockingGesture() override { return riseeye_audio_unlocking_gesture(); }
  int Start(int channel, const std::string& file, double offset, double length, bool loop,
            float scale) override {
    return riseeye_audio_start(channel, file.c_str(), offset, length, loop ? 1 : 0, scale);
  }
  bool Sounding(int voice) override { return riseeye_audio_sounding(voice) != 0; }
  void Stop(int voice) override { riseeye_audio_stop(voice); }
  void SetLoop(int voice, bool loop, double length) override {
    riseeye_audio_set_loop(voice, loop ? 1 : 0, length);
  }
  void SetVolume(int channel, float volume) override { riseeye_audio_set_volume(channel, volume); }
  void Close(int channel) override { riseeye_audio_close(channel); }
  void Suspend(bool suspended) override { riseeye_audio_suspend(suspended ? 1 : 0); }
};

// The one device the page's notices go to.
eng::WebAudioDevice* g_device = nullptr;

class PageAudioDevice : public eng::WebAudioDevice {
 public:
  PageAudioDevice() : WebAudioDevice(std::make_unique<BrowserAudioGraph>()) { g_device = this; }
  ~PageAudioDevice() override {
    if (g_device == this) g_device = nullptr;
  }
  PageAudioDevice(const PageAudioDevice&) = delete;
  PageAudioDevice& operator=(const PageAudioDevice&) = delete;
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void riseeye_web_audio_changed() {
  if (g_device) g_device->OnGraphChanged();
}

// For the page's tests: sounds that wait for their clip or for the context.
extern "C" EMSCRIPTEN_KEEPALIVE int riseeye_web_audio_waiting() {
  return g_device ? g_device->Waiting() : 0;
}

namespace eng {

std::unique_ptr<WebAudioDevice> OpenBrowserAudio(std::string* error) {
  char why[256] = {};
  if (!riseeye_audio_open(why, sizeof why)) {
    if (error) *error = why;
    return nullptr;
  }
  return std::make_unique<PageAudioDevice>();
}

}  // namespace eng
