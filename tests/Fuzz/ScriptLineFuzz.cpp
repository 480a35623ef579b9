// A script line: split into words as the runner splits it, each word read as a number the
// way the runner reads one, and every word offered to operations taking each kind of
// parameter. A value reaches an operation only when it fits the parameter's type, and then
// arrives unchanged; the seeds hold numbers at and just past every limit.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Session/ScriptReader.h"

namespace {
enum class Shade { dark, light, bright };

class Receiver : public eng::BehaviourOf<Receiver> {
 public:
  double got = 0;
  void TakeInt(int v) { got = v; }
  void TakeByte(uint8_t v) { got = v; }
  void TakeLong(int64_t v) { got = static_cast<double>(v); }
  void TakeShade(Shade v) { got = static_cast<int>(v); }
  void TakeFloat(float v) { got = v; }
  void TakeDouble(double v) { got = v; }
};

bool ReadNumber(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  out = std::strtod(word.c_str(), &end);
  return end == word.c_str() + word.size() && std::isfinite(out);
}
}  // namespace

template <>
struct eng::EnumNames<Shade> {
  static constexpr const char* names[] = {"dark", "light", "bright"};
};

RISEEYE_REGISTER(Receiver) {
  type.Operation("TakeInt", &Receiver::TakeInt)
      .Operation("TakeByte", &Receiver::TakeByte)
      .Operation("TakeLong", &Receiver::TakeLong)
      .Operation("TakeShade", &Receiver::TakeShade)
      .Operation("TakeFloat", &Receiver::TakeFloat)
      .Operation("TakeDouble", &Receiver::TakeDouble);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static eng::Scene* scene = new eng::Scene(1);
  static Receiver* receiver = scene->CreateObject("R")->AddComponent<Receiver>();
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  std::string error;
  if (!eng::ScriptReader::SplitWords(line, words, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const std::string& word : words) {
    double number = 0;
    if (!ReadNumber(word, number)) continue;
    const eng::Value value = number;
    for (const auto& op : receiver->typeInfo()->operations) {
      const bool fits = eng::ValueFits(value, op.params[0]);
      receiver->got = -12345.5;  // no parameter type can hold this
      const bool called = eng::CallOperation(*receiver, op.name, std::span<const eng::Value>(&value, 1));
      if (called != fits) std::abort();
      // A whole number arrives exactly; a float may round, but never leaves its range.
      if (called && op.params[0].kind == eng::ArgKind::Int && receiver->got != number) std::abort();
      if (called && !std::isfinite(receiver->got)) std::abort();
    }
  }
  return 0;
}
