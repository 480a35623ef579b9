// A saved trace, read and drawn as the timeline command does: any bytes are refused with a
// line number or drawn, and the picture stays within a fixed size plus a multiple of the
// trace's (a trace of a few lines once drew for ever). The seeds are real lines of the demo's
// trace: each kind of row, and a restart.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Timeline/TimelineBuilder.h"
#include "Timeline/TimelineSvg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  timeline::Timeline t;
  std::string error;
  if (!timeline::ReadTrace(in, "fuzz.jsonl", t, &error)) {
    if (error.rfind("fuzz.jsonl:", 0) != 0) std::abort();
    return 0;
  }
  std::ostringstream out;
  timeline::WriteSvg(t, timeline::SvgOptions{}, out);
  const std::string svg = out.str();
  if (svg.size() > (8u << 20) + 20 * size) std::abort();
  if (svg.rfind("<?xml", 0) != 0 || svg.size() < 7 || svg.compare(svg.size() - 7, 7, "</svg>\n") != 0)
    std::abort();
  return 0;
}
