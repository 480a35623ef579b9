#pragma once
// Writes the trace: one JSON object per line ("jsonl", for tools) or one
// readable line per event ("text", for people). Every event gets "t" (game time
// in seconds) and "frame" of the current scene.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"

namespace eng {

enum class TraceFormat { Jsonl, Text };

class TraceWriter : public TraceSink, public LogSink {
 public:
  // Attaches itself as the trace sink and a log sink; detaches when destroyed.
  TraceWriter(std::ostream& out, TraceFormat format);
  ~TraceWriter() override;
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  void OnTrace(const nlohmann::json& event) override;
  void OnLog(LogLevel level, std::string_view message, const GameObject* context) override;

  static std::string FormatText(const nlohmann::json& event);
  // Also hands each event, with its "t" and "frame", to `tap` (a picture drawn from the
  // trace); an empty function: none.
  void SetTap(std::function<void(const nlohmann::json&)> tap) { tap_ = std::move(tap); }

 private:
  std::ostream& out_;
  TraceFormat format_;
  double lastTime_ = 0;
  int64_t lastFrame_ = 0;
  std::function<void(const nlohmann::json&)> tap_;
};

}  // namespace eng
