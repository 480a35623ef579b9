#include "App/StopSignals.h"

#include <csignal>

namespace riseeye {

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }
}  // namespace

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  // Reads the run is blocked in (a script on standard input) go on; the handler is the default
  // again after the first signal.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalled() { return g_stop != 0; }

}  // namespace riseeye
