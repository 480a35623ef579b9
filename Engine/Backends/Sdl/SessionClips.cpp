/*
 * Records a person's play as a session file and has a child process turn each one into a video.
 * RequestStart and RequestStop only set flags; Pump, run once a frame, acts on them: Begin
 * restarts the scene, copies the data folder and attaches a recorder, and End detaches it, commits
 * the file and calls StartRender. Paths all derive from one name: NAME.txt is the session, the
 * folder NAME the copied settings, NAME.mp4 the video. A started render stays in renders_ until
 * CollectRenders finds it ended or EndRenders kills it, and both report through Ended.
 */
#include "Engine/Backends/Sdl/SessionClips.h"

#include <csignal>
#include <ctime>
#include <system_error>

#include "Engine/Backends/System/ChildProcess.h"
#include "Engine/Core/Log.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Storage/RegularFile.h"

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
  // Both names must be free, since the session and its folder share the stem. If
  // clip-20270102-141503.txt exists, the next try ends in -2. An error makes exists return false,
  // so a failing disk ends the loop.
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
    // The copy itself lies under the data folder, in clips/, so going into folders would copy
    // earlier clips and this one into itself.
    if (!entry.is_regular_file(ec)) continue;
    fs::copy_file(entry.path(), to / entry.path().filename(), ec);
    if (ec) {
      *error = "cannot copy " + DisplayPath(entry.path()) + ": " + ec.message();
      return false;
    }
  }
  // A folder that cannot be opened gives an end iterator, so the loop is skipped and the error is
  // reported here.
  if (ec) *error = "cannot read " + DisplayPath(DataFolder()) + ": " + ec.message();
  return !ec;
}

// What a render said last (its error), without the program's name before it.
std::string LastLine(const fs::path& output) {
  std::string bytes, error;
  // With an empty result CollectRenders words the reason from the exit status or signal instead.
  if (!ReadRegularFile(output, 64 * 1024, &bytes, &error)) return "";
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  // Without a line break find_last_of gives npos, and npos + 1 wraps to 0, so a single line is
  // taken whole.
  std::string line = bytes.substr(bytes.find_last_of("\r\n") + 1);
  const std::string own = "riseeye: ";
  if (line.rfind(own, 0) == 0) line.erase(0, own.size());
  return line;
}

}  // namespace

SessionClips::SessionClips() = default;

SessionClips::~SessionClips() { EndRenders(); }

void SessionClips::EndRenders() {
  // Renders that have already ended are reported by their own result first; only those still
  // running are killed below.
  CollectRenders(false);
  for (Render& render : renders_) {
    // The pid is still this child's, because it has not been reaped. The blocking reap comes
    // before Ended, so nothing is writing the temporary files when they are removed.
    kill(render.pid, SIGKILL);
    ChildEnd end;
    ReapChild(render.pid, true, &end);
    Ended(render, false,
          "the window closed first; `riseeye render " + DisplayPath(render.session) + " " +
              DisplayPath(render.video) + " --data-dir COPY`, with COPY a copy of " +
              DisplayPath(fs::path(render.session).replace_extension()) + ", makes it");
  }
  renders_.clear();
}

ClipState SessionClips::state() const {
  // A start that is asked for but not yet carried out counts as recording, so a second request in
  // the same frame is refused. Before the first Pump the answer is Unavailable.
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
  // The session's recorder may be this object's own, which must not make clips unavailable.
  available_ = !session.script() && (!session.recorder() || session.recorder() == recorder_.get());
  if (startAsked_) {
    // Cleared before the attempt, so a failed start is warned about once and not tried again every
    // frame.
    startAsked_ = false;
    std::string error;
    if (!Begin(session, now, &error)) Log::Warning("the clip could not be recorded: " + error);
  }
  CollectRenders(false);
  if (!recorder_) return;
  // A limit of 0 or less means none. Started at 12 s with a limit of 30, the clip ends at the
  // first Pump with now at 42 or later.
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
    // The reason is already in error; ec only keeps remove_all from throwing.
    fs::remove_all(name, ec);
    return false;
  }
  // The stem holds no dot, so replace_extension() on this path gives the folder's name back, which
  // End and StartRender rely on.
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
  // The session gets a bare pointer while recorder_ keeps ownership, so it must be detached before
  // the recorder is destroyed.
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
  // The recorder was made on file_'s stream, so it is finished and gone before the file is
  // committed.
  recorder_->Finish();
  recorder_.reset();
  stopAsked_ = false;
  std::string error;
  const fs::path data = fs::path(session_).replace_extension();
  if (!file_->Commit(&error)) {
    Log::Warning("the clip could not be written: " + error);
    std::error_code ec;
    // Settings without a session are of no use, so the copy goes when the commit fails.
    fs::remove_all(data, ec);
  } else {
    lastSession_ = session_;
    Log::Info("the clip is kept as a session: " + DisplayPath(session_) +
              " (its first line says how to play it; the settings it started from are in " +
              DisplayPath(data) + ")");
    StartRender(session);
  }
  file_.reset();
}

void SessionClips::StartRender(const AppSession& session) {
  if (renderProgram_.empty()) return;
  Render render;
  render.session = session_;
  render.video = fs::path(session_).replace_extension(".mp4");
  const auto fail = [&](const std::string& why) {
    Log::Warning("the clip's video could not be made: " + why);
  };
  // A render keeps what the session changes in the folder it plays against: a copy of it,
  // so that the session plays from the same settings however often it is made again.
  render.scratch = std::make_unique<ScratchFolder>("riseeye-clip");
  if (render.scratch->path().empty()) return fail(render.scratch->error());
  const fs::path data = render.scratch->path() / "data";
  std::error_code ec;
  fs::copy(fs::path(session_).replace_extension(), data, fs::copy_options::recursive, ec);
  if (ec) return fail("cannot copy the settings it starts from: " + ec.message());
  const SessionOptions& options = session.options();
  ChildStart start;
  start.argv = {renderProgram_.string(),
                "render",
                render.session.string(),
                render.video.string(),
                "--data-dir",
                data.string(),
                "--seed",
                std::to_string(options.seed)};
  // Passed only when set, so that the option is never followed by an empty argument.
  if (!options.resources.empty()) {
    start.argv.insert(start.argv.end(), {"--resources", options.resources.string()});
  }
  if (!options.scene.empty())
    start.argv.insert(start.argv.end(), {"--scene", options.scene.string()});
  start.output = render.scratch->path() / "render.txt";
  start.ownGroup = true;
  std::string why;
  render.pid = StartChild(start, &why);
  // A pid of 0 must never enter renders_: kill(0, SIGKILL) in EndRenders would hit this process's
  // own group.
  if (render.pid == 0) return fail(why);
  Log::Info("the clip's video is being made, the window going on meanwhile: " +
            DisplayPath(render.video) + " once it is written");
  renders_.push_back(std::move(render));
}

void SessionClips::CollectRenders(bool block) {
  std::erase_if(renders_, [&](Render& render) {
    ChildEnd end;
    if (!ReapChild(render.pid, block, &end)) return false;
    // Read before Ended, which lets go of the scratch folder that holds this output.
    std::string why = LastLine(render.scratch->path() / "render.txt");
    if (why.empty()) {
      why = end.exited ? "the render ended with status " + std::to_string(end.status)
                       : "the render was ended by signal " + std::to_string(end.signal);
    }
    Ended(render, end.ok(), why);
    return true;
  });
}

void SessionClips::Ended(Render& render, bool ok, const std::string& why) {
  std::error_code ec;
  // A zero exit status is not enough; the video must also be there as a regular file.
  if (ok && fs::is_regular_file(render.video, ec)) {
    Log::Info("the clip's video is written: " + DisplayPath(render.video));
  } else {
    // A render cut off leaves its temporary file ("NAME.tmp.PID.N"); nothing of a video that
    // is not whole stays. Only the render's own: the window may be writing a session beside it.
    const std::string own =
        render.video.filename().string() + ".tmp." + std::to_string(render.pid) + ".";
    for (const fs::directory_entry& entry :
         fs::directory_iterator(render.video.parent_path(), ec)) {
      if (entry.path().filename().string().rfind(own, 0) == 0) fs::remove(entry.path(), ec);
    }
    Log::Warning("the clip's video " + DisplayPath(render.video) + " could not be made: " + why);
  }
  render.scratch.reset();
}

void SessionClips::WaitForRenders() { CollectRenders(true); }

}  // namespace eng
