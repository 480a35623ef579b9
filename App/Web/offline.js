// The page's side of offline play (the worker is sw.js).
//
// The worker is registered once the first frame is drawn, and fills its copy of the build only
// while the page says it is idle, so that its download never holds up the page. A page knows the build it was loaded from (the
// version below, written by the build): when a worker that serves another build takes the
// page over (a newer build taking over while this page was open), the page loads itself
// again, since the files it has yet to fetch (sounds, videos) would be the other build's.
const kVersion = '';  // written by the build (App/Web/offline-list.py)

const said = new Set();
function sayOnce(what, line) {
  if (said.has(what)) return;
  said.add(what);
  console.warn('riseeye: ' + line);
}

// Listened to from the start: a worker may say something, or take over, before the first
// frame. A worker says which build it serves once it has taken its pages over.
const workers = navigator.serviceWorker;
if (workers) {
  workers.addEventListener('message', (event) => {
    const message = event.data && event.data.riseeyeOffline;
    if (!message) return;
    if (message.failed) sayOnce('failed', message.failed);
    if (message.serving && kVersion && message.serving !== kVersion) location.reload();
  });
}

// While the worker fills the offline copy, the page tells it, every half second, when it is
// idle: nothing of the page's own work waits on the worker's downloads then. `busy()` (given by
// the page) says when it is not: a video playing, a touch just made.
const kIdleEveryMs = 500;
function tellIdle(registration, busy) {
  let ticking = false;
  const tick = () => {
    const filling = registration.installing;
    ticking = !!filling;
    if (!filling) return;
    if (!busy()) filling.postMessage({riseeyeIdle: 1});
    setTimeout(() => {
      if (window.requestIdleCallback) requestIdleCallback(tick, {timeout: kIdleEveryMs});
      else tick();
    }, kIdleEveryMs);
  };
  tick();
  registration.addEventListener('updatefound', () => { if (!ticking) tick(); });
}

let started = false;
function start({busy = () => false} = {}) {
  if (started) return;
  started = true;
  if (!workers) {
    sayOnce('none', 'no offline play here (the page must be served over https)');
    return;
  }
  // A new build installed while an older one served: the old worker gave this page the new
  // build's files, and now that it has started, the new worker takes over (if it is this
  // page's build: the worker itself compares).
  workers.register('sw.js').then((registration) => {
    const waiting = registration.waiting;
    if (waiting && kVersion) waiting.postMessage({riseeyeTakeOver: kVersion});
    tellIdle(registration, busy);
  }).catch((error) => {
    sayOnce('register', 'no offline play: ' + error.message);
  });
}

// Started by the page at its first frame.
export const offline = {version: kVersion, start};
