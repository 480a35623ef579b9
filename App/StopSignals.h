#pragma once
// SIGINT and SIGTERM end a run as closing the window does: the run's loop sees the request
// before its next frame, and the teardown, the store's save and every output (the trace, a
// recording's lines) follow as they always do. A second signal ends the process at once, for
// a run that does not end.
namespace riseeye {

void CatchStopSignals();
// A stop signal has come.
bool StopSignalled();

}  // namespace riseeye
