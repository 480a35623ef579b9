#pragma once
// Runs a script of timed input against a headless session. One command per line, '#'
// starts a comment, arguments are separated by spaces and may be double-quoted:
//
//   wait S | frames N | press TARGET | release | click TARGET | toggle TARGET on|off
//   slide TARGET V | call TARGET Class.Operation [ARG ...] | get TARGET Class.field
//   echo TEXT | restart
//
// TARGET: "/Path/From/Root", "#name", "@Class", "@Class.field" or "@Class.field[i]".
// Input commands run the frame that delivers them. A command that cannot run stops the
// script with a message naming the line.
#include <istream>
#include <string>
#include <vector>

namespace eng {

class HeadlessSession;
class GameObject;

class ScriptRunner {
 public:
  explicit ScriptRunner(HeadlessSession& session) : session_(session) {}
  // True when every line ran; otherwise `error` names the script line.
  bool Run(std::istream& script, const std::string& scriptName, std::string* error);
  // One line; false with `error` set when it cannot run.
  bool RunLine(const std::string& line, std::string* error);

  static bool SplitArguments(const std::string& line, std::vector<std::string>& out,
                             std::string* error);

 private:
  GameObject* ResolveTarget(const std::string& target, std::string* error);
  bool Call(const std::vector<std::string>& args, std::string* error);
  bool Probe(const std::vector<std::string>& args, std::string* error);
  void RunFrames(int n);
  void RunSeconds(double seconds);

  HeadlessSession& session_;
};

}  // namespace eng
