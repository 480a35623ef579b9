#pragma once
// Where the labels of a timeline picture stand: each <text> as the box its characters take
// in the picture's 11 px monospace font (0.602 em a character, twice that for a wide East
// Asian one; 9 px above the baseline, 3 below).
#include <string>
#include <vector>

#include "tests/Support/XmlDoc.h"

namespace eng::test {

// "\"a\" and \"b\"" for each pair of labels whose boxes overlap; empty when none do.
std::vector<std::string> OverlappingLabels(const XmlElement& svg);

}  // namespace eng::test
