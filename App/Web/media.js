// The page's sounds and videos. They are not in the packaged files (riseeye.data), so the
// first screen waits for none of them: each file is fetched by its own URL, once, when the
// app first asks for it.
//
// The app names a clip by its path in the virtual file system (/app/Resources/Audio/x.wav);
// the page serves it under media/ with the same relative path.
(function () {
  var kResources = '/app/Resources/';
  var fetched = {};

  window.riseeyeMedia = {
    // The URL the page serves the file at; '' for a path outside the resources.
    url: function (file) {
      if (typeof file !== 'string' || file.indexOf(kResources) !== 0) return '';
      var relative = file.slice(kResources.length);
      if (relative === '' || relative.split('/').indexOf('..') >= 0) return '';
      return 'media/' + relative.split('/').map(encodeURIComponent).join('/');
    },
    // A promise of the file's bytes (an ArrayBuffer), fetched once and kept; a failed fetch
    // is forgotten, so the next ask tries again.
    bytes: function (file) {
      var url = this.url(file);
      if (!url) return Promise.reject(new Error('not a media file: ' + file));
      if (!fetched[url]) {
        fetched[url] = fetch(url).then(function (response) {
          if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
          return response.arrayBuffer();
        });
        fetched[url].catch(function () { delete fetched[url]; });
      }
      return fetched[url];
    },
    // Seconds of silence a decoder puts before the sound's first sample (an encoder's
    // lead-in), which a player skips so that the sound starts, and loops, where it should.
    // None for WAV.
    lead: function (file) { return 0; },
  };
})();
