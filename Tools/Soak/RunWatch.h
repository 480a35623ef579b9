#pragma once
// What a soak run did, as the app told it: the controls input reached (through the event
// system's reach listener), the milestones heard in the trace (transformations, roll calls
// of a wall choice, videos, the device button's press answer) and the log's warnings and
// errors. It only counts, so its memory stays the same however long the run.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"

namespace eng {
class GameObject;
class Scene;
}  // namespace eng

namespace soak {

struct Milestones {
  int64_t transformations = 0;  // a form's transformation sound (or its video's cue)
  int64_t wallChoices = 0;      // a chosen hero called out by the roll call
  int64_t videos = 0;           // a video started playing
  int64_t buttonAnswers = 0;    // the device button's press trigger
};

class RunWatch : public eng::TraceSink, public eng::LogSink {
 public:
  // `deviceButton`: the path of the object whose "press" trigger answers a press.
  explicit RunWatch(std::string deviceButton);
  ~RunWatch() override;
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

  // Listens to the scene's event system; called again after every scene load.
  void Attach(eng::Scene& scene);
  // While set, what input reaches was aimed at a screen point.
  void SetAimedAtPoint(bool atPoint) { atPoint_ = atPoint; }

  void OnTrace(const nlohmann::json& event) override;
  void OnLog(eng::LogLevel level, std::string_view message,
             const eng::GameObject* context) override;

  // Object paths with the number of times input reached them.
  const std::map<std::string, int64_t>& reached() const { return reached_; }
  const std::set<std::string>& reachedAtPoint() const { return reachedAtPoint_; }
  const Milestones& milestones() const { return milestones_; }
  int64_t events() const { return events_; }
  int64_t warnings() const { return warnings_; }
  int64_t errors() const { return errors_; }
  // The distinct warning and error lines, "warning: text", with their counts (at most
  // kMaxDistinctLines; the rest are counted under one line).
  const std::map<std::string, int64_t>& lines() const { return lines_; }
  static constexpr size_t kMaxDistinctLines = 200;

 private:
  void Note(const eng::GameObject& reached);

  std::string deviceButton_;
  bool atPoint_ = false;
  std::map<std::string, int64_t> reached_;
  std::set<std::string> reachedAtPoint_;
  Milestones milestones_;
  int64_t events_ = 0, warnings_ = 0, errors_ = 0;
  std::map<std::string, int64_t> lines_;
  eng::TraceSink* previousSink_ = nullptr;
};

}  // namespace soak
