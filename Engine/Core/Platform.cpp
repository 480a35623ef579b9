/*
 * Keeps one process-wide platform pointer and serves a static default object while it is null.
 */
#include "Engine/Core/Platform.h"

namespace eng {

namespace {
Platform g_defaults;
Platform* g_installed = nullptr;
}  // namespace

Platform& CurrentPlatform() { return g_installed ? *g_installed : g_defaults; }
void InstallPlatform(Platform* platform) { g_installed = platform; }

}  // namespace eng
