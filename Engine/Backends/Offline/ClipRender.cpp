/*
 * Renders a script to an MP4 in one pass: the request is checked first, then the file, platform,
 * encoder and session are opened in turn, and a loop runs one frame at a time. Pictures reach the
 * encoder through the platform's callback while a frame is drawn, and the sound up to the next
 * frame follows once the mixer has caught up. Encoding goes to a temporary file, which is
 * committed to the target only after the session, the mixer and the encoder have all ended without
 * an error.
 */
#include "Engine/Backends/Offline/ClipRender.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "Engine/Backends/Offline/EncodingThread.h"
#include "Engine/Backends/Offline/OfflinePlatform.h"
#include "Engine/Session/SessionRun.h"
#include "Engine/Storage/OutputFile.h"
#include "Engine/Storage/TemporaryFile.h"

namespace eng {

namespace {

// Redrawn at most twice a second: a terminal that scrolls a line a frame is no help.
class ProgressLine {
 public:
  // last_ copies start_, which is declared before it and so is already set; the first line
  // therefore appears no sooner than half a second in, unless the render ends earlier.
  explicit ProgressLine(bool shown) : shown_(shown), start_(Clock::now()), last_(start_) {}
  void Update(double videoSeconds, bool last = false) {
    if (!shown_) return;
    const auto now = Clock::now();
    if (!last && now - last_ < std::chrono::milliseconds(500)) return;
    last_ = now;
    const double wall = std::chrono::duration<double>(now - start_).count();
    // 10 s of video after 4 s of wall time shows as 2.50 s a second.
    std::fprintf(stderr, "\rriseeye render: %.1f s of video in %.1f s (%.2f s a second)%s",
                 videoSeconds, wall, wall > 0 ? videoSeconds / wall : 0.0, last ? "\n" : "");
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  Clock::time_point start_, last_;
};

}  // namespace

// Rounds each side down: 721x1281 becomes 720x1280, and a side of 1 becomes 0.
ScreenInfo EncodedSize(ScreenInfo screen) {
  screen.width -= screen.width % 2;
  screen.height -= screen.height % 2;
  return screen;
}

bool RenderClip(const ClipRequest& request, ClipResult* result, std::string* error) {
  const auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  const std::string name = request.output.string();
  const auto cannotWrite = [&](const std::string& why) {
    return fail("cannot write the video to " + name + ": " + why);
  };
  if (!request.script) return fail("no script to render");
  const int fps = request.session.fps > 0 ? request.session.fps : 60;
  const ScreenInfo encoded = EncodedSize(request.screen);
  Mp4Settings settings;
  settings.width = encoded.width;
  settings.height = encoded.height;
  settings.fps = fps;
  if (std::string why = RefusedMp4Size(encoded.width, encoded.height, fps); !why.empty())
    return fail("cannot render at " + std::to_string(request.screen.width) + "x" +
                std::to_string(request.screen.height) + ": " + why +
                "; give a smaller --screen or a lower --fps");

  // An MP4's index is written last and moved to the front, so it needs a file to go back into.
  if (name == "-") return cannotWrite("an MP4 needs a file, not standard output");
  std::filesystem::path target;
  std::string why;
  if (!ResolveOutput(request.output, target, &why)) return cannotWrite(why);
  // Declared before the encoder, so on an early return the encoder's thread has ended before this
  // object is destroyed.
  TemporaryFile file;
  if (!file.Create(target, &why)) return cannotWrite(why);

  OfflinePlatform platform(request.screen, fps);
  if (!platform.Open(&why)) return fail("cannot render: " + why);
  EncodingThread encoder;
  if (!encoder.Open(file.path(), settings, &why)) return cannotWrite(why);
  bool drawn = false;
  // The stride is that of the whole screen width: a picture 721 wide has rows 2884 bytes apart,
  // though only 720 pixels of each are encoded.
  platform.onPicture = [&](const RgbaImage& picture) {
    encoder.AddPicture(picture.pixels.data(), picture.width * 4);
    drawn = true;
  };
  std::vector<int16_t> sound;
  bool mixerStopped = false;
  // What was mixed before the mixer stopped is still handed on; the loop then ends at its next
  // check.
  const auto handOverSound = [&] {
    sound.clear();
    if (!platform.TakeMixed(sound)) mixerStopped = true;
    if (request.onSound) request.onSound(sound);
    encoder.AddSound(std::move(sound));
    sound = {};
  };

  SessionOptions options = request.session;
  // Platform, encoder and session must share one rate, so a request of 0 means 60 for all three.
  options.fps = fps;
  AppSession session;
  if (!session.Start(options, platform, &why)) return fail(why);
  SessionRun run(session);
  run.Play(*request.script, request.scriptName);
  run.StopWhen(request.stopWhen);
  ProgressLine progress(request.progress);
  int64_t frame = 0;
  // A frame in the background draws nothing: the screen keeps what it showed (black before
  // anything was drawn).
  const std::vector<uint8_t> black(static_cast<size_t>(request.screen.width) *
                                       static_cast<size_t>(request.screen.height) * 4,
                                   0);
  while (!encoder.failed() && !mixerStopped) {
    drawn = false;
    // Leaves before the frame is counted or its sound asked for, so the length reported covers
    // completed frames only.
    if (!run.Frame()) break;
    // Sounds the frame started start at its first sample: the mixer held there meanwhile.
    platform.MixTo(platform.SampleOfFrame(frame + 1));
    ++frame;
    // Each counted frame needs a picture, or the video would fall behind its sound.
    if (!drawn) {
      const RgbaImage& last = platform.lastPicture();
      encoder.AddPicture(last.pixels.empty() ? black.data() : last.pixels.data(),
                         request.screen.width * 4);
    }
    // Waits for the mixer to reach the sample asked for above: at 60 fps, 800 after the first
    // frame and 1600 after the second.
    handOverSound();
    progress.Update(static_cast<double>(frame) / fps);
  }
  run.End();
  session.Shutdown();
  progress.Update(static_cast<double>(frame) / fps, true);
  // The run's own failure is told first, then the mixer's; an encoder error that ended the loop
  // comes out of Finish below.
  if (!run.failure().empty()) return fail(run.failure());
  if (mixerStopped) return fail("cannot render: the mixer stopped");
  if (!encoder.Finish(&why)) return cannotWrite(why);
  if (!file.Commit(&why)) return cannotWrite(why);
  if (result) {
    result->frames = frame;
    result->seconds = static_cast<double>(frame) / fps;
  }
  return true;
}

}  // namespace eng
