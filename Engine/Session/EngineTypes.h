#pragma once

namespace eng {

// Adds every engine module's component types to the type registry; a second call does
// nothing. A session calls it as it starts; a program that loads scenes or builds engine
// components without a session calls it before.
void RegisterEngineTypes();

}  // namespace eng
