#pragma once
// Draws a timeline as one SVG picture. Each run (a scene from load to teardown) is a strip
// with its own time axis; a run longer than a strip continues in the next one, and strips go
// side by side while they fit in a line. In a strip,
// top to bottom: the script's marks as labelled guides, the second ticks, a band for each
// sampled colour, a line for each sampled float, the watched fields as labelled spans, a row
// for each audio channel, the video players, the stretches with input blocked, and ticks for
// triggers, spawns, destroys and warnings.
//
// Long runs stay small: the scale shrinks so the picture holds at most about 16,000 pixels
// of time, colour frames that look the same are one rectangle and a pixel column holds at
// most one, repeated sounds close together are one bar with a count, and ticks in one pixel
// column are one tick. Labels go where they fit without touching another; every element
// keeps its full text in a hover title.
#include <ostream>
#include <string>

#include "Timeline/Timeline.h"

namespace timeline {

struct SvgOptions {
  double pixelsPerSecond = 0;  // 0: 40, less when the run is long
  double stripPixels = 1600;   // the widest a strip's time axis gets
  std::string title = "riseeye timeline";
};

void WriteSvg(const Timeline& timeline, const SvgOptions& options, std::ostream& out);

}  // namespace timeline
