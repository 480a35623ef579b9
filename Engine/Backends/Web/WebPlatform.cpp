#include "Engine/Backends/Web/WebPlatform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "Engine/Backends/Web/BrowserAudioGraph.h"
#include "Engine/Backends/Web/WebStorage.h"
#include "Engine/Core/JsonText.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/WebAddress.h"
#include "Engine/Render/OffRecord.h"
#include "Engine/Session/AppSession.h"

namespace {

// The canvas's box in CSS pixels, the safe-area insets that fall inside it and the device's
// pixel ratio: left, top, width, height, inset top, right, bottom, left, ratio. The page
// states the insets as the padding of its #safe-area element (CSS env(safe-area-inset-*)).
// clang-format off
EM_JS(void, riseeye_canvas_box, (const char* selector, double* out), {
  var canvas = document.querySelector(UTF8ToString(selector));
  var r = canvas ? canvas.getBoundingClientRect() : {left: 0, top: 0, width: 0, height: 0};
  var probe = document.getElementById('safe-area');
  var style = probe ? getComputedStyle(probe) : null;
  var inset = function(name) { return style ? (parseFloat(style[name]) || 0) : 0; };
  var vw = document.documentElement.clientWidth;
  var vh = document.documentElement.clientHeight;
  var values = [r.left, r.top, r.width, r.height,
                Math.max(0, inset('paddingTop') - r.top),
                Math.max(0, r.left + r.width - (vw - inset('paddingRight'))),
                Math.max(0, r.top + r.height - (vh - inset('paddingBottom'))),
                Math.max(0, inset('paddingLeft') - r.left),
                window.devicePixelRatio || 1];
  for (var i = 0; i < values.length; i++) HEAPF64[(out >> 3) + i] = values[i];
});

// The new tab gets no hold on this page (no opener).
EM_JS(int, riseeye_open_tab, (const char* url), {
  var opened = window.open(UTF8ToString(url), '_blank');
  if (!opened) return 0;
  opened.opener = null;
  return 1;
});

// The page hides, or is being left: pagehide has no html5 callback of its own.
EM_JS(void, riseeye_listen_pagehide, (), {
  window.addEventListener('pagehide', function() { _riseeye_web_page_hidden(1); });
  window.addEventListener('pageshow', function(e) { if (e.persisted) _riseeye_web_page_hidden(0); });
});
EM_JS(int, riseeye_prefers_reduced_motion, (), {
  return window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0;
});

// Whether the page is still fetching a picture (one only later screens draw, fetched after
// the first frame); asking moves it to the front of the page's queue.
EM_JS(int, riseeye_picture_on_its_way, (const char* file), {
  var media = window.riseeyeMedia;
  return media && media.pictureOnItsWay && media.pictureOnItsWay(UTF8ToString(file)) ? 1 : 0;
});

EM_JS(void, riseeye_vibrate, (int milliseconds), {
  try {
    if (typeof navigator.vibrate === 'function') navigator.vibrate(milliseconds);
  } catch (e) {}
});

// The page's clips (App/Web/recorder.js): states as eng::ClipState numbers them.
EM_JS(int, riseeye_clip_state, (), {
  return window.riseeyeClips ? window.riseeyeClips.state() : 0;
});
EM_JS(double, riseeye_clip_seconds, (), {
  return window.riseeyeClips ? window.riseeyeClips.seconds() : 0;
});
EM_JS(void, riseeye_clip_start, (double limitSeconds), {
  if (window.riseeyeClips) window.riseeyeClips.start(Module.canvas, limitSeconds);
});
EM_JS(void, riseeye_clip_stop, (), {
  if (window.riseeyeClips) window.riseeyeClips.stop();
});
EM_JS(void, riseeye_clip_share, (), {
  if (window.riseeyeClips) window.riseeyeClips.share();
});
EM_JS(void, riseeye_clip_frame, (), {
  if (window.riseeyeClips) window.riseeyeClips.frame(Module.canvas);
});

EM_JS(void, riseeye_mirror_update, (const char* json), {
  if (window.riseeyeMirror) window.riseeyeMirror.update(UTF8ToString(json));
});
// clang-format on

eng::WebPlatform* g_platform = nullptr;

const char* RoleName(eng::AccessibleRole role) {
  switch (role) {
    case eng::AccessibleRole::Switch: return "switch";
    case eng::AccessibleRole::Slider: return "slider";
    case eng::AccessibleRole::Button: break;
  }
  return "button";
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void* user) {
  auto* platform = static_cast<eng::WebPlatform*>(user);
  double box[9] = {};
  riseeye_canvas_box(platform->canvas().c_str(), box);
  const double now = emscripten_get_now();
  for (int i = 0; i < event->numTouches; ++i) {
    const EmscriptenTouchPoint& touch = event->touches[i];
    if (!touch.isChanged) continue;
    const float x = static_cast<float>(touch.clientX - box[0]);
    const float y = static_cast<float>(touch.clientY - box[1]);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
      platform->pointers().TouchStart(touch.identifier, x, y, now);
    else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
      platform->pointers().TouchMove(touch.identifier, x, y, now);
    else
      platform->pointers().TouchEnd(touch.identifier, x, y, now);
  }
  // Handled: no scrolling, no zoom, and no mouse events made up from the touch.
  return EM_TRUE;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void* user) {
  auto* platform = static_cast<eng::WebPlatform*>(user);
  double box[9] = {};
  riseeye_canvas_box(platform->canvas().c_str(), box);
  const float x = static_cast<float>(event->clientX - box[0]);
  const float y = static_cast<float>(event->clientY - box[1]);
  const double now = emscripten_get_now();
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
    const bool inside = x >= 0 && y >= 0 && x < box[2] && y < box[3];
    if (event->button == 0 && inside) platform->pointers().MouseDown(x, y, now);
  } else if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
    if (event->button == 0) platform->pointers().MouseUp(x, y, now);
  } else {
    platform->pointers().MouseMove(x, y, now);
  }
  return EM_FALSE;
}

// The page's key names as the desktop names them, so key bindings serve both.
std::string KeyName(const char* key) {
  const std::string name = key;
  if (name == " ") return "Space";
  if (name == "Enter") return "Return";
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
    return std::string(1, static_cast<char>(name[0] - 'a' + 'A'));
  return name;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void* user) {
  if (event->repeat) return EM_FALSE;  // a held key is one press
  static_cast<eng::WebPlatform*>(user)->OnKey(type == EMSCRIPTEN_EVENT_KEYDOWN,
                                              KeyName(event->key));
  return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* user) {
  static_cast<eng::WebPlatform*>(user)->OnHidden(event->hidden != 0);
  return EM_FALSE;
}

EM_BOOL OnContextLost(int, const void*, void* user) {
  static_cast<eng::WebPlatform*>(user)->OnContextLost();
  return EM_TRUE;  // the default would forbid the browser to restore it
}

EM_BOOL OnContextRestored(int, const void*, void* user) {
  static_cast<eng::WebPlatform*>(user)->OnContextRestored();
  return EM_TRUE;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void riseeye_web_page_hidden(int hidden) {
  if (g_platform) g_platform->OnHidden(hidden != 0);
}

// From the page's mirror of the controls: 0 down, 1 up, 2 a slider set to `value`.
extern "C" EMSCRIPTEN_KEEPALIVE void riseeye_web_control(int id, int action, float value) {
  if (g_platform) g_platform->OnControl(id, action, value);
}

namespace eng {

bool WebUrlOpener::Open(const std::string& url) {
  const std::string page(WebPageAddress(url));
  if (page.empty()) return false;
  // False when the browser's popup blocker kept the tab closed.
  return riseeye_open_tab(page.c_str()) != 0;
}

WebPlatform::WebPlatform(std::vector<std::string> fontFiles, std::string canvas)
    : fontFiles_(std::move(fontFiles)), canvas_(std::move(canvas)) {
  device_.platform = this;
}

WebPlatform::~WebPlatform() {
  if (g_platform == this) g_platform = nullptr;
  if (listening_) emscripten_html5_remove_all_event_listeners();
  renderer_.reset();
  if (context_) emscripten_webgl_destroy_context(context_);
}

bool WebPlatform::MakeContext(std::string* error) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  // The page made this canvas's context already, with these attributes (App/Web/early.js).
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_FALSE;
  attributes.stencil = EM_TRUE;  // masks
  attributes.antialias = EM_FALSE;
  attributes.majorVersion = 1;
  attributes.minorVersion = 0;
  // The renderer draws with WebGL 1 alone; turning every extension on asks the browser's GPU
  // side for each in turn, and each answer holds up the page's start.
  attributes.enableExtensionsByDefault = EM_FALSE;
  context_ = emscripten_webgl_create_context(canvas_.c_str(), &attributes);
  if (context_ <= 0 ||
      emscripten_webgl_make_context_current(context_) != EMSCRIPTEN_RESULT_SUCCESS) {
    context_ = 0;
    if (error) *error = "this browser gives the page no WebGL";
    return false;
  }
  renderer_ = std::make_unique<GlRenderer>(fontFiles_);
  renderer_->SetPictureOnItsWay(
      [](const std::string& file) { return riseeye_picture_on_its_way(file.c_str()) != 0; });
  return true;
}

bool WebPlatform::Open(std::string* error) {
  UpdateScreen();
  if (!MakeContext(error)) return false;
  std::string why;
  audio_ = OpenBrowserAudio(&why);
  if (!audio_) Log::Warning("No sound: " + why + "; the page runs silent");
  g_platform = this;
  listening_ = true;
  const char* canvas = canvas_.c_str();
  emscripten_set_touchstart_callback(canvas, this, EM_FALSE, OnTouch);
  emscripten_set_touchmove_callback(canvas, this, EM_FALSE, OnTouch);
  emscripten_set_touchend_callback(canvas, this, EM_FALSE, OnTouch);
  emscripten_set_touchcancel_callback(canvas, this, EM_FALSE, OnTouch);
  // Moves and ups anywhere on the page, so a press that leaves the canvas still ends.
  emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, ::OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, ::OnKey);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibility);
  emscripten_set_webglcontextlost_callback(canvas, this, EM_FALSE, ::OnContextLost);
  emscripten_set_webglcontextrestored_callback(canvas, this, EM_FALSE, ::OnContextRestored);
  riseeye_listen_pagehide();
  return true;
}

void WebPlatform::UpdateScreen() {
  double box[9] = {};
  riseeye_canvas_box(canvas_.c_str(), box);
  const double ratio = box[8] > 0 ? box[8] : 1;
  const int width = static_cast<int>(std::lround(box[2] * ratio));
  const int height = static_cast<int>(std::lround(box[3] * ratio));
  if (width <= 0 || height <= 0) return;  // not laid out yet: keep the last size
  int canvasWidth = 0, canvasHeight = 0;
  emscripten_get_canvas_element_size(canvas_.c_str(), &canvasWidth, &canvasHeight);
  if (canvasWidth != width || canvasHeight != height)
    emscripten_set_canvas_element_size(canvas_.c_str(), width, height);
  screen_.width = width;
  screen_.height = height;
  const auto pixels = [ratio](double css) { return static_cast<float>(css * ratio); };
  screen_.safeArea = {pixels(box[4]), pixels(box[5]), pixels(box[6]), pixels(box[7])};
  cssScale_ = static_cast<float>(box[2] > 0 ? width / box[2] : ratio);
  pointers_.SetScale(cssScale_);
}

double WebPlatform::FrameDelta() { return clock_.Tick(emscripten_get_now() / 1000.0); }

void WebPlatform::OnKey(bool down, const std::string& key) {
  PlatformEvent event;
  event.kind = down ? PlatformEvent::KeyDown : PlatformEvent::KeyUp;
  event.key = key;
  keys_.push_back(std::move(event));
}

void WebPlatform::OnControl(int id, int action, float value) {
  PlatformEvent event;
  if (action == 1) {
    // Only the release of a press that was taken: a control gone meanwhile still lets go.
    if (!controlHeld_) return;
    controlHeld_ = false;
    event.kind = PlatformEvent::ControlUp;
    keys_.push_back(std::move(event));
    return;
  }
  GameObject* object = mirror_.Find(id);
  if (!object) return;
  if (action == 0) {
    if (controlHeld_) return;
    controlHeld_ = true;
    event.kind = PlatformEvent::ControlDown;
  } else if (action == 2 && std::isfinite(value)) {
    event.kind = PlatformEvent::ControlSet;
    event.value = value;
  } else {
    return;
  }
  event.target = object;
  keys_.push_back(std::move(event));
}

void WebPlatform::PumpEvents(AppSession& session) {
  UpdateScreen();
  for (const PlatformEvent& event : pointers_.Take()) session.Deliver(event);
  std::vector<PlatformEvent> keys;
  keys.swap(keys_);
  for (size_t i = 0; i < keys.size(); ++i) {
    session.Deliver(keys[i]);
    // What follows a control's press waits for the next frame, so that its release never
    // lands in the frame of the press.
    if (keys[i].kind == PlatformEvent::ControlDown) {
      keys_.insert(keys_.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i) + 1, keys.end());
      break;
    }
  }
}

bool WebPlatform::ClosesWhenAsked(std::string* whyNot) const {
  if (whyNot) *whyNot = "a page stays open";
  return false;
}

void WebPlatform::OnHidden(bool hidden) {
  // At once: a hidden page gets no frames and may be ended without another word.
  if (session_) session_->SetBackground(hidden);
  if (hidden) FlushStorage();
}

void WebPlatform::FlushStorage() { FlushPersistentFolders(); }

void WebPlatform::OnContextLost() {
  contextLost_ = true;
  Log::Warning("the page's WebGL context was lost; drawing resumes when the browser restores it");
}

void WebPlatform::OnContextRestored() {
  // Every GL object of the old context is gone: a new renderer loads everything again.
  renderer_.reset();
  if (context_) emscripten_webgl_destroy_context(context_);
  context_ = 0;
  std::string error;
  if (!MakeContext(&error)) {
    Log::Error("the WebGL context could not be made again: " + error);
    return;
  }
  contextLost_ = false;
  ++restores_;
}

void WebPlatform::CanvasDevice::Render(const DrawList& list) {
  platform->UpdateMirror(list);
  if (platform->contextLost_ || !platform->renderer_) return;
  if (platform->clipState() == ClipState::Recording) {
    // The clip takes the picture before the record controls are drawn over it.
    platform->renderer_->RenderInTwoParts(
        list, [](const DrawItem& item) { return IsOffRecord(item.object); }, riseeye_clip_frame);
  } else {
    platform->renderer_->Render(list);
  }
  ++frames;
}

ClipState WebPlatform::clipState() const {
  // None while a script plays: its trace is the headless one, where no clip is ever offered.
  if (session_ && session_->script()) return ClipState::Unavailable;
  const int state = riseeye_clip_state();
  return state >= 0 && state <= static_cast<int>(ClipState::Ready) ? static_cast<ClipState>(state)
                                                                    : ClipState::Unavailable;
}

double WebPlatform::clipSeconds() const { return riseeye_clip_seconds(); }

void WebPlatform::StartClip(double limitSeconds) { riseeye_clip_start(limitSeconds); }

void WebPlatform::StopClip() { riseeye_clip_stop(); }

void WebPlatform::ShareClip() { riseeye_clip_share(); }

void WebPlatform::UpdateMirror(const DrawList& list) {
  Scene* scene = session_ ? session_->scene() : nullptr;
  if (!scene || !mirror_.Update(*scene, list)) return;
  const auto css = [this](float pixels) { return pixels / cssScale_; };
  nlohmann::json controls = nlohmann::json::array();
  for (const AccessibleControl& control : mirror_.view().controls) {
    nlohmann::json entry = {{"id", control.id},
                            {"name", control.name},
                            {"role", RoleName(control.role)},
                            {"x", css(control.rect.x)},
                            {"y", css(control.rect.y)},
                            {"width", css(control.rect.width)},
                            {"height", css(control.rect.height)}};
    if (control.role == AccessibleRole::Switch) entry["checked"] = control.checked;
    if (control.role == AccessibleRole::Slider) {
      entry["value"] = control.value;
      entry["min"] = control.minValue;
      entry["max"] = control.maxValue;
      entry["whole"] = control.wholeNumbers;
    }
    controls.push_back(std::move(entry));
  }
  const nlohmann::json view = {{"controls", std::move(controls)},
                               {"live", mirror_.view().liveText}};
  riseeye_mirror_update(JsonText(view).c_str());
}

bool WebPlatform::PrefersReducedMotion() const { return riseeye_prefers_reduced_motion() != 0; }

void WebPlatform::Vibrate(int milliseconds) { riseeye_vibrate(milliseconds); }

bool WebPlatform::WriteScreenshot(const DrawList& list, const std::filesystem::path& png,
                                  std::string* error) {
  if (contextLost_ || !renderer_) {
    if (error) *error = "the page has no WebGL context now";
    return false;
  }
  return WriteDrawnPng(*renderer_, list, png, error);
}

}  // namespace eng
