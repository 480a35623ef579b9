#include "Engine/Backends/Sdl/SessionClips.h"

#include <ctime>
#include <system_error>

#include "Engine/Core/Log.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Storage/DataFolder.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// "clip-20270102-141503", with "-2", "-3" … when one of that second is there already.
fs::path FreeName(const fs::path& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "clip-%Y%m%d-%H%M%S", &local);
  fs::path name = folder / stamp;
  std::error_code ec;
  for (int n = 2; fs::exists(name.string() + ".txt", ec) || fs::exists(name, ec); ++n)
    name = folder / (std::string(stamp) + "-" + std::to_string(n));
  return name;
}

// The data folder's own files (the store, the background picture), not its folders.
bool CopyDataFolder(const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    *error = "cannot make " + DisplayPath(to) + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(DataFolder(), ec)) {
    if (!entry.is_regular_file(ec)) continue;
    fs::copy_file(entry.path(), to / entry.path().filename(), ec);
    if (ec) {
      *error = "cannot copy " + DisplayPath(entry.path()) + ": " + ec.message();
      return false;
    }
  }
  if (ec) *error = "cannot read " + DisplayPath(DataFolder()) + ": " + ec.message();
  return !ec;
}

}  // namespace

SessionClips::SessionClips() = default;
SessionClips::~SessionClips() = default;

ClipState SessionClips::state() const {
  if (recorder_ || startAsked_) return ClipState::Recording;
  return available_ ? ClipState::Idle : ClipState::Unavailable;
}

double SessionClips::seconds() const { return recorder_ ? now_ - startedAt_ : 0; }

void SessionClips::RequestStart(double limitSeconds) {
  if (state() != ClipState::Idle) return;
  startAsked_ = true;
  stopAsked_ = false;
  limit_ = limitSeconds;
}

void SessionClips::RequestStop() {
  if (state() == ClipState::Recording) stopAsked_ = true;
}

void SessionClips::Pump(AppSession& session, double now) {
  now_ = now;
  available_ = !session.script() && (!session.recorder() || session.recorder() == recorder_.get());
  if (startAsked_) {
    startAsked_ = false;
    std::string error;
    if (!Begin(session, now, &error)) Log::Warning("the clip could not be recorded: " + error);
  }
  if (!recorder_) return;
  if (stopAsked_ || (limit_ > 0 && now - startedAt_ >= limit_)) End(session);
}

bool SessionClips::Begin(AppSession& session, double now, std::string* error) {
  const fs::path folder = DataFolder() / "clips";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    *error = "cannot make " + DisplayPath(folder) + ": " + ec.message();
    return false;
  }
  // The store is saved as the scene goes, before the copy is taken.
  if (!session.Restart(error)) return false;
  const fs::path name = FreeName(folder);
  if (!CopyDataFolder(name, error)) {
    fs::remove_all(name, ec);
    return false;
  }
  session_ = name.string() + ".txt";
  file_ = std::make_unique<OutputFile>();
  if (!file_->Open(session_, error)) {
    file_.reset();
    fs::remove_all(name, ec);
    return false;
  }
  const ScreenInfo screen = session.screen();
  recorder_ = std::make_unique<InputRecorder>(file_->stream(), screen.width, screen.height,
                                              session.options().fps);
  session.AttachRecorder(recorder_.get());
  // The frame about to run is the recording's first (the session began this frame's
  // recording before the recorder was there).
  recorder_->BeginFrame();
  startedAt_ = now;
  stopAsked_ = false;
  return true;
}

void SessionClips::End(AppSession& session) {
  session.AttachRecorder(nullptr);
  recorder_->Finish();
  recorder_.reset();
  stopAsked_ = false;
  std::string error;
  const fs::path data = fs::path(session_).replace_extension();
  if (!file_->Commit(&error)) {
    Log::Warning("the clip could not be written: " + error);
    std::error_code ec;
    fs::remove_all(data, ec);
  } else {
    lastSession_ = session_;
    Log::Info("the clip is kept as a session: " + DisplayPath(session_) +
              " (its first line says how to play it; the settings it started from are in " +
              DisplayPath(data) + ")");
  }
  file_.reset();
}

}  // namespace eng
