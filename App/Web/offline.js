// The page's side of offline play (the worker is sw.js).
//
// The worker is registered once the first frame is drawn, so that its download of the whole
// build never holds up the first screen. A page knows the build it was loaded from (the
// version below, written by the build): when its worker changes to one that serves another
// build (a newer build taking over while this page was open), the page loads itself again,
// since the files it has yet to fetch (sounds, videos) would be the other build's.
(function () {
  var kVersion = '';  // written by the build (App/Web/offline-list.py)
  var said = {};
  function sayOnce(what, line) {
    if (said[what]) return;
    said[what] = true;
    console.warn('riseeye: ' + line);
  }

  function versionOf(worker) {
    return new Promise(function (resolve) {
      var channel = new MessageChannel();
      channel.port1.onmessage = function (event) { resolve(event.data); };
      setTimeout(function () { resolve(''); }, 2000);
      worker.postMessage('riseeye-version', [channel.port2]);
    });
  }

  // Listened to from the start: a worker may say something, or change, before the first frame.
  var workers = navigator.serviceWorker;
  if (workers) {
    workers.addEventListener('message', function (event) {
      var message = event.data && event.data.riseeyeOffline;
      if (message && message.failed) sayOnce('failed', message.failed);
    });
    workers.addEventListener('controllerchange', function () {
      if (!workers.controller || !kVersion) return;
      versionOf(workers.controller).then(function (version) {
        if (version && version !== kVersion) location.reload();
      });
    });
  }

  var started = false;
  function start() {
    if (started) return;
    started = true;
    if (!workers) {
      sayOnce('none', 'no offline play here (the page must be served over https)');
      return;
    }
    // A new build installed while an older one served: the old worker gave this page the new
    // build's files, and now that it has started, the new worker takes over.
    workers.register('sw.js').then(function (registration) {
      var waiting = registration.waiting;
      if (!waiting || !kVersion) return;
      versionOf(waiting).then(function (version) {
        if (version === kVersion) waiting.postMessage('riseeye-take-over');
      });
    }).catch(function (error) {
      sayOnce('register', 'no offline play: ' + error.message);
    });
  }

  // Started by the page at its first frame (index.html).
  window.riseeyeOffline = {version: kVersion, start: start};
})();
