#include "Engine/Session/TraceWriter.h"

#include <cstdio>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/JsonText.h"
#include "Engine/Core/Scene.h"

namespace eng {

TraceWriter::TraceWriter(std::ostream& out, TraceFormat format) : out_(out), format_(format) {
  Trace::SetSink(this);
  Log::AddSink(this);
}

TraceWriter::~TraceWriter() {
  Log::RemoveSink(this);
  if (Trace::Sink() == this) Trace::SetSink(nullptr);
  out_.flush();
}

void TraceWriter::OnLog(LogLevel level, std::string_view message, const GameObject* context) {
  Trace::Emit("log", {{"level", LogLevelName(level)},
                      {"message", std::string(message)},
                      {"context", Trace::PathOf(context)}});
}

void TraceWriter::OnTrace(const nlohmann::json& event) {
  nlohmann::json e = event;
  // Between scenes (a restart, the final save) events keep the last scene's
  // time.
  if (const Scene* scene = Scene::Current()) {
    lastTime_ = scene->clock().time();
    lastFrame_ = scene->clock().frame();
  }
  e["t"] = lastTime_;
  e["frame"] = lastFrame_;
  if (tap_) tap_(e);
  if (format_ == TraceFormat::Jsonl)
    out_ << JsonText(e) << '\n';
  else
    out_ << FormatText(e) << '\n';
}

namespace {
// Numbers as people read them: 0.1f is "0.1", not 0.10000000149011612.
std::string Readable(const nlohmann::json& v) {
  if (v.is_number_float()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v.get<double>());
    return buf;
  }
  if (v.is_array()) {
    std::string out = "(";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + Readable(v[i]);
    return out + ")";
  }
  return JsonText(v);
}
std::string Str(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "none";
  return Readable(v);
}
std::string Get(const nlohmann::json& e, const char* key) {
  return e.contains(key) ? Str(e[key]) : std::string();
}
}  // namespace

std::string TraceWriter::FormatText(const nlohmann::json& e) {
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%8.3f s  #%-6lld ", e.value("t", 0.0),
                static_cast<long long>(e.value("frame", 0)));
  const std::string ev = Get(e, "ev");
  std::string line;
  if (ev == "sound")
    line = "sound    " + Get(e, "clip") + " on " + Get(e, "source") + " (" + Get(e, "mode") +
           ", volume " + Get(e, "volume") + ")";
  else if (ev == "audio")
    line = "audio    " + Get(e, "op") + " " + Get(e, "source") +
           (e.contains("value") && !e["value"].is_null() ? " = " + Get(e, "value") : "");
  else if (ev == "trigger")
    line = "trigger  \"" + Get(e, "name") + "\" on " + Get(e, "object");
  else if (ev == "active")
    line = std::string(e.value("value", false) ? "show     " : "hide     ") + Get(e, "object");
  else if (ev == "enabled")
    line = std::string(e.value("value", false) ? "enable   " : "disable  ") + Get(e, "component") +
           " on " + Get(e, "object");
  else if (ev == "spawn")
    line = "spawn    " + Get(e, "object") + " from " + Get(e, "template");
  else if (ev == "destroy")
    line = "destroy  " + Get(e, "object");
  else if (ev == "log")
    line =
        "log      [" + Get(e, "level") + "] " + Get(e, "message") +
        (e.contains("context") && !e["context"].is_null() ? "  (" + Get(e, "context") + ")" : "");
  else if (ev == "video")
    line = "video    " + Get(e, "op") + " " + Get(e, "clip");
  else if (ev == "text")
    line = "text     " + Get(e, "object") + " = \"" + Get(e, "value") + "\"";
  else if (ev == "prefs")
    line = "prefs    " + Get(e, "op") +
           (e.contains("key") && !e["key"].is_null() ? " " + Get(e, "key") : "") +
           (e.contains("value") && !e["value"].is_null() ? " = " + Get(e, "value") : "");
  else if (ev == "file")
    line = "file     " + Get(e, "op") + " " + Get(e, "path") + " (" + Get(e, "bytes") + " bytes)";
  else if (ev == "url")
    line = "url      " + Get(e, "url");
  else if (ev == "probe")
    line = "probe    " + Get(e, "object") + " " + Get(e, "field") + " = " + Get(e, "value");
  else if (ev == "mark")
    line = "---- " + Get(e, "text");
  else {
    line = ev;
    for (auto& [k, v] : e.items())
      if (k != "ev" && k != "t" && k != "frame") line += " " + k + "=" + Str(v);
  }
  return stamp + line;
}

}  // namespace eng
