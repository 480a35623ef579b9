// The page's sounds and videos. They are not in the packaged files (riseeye.data): each is
// served at its own URL under media/, in a format every phone browser plays (MP3 sounds,
// H.264/AAC MP4 videos), and listed in media.json with its size and the lead-in a decoder
// puts before its first sample.
//
// Loading order: media.json lists the files in the order the page fetches them. Those marked
// "first" (what the first screen can play) are fetched with the package, and the app starts
// only once they are in hand; the rest are fetched one after another after the first frame,
// sounds before videos, so that a press never waits on the network (unless the offline copy
// serves the page: it has them all). A file asked for before its turn is fetched at once,
// and never twice.
//
// The app names a clip by its path in the virtual file system (/app/Resources/Audio/x.wav,
// or the page's own /app/Resources/Audio/x.mp3); the devices ask url(file), bytes(file) and
// lead(file) for it.
(function () {
  var kBackgroundAtOnce = 4;  // fetches in flight after the first frame
  var byFile = {};            // app path -> {url, bytes, lead, length, first}
  var order = [];             // the entries, in fetch order
  var fetched = {};           // url -> promise of an ArrayBuffer
  var listed = false;
  var first = {done: 0, total: 0, ready: false};

  function say(text) { console.error('riseeye: ' + text); }

  function report() {
    if (window.Module && Module.riseeyeMediaProgress) Module.riseeyeMediaProgress(first.done, first.total);
  }

  var media = window.riseeyeMedia = {
    // The URL the page serves the file at; '' for a file the page does not have.
    url: function (file) {
      var entry = typeof file === 'string' ? byFile[file] : undefined;
      return entry ? entry.url : '';
    },
    // A promise of the file's bytes (an ArrayBuffer), fetched once and kept; a failed fetch
    // is forgotten, so the next ask tries again.
    bytes: function (file) {
      var url = media.url(file);
      if (!url) return Promise.reject(new Error('not a media file of the page: ' + file));
      return fetchOnce(url);
    },
    // Seconds a decoder gives before the sound's first sample (the MP3 encoder's lead-in and
    // the decoder's delay), which a player skips so that the sound starts, and loops, where
    // it should. 0 for a file the page does not have.
    lead: function (file) {
      var entry = typeof file === 'string' ? byFile[file] : undefined;
      return entry ? entry.lead : 0;
    },
    // Called by the page after its first frame: the rest, in order, in the background. Not
    // when the offline copy serves the page: its worker has every file of the build on the
    // device already, and a flood of fetches through it would only hold up a newer build's
    // worker taking over.
    background: function () {
      if (media.backgroundStarted) return;
      if (navigator.serviceWorker && navigator.serviceWorker.controller) return;
      media.backgroundStarted = true;
      var next = 0;
      function one() {
        while (next < order.length && fetched[order[next].url]) ++next;
        if (next >= order.length) return Promise.resolve();
        return fetchOnce(order[next++].url).catch(function () {}).then(one);
      }
      whenListed.then(function () {
        for (var i = 0; i < kBackgroundAtOnce; ++i) one();
      });
    },
    backgroundStarted: false,
    // How far the loading has come, for the page's tests and people: the first group's
    // bytes, and how many of all the files are in hand.
    progress: function () {
      var inHand = 0;
      order.forEach(function (entry) { if (entry.inHand) ++inHand; });
      return {listed: listed, firstDone: first.done, firstTotal: first.total,
              firstReady: first.ready, inHand: inHand, files: order.length};
    },
  };

  function fetchOnce(url) {
    if (!fetched[url]) {
      fetched[url] = fetch(url).then(function (response) {
        if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
        return response.arrayBuffer();
      });
      fetched[url].then(function () {
        order.forEach(function (entry) { if (entry.url === url) entry.inHand = true; });
      }, function () { delete fetched[url]; });
    }
    return fetched[url];
  }

  // The list, then the first group; both settle (a failure is said once, and the app starts
  // without what is missing: a sound it cannot fetch stays silent).
  var whenListed = fetch('media.json').then(function (response) {
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response.json();
  }).then(function (list) {
    var entries = list && Array.isArray(list.media) ? list.media : null;
    if (!entries) throw new Error('not a list of media');
    entries.forEach(function (e) {
      if (!e || typeof e.file !== 'string' || typeof e.url !== 'string' || !e.url) return;
      var entry = {file: e.file, url: e.url, bytes: Number(e.bytes) || 0,
                   lead: Number(e.lead) > 0 ? Number(e.lead) : 0,
                   first: e.first === true, inHand: false};
      // The app names the desktop's file (x.wav); the page's own (x.mp3) is answered too.
      byFile[e.file] = entry;
      byFile['/app/Resources/' + e.url.replace(/^media\//, '')] = entry;
      order.push(entry);
    });
    listed = true;
  }).catch(function (error) {
    say('cannot read media.json (' + error.message + '): the toy plays without sound and video');
  });

  var whenFirst = whenListed.then(function () {
    var group = order.filter(function (entry) { return entry.first; });
    group.forEach(function (entry) { first.total += entry.bytes; });
    report();
    var failed = 0;
    return Promise.all(group.map(function (entry) {
      return fetchOnce(entry.url).then(function () {
        first.done += entry.bytes;
        report();
      }, function () { ++failed; });
    })).then(function () {
      if (failed) say(failed + ' of the first screen\'s sounds could not be fetched; they will be tried again when played');
      // Decoded now too (audio.js), so that a first touch waits on no decoding.
      if (window.riseeyeAudio && riseeyeAudio.prepare) group.forEach(function (entry) { if (entry.url.indexOf('media/Audio/') === 0) riseeyeAudio.prepare(entry.file); });
    });
  }).then(function () { first.ready = true; });

  // The app starts once the first group is in hand (or given up on).
  if (window.Module) {
    Module.preRun = Module.preRun || [];
    Module.preRun.push(function () {
      if (first.ready) return;
      addRunDependency('riseeye-media');
      whenFirst.then(function () { removeRunDependency('riseeye-media'); });
    });
  }
})();
