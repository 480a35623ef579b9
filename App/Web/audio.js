// The page's sound: one audio context for the page's life, and the nodes the app's sound
// device (Engine/Backends/Web/WebAudioDevice) plays through. Loaded before the app, so that
// the context exists, and the first touch can start it, while the app still loads.
//
// A phone's browser starts an audio context suspended and lets the page start it only inside
// a user gesture; some accept only the end of a touch. So every touch start, touch end,
// pointer up, click and key press tries, until the context reports "running". The app
// suspends it while the page is hidden (suspend(true)) and resumes it when the page comes
// back; when the browser refuses that resume, the next gesture tries again.
//
// Clips come through riseeyeMedia (media.js) and are decoded once and kept. The app is told
// (Module._riseeye_web_audio_changed) when a clip is decoded or fails, and when the context
// starts running, so that what waited for either starts then.
//
// The graph: source → (a one-shot's own gain) → the channel's gain → master → destination.
// `master` is there for the page's tests, which record what reaches the destination.
(function () {
  var Context = window.AudioContext || window.webkitAudioContext;
  var audio = window.riseeyeAudio = {ok: false, error: '', context: null, master: null};
  if (!Context) {
    audio.error = 'this browser has no Web Audio';
    return;
  }
  var context;
  try {
    context = new Context({latencyHint: 'interactive'});
  } catch (error) {
    audio.error = 'the audio context could not be made: ' + error.message;
    return;
  }
  var master = context.createGain();
  master.connect(context.destination);
  audio.ok = true;
  audio.context = context;
  audio.master = master;

  var kLoading = 0, kReady = 1, kFailed = 2, kUnreachable = 3;
  var clips = {};     // file → {state, buffer, lead, error}
  var channels = {};  // id → gain node
  var voices = {};    // id → {source, gain}
  var nextVoice = 1;
  var attached = false;
  var held = false;   // the app is in the background
  var noop = function () {};

  // Told once the running script is done, never inside one of the app's own calls here.
  function changed() {
    Promise.resolve().then(function () {
      if (attached && window.Module && Module._riseeye_web_audio_changed) {
        Module._riseeye_web_audio_changed();
      }
    });
  }

  function channelNode(id) {
    if (!channels[id]) {
      channels[id] = context.createGain();
      channels[id].connect(master);
    }
    return channels[id];
  }

  function forget(id) {
    var voice = voices[id];
    if (!voice) return;
    delete voices[id];
    voice.source.onended = null;
    voice.source.disconnect();
    if (voice.gain) voice.gain.disconnect();
  }

  function decoded(entry, file, buffer) {
    var lead = Number(window.riseeyeMedia.lead(file));
    entry.lead = isFinite(lead) && lead > 0 && lead < buffer.duration ? lead : 0;
    entry.buffer = buffer;
    entry.state = kReady;
    changed();
  }

  function failed(entry, state, error) {
    entry.state = state;
    entry.error = (error && error.message) || String(error || 'unknown error');
    changed();
  }

  // The first touch (or key, or click) starts the context; a silent sound played inside the
  // gesture is what older phone browsers ask for besides.
  function unlock() {
    if (held || context.state === 'running') return;
    var resumed = context.resume();
    if (resumed && resumed.catch) resumed.catch(noop);
    var poke = context.createBufferSource();
    poke.buffer = context.createBuffer(1, 1, context.sampleRate);
    poke.connect(context.destination);
    poke.start(0);
  }
  ['touchstart', 'touchend', 'pointerup', 'click', 'keydown'].forEach(function (name) {
    window.addEventListener(name, unlock, {capture: true, passive: true});
  });
  context.addEventListener('statechange', function () {
    if (context.state === 'running') changed();
  });

  // The app's device, through BrowserAudioGraph. Numbers and file paths only.
  audio.attach = function () { attached = true; };
  audio.prepare = function (file) {
    var entry = clips[file];
    if (entry && entry.state !== kUnreachable) return;
    entry = clips[file] = {state: kLoading, buffer: null, lead: 0, error: ''};
    if (!window.riseeyeMedia) {
      failed(entry, kUnreachable, 'the page has no media script');
      return;
    }
    window.riseeyeMedia.bytes(file).then(function (bytes) {
      // The bytes are shared with others who ask for the file, and decoding takes its buffer
      // away: a copy goes to the decoder.
      var done = context.decodeAudioData(bytes.slice(0), function (buffer) {
        decoded(entry, file, buffer);
      }, function (error) {
        failed(entry, kFailed, error || 'the browser cannot decode it');
      });
      if (done && done.catch) done.catch(noop);
    }, function (error) { failed(entry, kUnreachable, error); });
  };
  audio.clipState = function (file) { return clips[file] ? clips[file].state : kLoading; };
  audio.clipError = function (file) { return clips[file] ? clips[file].error : ''; };
  audio.running = function () { return context.state === 'running'; };
  audio.start = function (channel, file, offset, length, loop, scale) {
    var clip = clips[file];
    if (!clip || clip.state !== kReady) return 0;
    var buffer = clip.buffer;
    var end = length > 0 ? Math.min(buffer.duration, clip.lead + length) : buffer.duration;
    var at = clip.lead + Math.max(0, offset);
    if (at >= end) {
      if (!loop) return 0;
      at = clip.lead;
    }
    var source = context.createBufferSource();
    source.buffer = buffer;
    source.loop = loop;
    source.loopStart = clip.lead;
    source.loopEnd = end;
    var gain = null;
    if (scale >= 0) {
      gain = context.createGain();
      gain.gain.value = scale;
      gain.connect(channelNode(channel));
      source.connect(gain);
    } else {
      source.connect(channelNode(channel));
    }
    var id = nextVoice++;
    voices[id] = {source: source, gain: gain};
    source.onended = function () { forget(id); };
    // No duration: one would hold even after the loop is turned on. A clip that does not
    // loop plays to its buffer's end (an encoder's padding after its length is silence).
    source.start(0, at);
    return id;
  };
  audio.sounding = function (id) { return Boolean(voices[id]); };
  audio.stop = function (id) {
    var voice = voices[id];
    if (!voice) return;
    try { voice.source.stop(); } catch (error) { /* never started or already stopped */ }
    forget(id);
  };
  audio.setLoop = function (id, loop, length) {
    var voice = voices[id];
    if (!voice) return;
    voice.source.loop = loop;
    var lead = voice.source.loopStart;
    if (length > 0) voice.source.loopEnd = Math.min(voice.source.buffer.duration, lead + length);
  };
  audio.setVolume = function (channel, volume) { channelNode(channel).gain.value = volume; };
  audio.close = function (channel) {
    if (!channels[channel]) return;
    channels[channel].disconnect();
    delete channels[channel];
  };
  audio.suspend = function (on) {
    held = on;
    var done = on ? context.suspend() : context.resume();
    if (done && done.catch) done.catch(noop);
  };
  // Sources playing now, for the page's tests.
  audio.voices = function () { return Object.keys(voices).length; };
})();
