// A phone's browser lets a page start its sound or a video with sound only inside a user
// gesture, and each browser counts its own set of them (iPhone Safari: a touch's end only).
// So every gesture of the list tries, for as long as the page lives: `attempt` itself says
// when there is nothing left to do.
export function unlockOn(gestures, attempt) {
  for (const name of gestures) window.addEventListener(name, attempt, {capture: true, passive: true});
}
