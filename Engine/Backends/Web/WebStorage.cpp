#include "Engine/Backends/Web/WebStorage.h"

#include <emscripten.h>

namespace {

void (*g_ready)(bool) = nullptr;

// A browser whose storage never answers the first read (seen with WebKit: a page served by its
// offline copy) would hold the toy at its loading bar for good: after a while it starts from
// the defaults instead, and a late answer is ignored, so that nothing of that session is
// written over the settings the browser keeps.
// clang-format off
EM_JS(void, riseeye_mount_persistent, (const char* folder), {
  var path = UTF8ToString(folder);
  var state = Module.riseeyeStorage = Module.riseeyeStorage ||
      {mounted: false, busy: false, again: false, flushes: 0, failures: 0};
  try {
    FS.mkdirTree(path);
    FS.mount(IDBFS, {}, path);
  } catch (e) {
    console.warn('riseeye: the data folder ' + path + ' cannot be kept in the browser: ' + e);
    _riseeye_web_storage_ready(0);
    return;
  }
  var answered = false;
  var waited = setTimeout(function() {
    answered = true;
    console.warn("riseeye: the saved settings could not be read: the browser's storage did not " +
                 'answer in 10 s; the toy starts from its defaults and keeps nothing this time');
    _riseeye_web_storage_ready(0);
  }, 10000);
  FS.syncfs(true, function(err) {
    if (answered) return;
    answered = true;
    clearTimeout(waited);
    if (err) console.warn('riseeye: the saved settings could not be read: ' + err);
    state.mounted = true;
    _riseeye_web_storage_ready(err ? 0 : 1);
  });
});

EM_JS(void, riseeye_flush_persistent, (), {
  var state = Module.riseeyeStorage;
  if (!state || !state.mounted) return;
  if (state.busy) {
    state.again = true;
    return;
  }
  // A write the browser refuses fails at once (a private window), or its transaction aborts
  // and the write never answers (a full quota, as emscripten's IDBFS leaves an abort unheard):
  // after 10 s it counts as refused, and the next change is written again. Either is said once:
  // the next change fails the same way, and the toy plays on with its settings in memory.
  var refused = function(why) {
    if (state.failures++ === 0 && Module.riseeyePageEvent)
      Module.riseeyePageEvent('storage', 'the browser refused to write them: ' + why);
  };
  var write = function() {
    state.busy = true;
    var answered = false;
    var waited = setTimeout(function() { end('no answer in 10 s'); }, 10000);
    var end = function(err) {
      if (answered) return;
      answered = true;
      clearTimeout(waited);
      state.busy = false;
      if (err)
        refused(err);
      else
        state.flushes++;
      if (state.again) {
        state.again = false;
        write();
      }
    };
    FS.syncfs(false, function(err) { end(err); });
  };
  write();
});
// clang-format on

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void riseeye_web_storage_ready(int ok) {
  if (auto ready = g_ready) {
    g_ready = nullptr;
    ready(ok != 0);
  }
}

namespace eng {

void MountPersistentFolder(const std::string& folder, void (*ready)(bool ok)) {
  g_ready = ready;
  riseeye_mount_persistent(folder.c_str());
}

void FlushPersistentFolders() { riseeye_flush_persistent(); }

}  // namespace eng
