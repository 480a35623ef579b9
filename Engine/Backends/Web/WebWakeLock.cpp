// The browser platform's part that keeps the screen on: the page's screen wake lock, asked for
// while the app wants the screen on and the page is shown. The browser lets the lock go by
// itself whenever the page is hidden, so it is asked for again each time the page is shown
// while still wanted. A browser without the API, or one that refuses it (no permission, a
// battery saver), leaves the screen to the system's timeout: one console line says so, once.
#include <emscripten.h>

#include "Engine/Backends/Web/WebPlatform.h"

namespace {

// Module.riseeyeWakeLock: wanted (the app's wish), sentinel (the lock while held), asking (a
// request on its way), said (the one line written). No line comments in here: the macro makes
// the script one line.
// clang-format off
EM_JS(void, riseeye_keep_screen_awake, (int on), {
  var lock = Module.riseeyeWakeLock;
  if (!lock) {
    lock = Module.riseeyeWakeLock = {wanted: false, sentinel: null, asking: false, said: false};
    lock.say = function(why) {
      if (lock.said) return;
      lock.said = true;
      console.warn('riseeye: the screen may dim while the device is open: ' + why);
    };
    lock.ask = function() {
      if (!lock.wanted || lock.sentinel || lock.asking || document.visibilityState !== 'visible') return;
      if (!navigator.wakeLock || typeof navigator.wakeLock.request !== 'function') {
        lock.say('this browser cannot keep the screen on');
        return;
      }
      lock.asking = true;
      var asked;
      try { asked = navigator.wakeLock.request('screen'); } catch (e) { asked = Promise.reject(e); }
      Promise.resolve(asked).then(function(sentinel) {
        lock.asking = false;
        if (!sentinel) return;
        if (!lock.wanted) {
          Promise.resolve(sentinel.release()).catch(function() {});
          return;
        }
        lock.sentinel = sentinel;
        sentinel.addEventListener('release', function() {
          if (lock.sentinel === sentinel) lock.sentinel = null;
        });
      }, function(error) {
        lock.asking = false;
        lock.say(error && error.message ? error.message : String(error));
      });
    };
    lock.letGo = function() {
      var sentinel = lock.sentinel;
      lock.sentinel = null;
      if (sentinel) Promise.resolve(sentinel.release()).catch(function() {});
    };
    document.addEventListener('visibilitychange', function() { lock.ask(); });
  }
  lock.wanted = !!on;
  if (lock.wanted) lock.ask(); else lock.letGo();
});
// clang-format on

}  // namespace

namespace eng {

void WebPlatform::KeepScreenAwake(bool on) { riseeye_keep_screen_awake(on ? 1 : 0); }

}  // namespace eng
