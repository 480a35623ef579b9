#pragma once
// Samples what the trace options ask for at the end of every frame and writes what changed:
// the properties of a material ("material": the object and its changed colours and floats)
// and fields reached by a "@Class.field" target ("watch": the target, its object and the new
// value). The first sample of a scene writes everything it sees.
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Core/Scene.h"

namespace eng {

class TraceSampler : public SceneSystem {
 public:
  explicit TraceSampler(Scene& scene);
  FramePhase phase() const override { return FramePhase::Render; }
  void Step() override;

 private:
  struct MaterialSample {
    std::string path;
    std::map<std::string, Color, std::less<>> colors;
    std::map<std::string, float, std::less<>> floats;
  };
  struct FieldSample {
    std::string target, className, field;
    nlohmann::json last;
    bool seen = false;
  };
  void Sample(MaterialSample& sample);
  void Sample(FieldSample& sample);

  Scene& scene_;
  std::vector<MaterialSample> materials_;
  std::vector<FieldSample> fields_;
};

// Splits "@Class.field" and checks that the class is registered and has that field; false
// with a message naming the target otherwise.
bool ParseWatchTarget(const std::string& target, std::string& className, std::string& field,
                      std::string* error);

// Starts sampling in `scene` (now, and at the end of every frame) when the trace is on and
// its options ask for samples; otherwise does nothing.
void StartTraceSamples(Scene& scene);

}  // namespace eng
