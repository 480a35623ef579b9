#pragma once
#include <string>

#include "ContentGen/Canvas.h"

namespace contentgen {

// PNG bytes of the canvas (8-bit RGBA). stb's encoder has no timestamps or random state, so
// the same pixels always give the same bytes.
std::string EncodePng(const Canvas& canvas);

}  // namespace contentgen
