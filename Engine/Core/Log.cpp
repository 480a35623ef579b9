#include "Engine/Core/Log.h"

#include <algorithm>

#include "Engine/Core/Component.h"

namespace eng {

namespace {
std::vector<LogSink*>& Sinks() {
  static std::vector<LogSink*> sinks;
  return sinks;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

namespace Log {
void Write(LogLevel level, std::string_view message, const GameObject* context) {
  // Copy: a sink may add or remove sinks while it handles a line.
  const std::vector<LogSink*> sinks = Sinks();
  for (LogSink* sink : sinks) sink->OnLog(level, message, context);
}
static const GameObject* OwnerOf(const Component* c) { return c ? c->gameObject() : nullptr; }
void Info(std::string_view m, const GameObject* c) { Write(LogLevel::Info, m, c); }
void Warning(std::string_view m, const GameObject* c) { Write(LogLevel::Warning, m, c); }
void Error(std::string_view m, const GameObject* c) { Write(LogLevel::Error, m, c); }
void Info(std::string_view m, const Component* c) { Write(LogLevel::Info, m, OwnerOf(c)); }
void Warning(std::string_view m, const Component* c) { Write(LogLevel::Warning, m, OwnerOf(c)); }
void Error(std::string_view m, const Component* c) { Write(LogLevel::Error, m, OwnerOf(c)); }
void AddSink(LogSink* sink) { Sinks().push_back(sink); }
void RemoveSink(LogSink* sink) {
  auto& s = Sinks();
  s.erase(std::remove(s.begin(), s.end(), sink), s.end());
}
}  // namespace Log

LogCapture::LogCapture() { Log::AddSink(this); }
LogCapture::~LogCapture() { Log::RemoveSink(this); }
void LogCapture::OnLog(LogLevel level, std::string_view message, const GameObject* context) {
  lines.push_back({level, std::string(message), context});
}
int LogCapture::Count(std::string_view message) const {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const Line& l) { return l.message == message; }));
}
int LogCapture::Count(LogLevel level) const {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.level == level; }));
}

}  // namespace eng
