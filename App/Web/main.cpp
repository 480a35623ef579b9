// riseeye in a page: the same session as the desktop app, on the browser platform. The page
// (index.html) loads the packaged scene, resources and fonts into the virtual file system
// and calls main; main reads the saved settings from the browser's storage, starts the
// session and runs it from the browser's animation-frame callback.
//
// With the page's script option (index.html?script=FILE) the page hands the script to main
// (--script PATH): it plays frame by frame at the fixed step, its trace goes to the console
// one JSON line at a time, and the saved settings are left alone (a scripted run keeps its
// data folder in memory, so it starts as a fresh install does, like the headless app). The
// page's trace-material and trace-watch options (each may be given more than once) add what
// the desktop app's options of those names add to the trace.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "Engine/Backends/Web/WebPlatform.h"
#include "Engine/Backends/Web/WebStorage.h"
#include "Engine/Core/JsonText.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"
#include "Engine/Drawing/Snapshot.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/EngineTypes.h"
#include "Engine/Session/SessionRun.h"
#include "Engine/Session/TraceWriter.h"

namespace {

constexpr const char* kDataFolder = "/data";
constexpr const char* kScriptDataFolder = "/tmp/riseeye-script-data";

// clang-format off
EM_JS(void, riseeye_page_event, (const char* what, const char* detail), {
  if (Module.riseeyePageEvent) Module.riseeyePageEvent(UTF8ToString(what), UTF8ToString(detail));
});
// clang-format on

// Log lines on the console, unless the trace already carries them there.
class ConsoleLog : public eng::LogSink {
 public:
  void OnLog(eng::LogLevel level, std::string_view message, const eng::GameObject*) override {
    const std::string line =
        "riseeye: [" + std::string(eng::LogLevelName(level)) + "] " + std::string(message);
    const int flags = level == eng::LogLevel::Error     ? EM_LOG_ERROR
                      : level == eng::LogLevel::Warning ? EM_LOG_WARN
                                                        : 0;
    emscripten_log(EM_LOG_CONSOLE | flags, "%s", line.c_str());
  }
};

struct Page {
  std::unique_ptr<eng::WebPlatform> platform;
  eng::AppSession session;
  std::unique_ptr<eng::SessionRun> run;
  std::unique_ptr<eng::TraceWriter> trace;
  ConsoleLog console;
  std::ifstream scriptFile;
  std::string scriptPath;
  eng::SessionOptions options;
  bool firstFrameReported = false;
  std::string snapshot;
};

Page* g_page = nullptr;

void Fail(const std::string& why) {
  std::cerr << "riseeye: " << why << '\n';
  riseeye_page_event("failed", why.c_str());
}

void Finish() {
  Page& page = *g_page;
  page.run->End();
  page.session.Shutdown();
  std::cout.flush();
  if (!page.run->failure().empty())
    Fail(page.run->failure());
  else
    riseeye_page_event("done", "");
}

EM_BOOL Frame(double, void*) {
  Page& page = *g_page;
  if (!page.run->Frame()) {
    Finish();
    return EM_FALSE;
  }
  if (!page.firstFrameReported && page.platform->framesDrawn() > 0) {
    page.firstFrameReported = true;
    riseeye_page_event("first-frame", "");
  }
  return EM_TRUE;
}

void StartSession(bool storageOk) {
  Page& page = *g_page;
  std::string error;
  if (!page.session.Start(page.options, *page.platform, &error)) {
    Fail(error);
    return;
  }
  page.platform->Attach(&page.session);
  page.run = std::make_unique<eng::SessionRun>(page.session);
  if (!page.scriptPath.empty()) page.run->Play(page.scriptFile, page.scriptPath);
  riseeye_page_event("started", storageOk ? "" : "settings are not kept in this browser");
  emscripten_request_animation_frame_loop(Frame, nullptr);
}

}  // namespace

// For the page's tests and tools: the draw list of the frame as it stands, as the snapshot
// JSON; frames drawn; WebGL contexts restored.
extern "C" EMSCRIPTEN_KEEPALIVE const char* riseeye_web_snapshot() {
  if (!g_page || !g_page->session.scene()) return "";
  g_page->snapshot = eng::JsonText(eng::SnapshotJson(g_page->session.BuildDrawListNow()));
  return g_page->snapshot.c_str();
}
extern "C" EMSCRIPTEN_KEEPALIVE int riseeye_web_frames() {
  return g_page && g_page->platform ? static_cast<int>(g_page->platform->framesDrawn()) : 0;
}
extern "C" EMSCRIPTEN_KEEPALIVE int riseeye_web_restores() {
  return g_page && g_page->platform ? g_page->platform->contextRestores() : 0;
}

int main(int argc, char** argv) {
  eng::RegisterEngineTypes();
  static Page page;
  g_page = &page;
  eng::TraceOptions traceOptions;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--script") == 0) page.scriptPath = argv[i + 1];
    if (std::strcmp(argv[i], "--trace-material") == 0) traceOptions.materials.push_back(argv[i + 1]);
    if (std::strcmp(argv[i], "--trace-watch") == 0) traceOptions.watches.push_back(argv[i + 1]);
  }
  eng::Trace::SetOptions(std::move(traceOptions));
  page.options.scene = "/app/Assets/Scenes/Main.scene.json";
  page.options.resources = "/app/Resources";
  page.options.dataDir = page.scriptPath.empty() ? kDataFolder : kScriptDataFolder;
  page.options.SetPlayedByAPerson(page.scriptPath.empty());
  page.platform = std::make_unique<eng::WebPlatform>(
      std::vector<std::string>{"/app/fonts/DejaVuSans.ttf", "/app/fonts/wqy-microhei.ttf"});
  page.platform->videoDevice().SetWaitsForPictures(page.scriptPath.empty());

  if (!page.scriptPath.empty()) {
    page.scriptFile.open(page.scriptPath, std::ios::binary);
    if (!page.scriptFile) {
      Fail("cannot read the script " + page.scriptPath);
      return 0;
    }
    page.trace = std::make_unique<eng::TraceWriter>(std::cout, eng::TraceFormat::Jsonl);
  } else {
    eng::Log::AddSink(&page.console);
  }

  std::string error;
  if (!page.platform->Open(&error)) {
    Fail(error);
    return 0;
  }
  if (page.scriptPath.empty())
    eng::MountPersistentFolder(kDataFolder, StartSession);
  else
    StartSession(true);
  return 0;
}
