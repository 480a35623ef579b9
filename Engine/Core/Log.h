#pragma once
// The engine log: info, warning and error lines, each with an optional context object.
// Lines go to every registered sink (the console printer, the headless trace, test capture).
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class GameObject;
class Component;

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void OnLog(LogLevel level, std::string_view message, const GameObject* context) = 0;
};

namespace Log {
void Info(std::string_view message, const GameObject* context = nullptr);
void Warning(std::string_view message, const GameObject* context = nullptr);
void Error(std::string_view message, const GameObject* context = nullptr);
void Info(std::string_view message, const Component* context);
void Warning(std::string_view message, const Component* context);
void Error(std::string_view message, const Component* context);
void Write(LogLevel level, std::string_view message, const GameObject* context);

// Sinks are not owned; a sink removes itself before it goes away.
void AddSink(LogSink* sink);
void RemoveSink(LogSink* sink);
}  // namespace Log

// Collects log lines; tests use it to check messages exactly.
class LogCapture : public LogSink {
 public:
  struct Line {
    LogLevel level;
    std::string message;
    const GameObject* context;
  };
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  void OnLog(LogLevel level, std::string_view message, const GameObject* context) override;
  int Count(std::string_view message) const;
  int Count(LogLevel level) const;
  std::vector<Line> lines;
};

}  // namespace eng
