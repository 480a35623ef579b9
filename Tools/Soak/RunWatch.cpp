#include "Tools/Soak/RunWatch.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Scene.h"
#include "Engine/Input/EventSystem.h"

namespace soak {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view StringAt(const nlohmann::json& event, const char* key) {
  auto it = event.find(key);
  return it != event.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                              : std::string_view();
}

}  // namespace

RunWatch::RunWatch(std::string deviceButton) : deviceButton_(std::move(deviceButton)) {
  previousSink_ = eng::Trace::Sink();
  eng::Trace::SetSink(this);
  eng::Log::AddSink(this);
}

RunWatch::~RunWatch() {
  eng::Log::RemoveSink(this);
  if (eng::Trace::Sink() == this) eng::Trace::SetSink(previousSink_);
}

void RunWatch::Attach(eng::Scene& scene) {
  scene.System<eng::EventSystem>().SetReachListener(
      [this](eng::GameObject& reached) { Note(reached); });
}

void RunWatch::Note(const eng::GameObject& reached) {
  const std::string path = reached.Path();
  ++reached_[path];
  if (atPoint_) reachedAtPoint_.insert(path);
}

// The sounds that mark a milestone are the behaviours' own resource names: a form's
// transformation plays "Audio/Trans/<form>" ("Audio/Trans/press" ahead of its video; the
// device flying away is no transformation), and the roll call of a wall choice speaks each
// chosen hero's "Audio/Voice/<hero>voice1", which nothing else plays.
void RunWatch::OnTrace(const nlohmann::json& event) {
  ++events_;
  const std::string_view ev = StringAt(event, "ev");
  if (ev == "sound") {
    const std::string_view clip = StringAt(event, "clip");
    if (StartsWith(clip, "Audio/Trans/") && clip != "Audio/Trans/fly")
      ++milestones_.transformations;
    if (StartsWith(clip, "Audio/Voice/") && EndsWith(clip, "voice1")) ++milestones_.wallChoices;
  } else if (ev == "video") {
    if (StringAt(event, "op") == "play") ++milestones_.videos;
  } else if (ev == "trigger") {
    if (StringAt(event, "name") == "press" && StringAt(event, "object") == deviceButton_)
      ++milestones_.buttonAnswers;
  }
}

void RunWatch::OnLog(eng::LogLevel level, std::string_view message, const eng::GameObject*) {
  if (level == eng::LogLevel::Info) return;
  ++(level == eng::LogLevel::Error ? errors_ : warnings_);
  std::string line = std::string(eng::LogLevelName(level)) + ": " + std::string(message);
  if (lines_.size() >= kMaxDistinctLines && !lines_.count(line)) line = "(further distinct lines)";
  ++lines_[line];
}

}  // namespace soak
