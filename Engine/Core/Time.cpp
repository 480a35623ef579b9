/*
 * Forwards each call to the clock of the current scene, looked up afresh every time. Without a
 * scene the readers give 0, or 1 for the time scale, and setting the scale does nothing.
 */
#include "Engine/Core/Time.h"

#include "Engine/Core/Scene.h"

namespace eng::Time {

namespace {
const Clock* CurrentClock() {
  Scene* s = Scene::Current();
  return s ? &s->clock() : nullptr;
}
}  // namespace

double time() { return CurrentClock() ? CurrentClock()->time() : 0.0; }
double unscaledTime() { return CurrentClock() ? CurrentClock()->unscaledTime() : 0.0; }
float deltaTime() { return CurrentClock() ? static_cast<float>(CurrentClock()->deltaTime()) : 0.f; }
double timeScale() { return CurrentClock() ? CurrentClock()->timeScale() : 1.0; }
void SetTimeScale(double scale) {
  if (Scene* s = Scene::Current()) s->clock().SetTimeScale(scale);
}
int64_t frameCount() { return CurrentClock() ? CurrentClock()->frame() : 0; }

}  // namespace eng::Time
