#pragma once
// riseeye render SCRIPT OUT.mp4: a script, or a person's recorded session, played into a
// video file with its sound.
#include "App/Options.h"

namespace riseeye {

// The exit status: 0 when the file was written, 2 with one message otherwise.
int RenderCommand(Options& options);

}  // namespace riseeye
