#include "App/RenderCommand.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "App/StopSignals.h"
#include "Engine/Backends/Offline/ClipRender.h"
#include "Engine/Session/InputRecorder.h"
#include "Engine/Storage/RegularFile.h"
#include "Engine/Storage/ScratchFolder.h"

namespace riseeye {

int RenderCommand(Options& options) {
  const bool standardInput = options.renderScript == "-";
  const eng::FileRead read =
      standardInput ? eng::ReadStandardInput(eng::kScriptFileMaxBytes)
                    : eng::ReadRegularFile(options.renderScript, eng::kScriptFileMaxBytes);
  if (read.status != eng::FileReadStatus::Ok) {
    std::cerr << "riseeye: cannot read the script " << options.renderScript << ": "
              << (read.status == eng::FileReadStatus::Missing ? "no such file" : read.error)
              << '\n';
    return 2;
  }
  // The video never takes the place of the script it is made from: a session recording may be
  // the only copy of a person's play.
  std::error_code notSame;
  if (!standardInput &&
      std::filesystem::equivalent(options.renderScript, options.renderVideo, notSame)) {
    std::cerr << "riseeye: cannot write the video to " << options.renderVideo
              << ": it is the script being rendered\n";
    return 2;
  }
  // A person's recording plays at the screen and rate it was made at, unless told otherwise.
  int width = 0, height = 0, fps = 0;
  const std::string firstLine = read.bytes.substr(0, read.bytes.find('\n'));
  if (eng::ReadRecordingHeader(firstLine, width, height, fps)) {
    if (!options.screenGiven) {
      options.screen.width = width;
      options.screen.height = height;
    }
    if (!options.fpsGiven) options.session.fps = fps;
  }

  // A render changes no one's saved settings, whatever the script sets.
  std::optional<eng::ScratchFolder> scratch;
  if (options.session.dataDir.empty()) {
    scratch.emplace("riseeye-render");
    if (scratch->path().empty()) {
      std::cerr << "riseeye: " << scratch->error() << '\n';
      return 2;
    }
    options.session.dataDir = scratch->path();
  }

  std::istringstream script(read.bytes);
  eng::ClipRequest request;
  request.session = options.session;
  request.screen = options.screen;
  request.script = &script;
  request.scriptName = standardInput ? "<stdin>" : options.renderScript;
  request.output = options.renderVideo;
  request.progress = isatty(STDERR_FILENO) == 1;
  // A stop signal ends the render as it ends any run: what was rendered is written.
  request.stopWhen = StopSignalled;
  std::string error;
  if (!eng::RenderClip(request, nullptr, &error)) {
    std::cerr << "riseeye: " << error << '\n';
    return 2;
  }
  return 0;
}

}  // namespace riseeye
