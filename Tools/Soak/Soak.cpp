/*
 * Plays one headless app session for a set number of simulated frames, lets a Player act in it,
 * and turns what happened into a SoakReport. RunSoak lists the scene's controls right after the
 * start, alternates player actions with memory samples, asks for an answered press at the end,
 * then shuts the session down and compares the listed controls with the paths the RunWatch holds
 * as reached. Problems are gathered as lines in report.failures, so one run can fail for several
 * reasons at once. WriteReport only formats the finished report.
 */
#include "Tools/Soak/Soak.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Scene.h"
#include "Engine/Storage/ScratchFolder.h"
#include "Tools/Soak/SceneControls.h"

namespace soak {

namespace {

using WallClock = std::chrono::steady_clock;

double SecondsSince(WallClock::time_point start) {
  return std::chrono::duration<double>(WallClock::now() - start).count();
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

}  // namespace

// The second number in statm counts resident pages, so it is scaled by the page size: with
// 4096-byte pages, 1000 pages give 1000 * 4 = 4000 KiB.
int64_t ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

SoakReport RunSoak(const SoakOptions& options) {
  SoakReport report;
  report.seed = options.session.seed;
  const WallClock::time_point start = WallClock::now();
  // A data folder of the run's own unless one is given, so that a soak never touches the
  // user's settings.
  std::optional<eng::ScratchFolder> scratch;
  // A copy, since the caller's options are const and the data folder may have to be filled in. The
  // scratch folder is declared ahead of the session and so is destroyed after it.
  eng::SessionOptions sessionOptions = options.session;
  if (sessionOptions.dataDir.empty()) {
    scratch.emplace("riseeye-soak");
    if (scratch->path().empty()) {
      report.failures.push_back("the app did not start: " + scratch->error());
      return report;
    }
    sessionOptions.dataDir = scratch->path();
  }

  RunWatch watch(options.map.deviceButton);
  eng::HeadlessSession session;
  // A child's phone records clips: the record control and its share are controls to reach.
  session.headlessPlatform().SetRecordsClips(true);
  std::string error;
  if (!session.Start(sessionOptions, &error)) {
    report.failures.push_back("the app did not start: " + error);
    return report;
  }
  // Taken before the player's first action, so objects that appear during play are not required;
  // they only add to otherReached.
  for (const SceneControl& c : AllControls(*session.scene(), options.map.colliderRoots))
    report.controls.push_back(c.object->Path());

  Player player(session, watch, options.map, report.controls, options.session.seed);
  player.WriteCommandsTo(options.commands);
  const double fps = session.options().fps;
  // At 60 frames a second, 1.5 minutes make 5400 frames. The loop tests this between actions only,
  // so the last action may carry the run past it.
  const int64_t totalFrames = std::llround(options.minutes * 60 * fps);
  // At least one frame, or an interval that rounds to 0 would leave nextSample standing still.
  const int64_t sampleFrames = std::max<int64_t>(1, std::llround(options.memoryEverySeconds * fps));
  auto sample = [&] {
    // The last sample is taken after the shutdown, when the count comes from report.frames; that
    // field must therefore be filled before session.Shutdown().
    const int64_t frames = session.scene() ? player.frames() : report.frames;
    report.memory.push_back(
        {static_cast<double>(frames) / fps, SecondsSince(start), ResidentKiB()});
    if (options.progress)
      *options.progress << "soak: " << report.memory.back().simulatedSeconds / 60
                        << " simulated min, " << report.memory.back().wallSeconds << " s, RSS "
                        << report.memory.back().rssKiB << " KiB, " << watch.reached().size()
                        << " objects reached" << std::endl;
  };
  sample();
  int64_t nextSample = sampleFrames;
  bool playing = true;
  while (playing && player.frames() < totalFrames) {
    playing = player.Act();
    // Checked once an action is over, so a sample's time is the end of an action and not an exact
    // multiple of the interval.
    if (player.frames() >= nextSample) {
      sample();
      nextSample += sampleFrames;
    }
  }
  if (!playing) report.failures.push_back("a command could not run: " + player.error());

  // Tried only if every command ran so far. An empty player.error() here means the commands ran
  // but the press got no answer, and then `error` carries the reason.
  if (playing && !player.AnswersAPress(&report.lastPressTries, &error))
    report.failures.push_back(
        player.error().empty() ? error : "a command could not run: " + player.error());
  report.frames = player.frames();
  session.Shutdown();
  sample();

  report.simulatedSeconds = static_cast<double>(report.frames) / fps;
  report.wallSeconds = SecondsSince(start);
  report.actions = player.actions();
  report.restarts = player.restarts();
  report.digest = player.digest();
  report.moves = player.moves();
  report.milestones = watch.milestones();
  report.traceEvents = watch.events();
  report.warnings = watch.warnings();
  report.errors = watch.errors();
  report.lines = watch.lines();

  const std::set<std::string> required(report.controls.begin(), report.controls.end());
  // A control lands in at most one of the two lists: never reached at all, or reached but not by a
  // touch at a point. Only the first list fails the run.
  for (const std::string& path : report.controls) {
    if (!watch.reached().count(path))
      report.neverReached.push_back(path);
    else if (!watch.reachedAtPoint().count(path))
      report.neverAtAPoint.push_back(path);
  }
  for (const auto& [path, times] : watch.reached())
    if (!required.count(path)) ++report.otherReached;

  if (!report.neverReached.empty())
    report.failures.push_back("never reached: " + Join(report.neverReached));
  // One of each is enough, but a run too short to get there fails as well.
  if (report.milestones.transformations == 0) report.failures.push_back("no transformation");
  if (report.milestones.wallChoices == 0) report.failures.push_back("no wall choice called out");
  if (report.milestones.videos == 0) report.failures.push_back("no video played");
  return report;
}

void WriteReport(const SoakReport& report, std::ostream& out) {
  char line[256];
  std::snprintf(line, sizeof line,
                "seed %llu: %.1f simulated minutes (%lld frames) in %.1f s of wall time, %lld "
                "actions, %lld restarts, digest %016llx\n",
                static_cast<unsigned long long>(report.seed), report.simulatedSeconds / 60,
                static_cast<long long>(report.frames), report.wallSeconds,
                static_cast<long long>(report.actions), static_cast<long long>(report.restarts),
                static_cast<unsigned long long>(report.digest));
  out << line;
  out << "moves:";
  for (const auto& [name, count] : report.moves) out << " " << name << " " << count << ";";
  // neverReached is drawn from controls, so the unsigned subtraction cannot wrap; a run that did
  // not start prints 0 of 0.
  out << "\ncontrols reached: " << report.controls.size() - report.neverReached.size() << " of "
      << report.controls.size() << " (" << report.otherReached
      << " further objects: cards, clones)\n";
  if (!report.neverAtAPoint.empty())
    out << "reached only by object, never by a touch at a point: " << Join(report.neverAtAPoint)
        << "\n";
  const Milestones& m = report.milestones;
  out << "transformations " << m.transformations << ", heroes called out " << m.wallChoices
      << ", videos " << m.videos << ", device button answers " << m.buttonAnswers
      << " (the last press answered after " << report.lastPressTries << " tries)\n";
  out << "trace events " << report.traceEvents << ", warnings " << report.warnings << ", errors "
      << report.errors << "\n";
  for (const auto& [text, count] : report.lines) out << "  " << count << " x " << text << "\n";
  out << "memory (simulated min, wall s, RSS KiB):";
  for (const MemorySample& s : report.memory) {
    std::snprintf(line, sizeof line, " %.1f/%.0f/%lld;", s.simulatedSeconds / 60, s.wallSeconds,
                  static_cast<long long>(s.rssKiB));
    out << line;
  }
  out << "\n" << (report.passed() ? "PASSED" : "FAILED") << "\n";
  for (const std::string& f : report.failures) out << "  " << f << "\n";
}

}  // namespace soak
