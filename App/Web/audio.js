// The page's sound: one audio context for the page's life, and the nodes the app's sound
// device (Engine/Backends/Web/WebAudioDevice) plays through. The graph is there before the app
// loads, so that the app can ask for its sounds and the first touch can start them while the
// app still loads; the context itself is made only once the first frame is drawn (in the first
// idle moment after it), or by the first gesture if that comes sooner: a browser's first
// audio context holds the page's thread a long while (180 to 340 ms in headless chromium), and
// the first screen plays nothing before a touch. A scripted page makes it at once, as its
// first frames play sounds as the headless run does. Until it is made, volumes are kept and
// clips fetched but not decoded; audio.opened settles with the context once it is there.
//
// A phone's browser starts an audio context suspended and lets the page start it only inside
// a user gesture; some accept only the end of a touch. So every touch start, touch end,
// pointer up, click and key press tries, until the context reports "running". The app
// suspends it while the page is hidden (suspend(true)) and resumes it when the page comes
// back; when the browser refuses that resume, the next gesture tries again. Starting may take
// the browser a second or more; the app asks which gesture its frame takes meanwhile
// (unlockingGesture), so that the sounds of the one that starts the context wait for it.
//
// Clips come through the page's media (media.js) and are decoded ahead of need: the first
// screen's as soon as they are fetched, so that a first touch waits on no decoding, and once
// the first frame is drawn the others, one at a time while the page is idle, in the order the
// page fetches them. Decoded sounds are kept within a budget (audio.budget, 64 MiB; all of
// the toy's would take about 155 MB as 32-bit samples): decoding ahead stops at three
// quarters of it, and past it the sounds used longest ago go (never the first screen's, nor
// one playing) and are decoded again at their next play. The app is told (the listener given
// to notifyChanges) when a clip is decoded or fails, and when the context starts running, so
// that what waited for either starts then.
//
// The graph: source → (a one-shot's own gain) → the channel's gain → master → destination.
// `master` is there for the page's tests, which record what reaches the destination.
import {media, firstScreen, mediaInOrder} from './media.js';
import {unlockOn} from './unlock.js';

const kGestures = ['touchstart', 'touchend', 'pointerup', 'click', 'keydown'];
const kLoading = 0, kReady = 1, kFailed = 2, kUnreachable = 3;
const kDecodedBudget = 64 * 1024 * 1024;

let listener = null;

// The app's device, through BrowserAudioGraph. Numbers and file paths only.
export const audio = {ok: false, error: '', context: null, master: null, budget: kDecodedBudget};

// The app's notice of news from the graph; told only once the app has attached.
export function notifyChanges(onChange) { listener = onChange; }

function openContext() {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return {error: 'this browser has no Web Audio'};
  try {
    return {context: new Context({latencyHint: 'interactive'})};
  } catch (error) {
    return {error: 'the audio context could not be made: ' + error.message};
  }
}

// Settles with the context once it is made (never, where it cannot be).
let contextMade = null;
audio.opened = new Promise((resolve) => { contextMade = resolve; });

if (window.AudioContext || window.webkitAudioContext) serve();
else audio.error = 'this browser has no Web Audio';

function serve() {
  let context = null, master = null;
  audio.ok = true;

  const clips = new Map();     // file → {state, buffer, lead, error, bytes, used, readyMs, settled}
  const channels = new Map();  // id → {volume, node}: the node once the context is made
  const voices = new Map();    // id → {source, gain}
  let nextVoice = 1;
  let attached = false;
  let held = false;  // the app is in the background
  const firstFiles = new Set();  // the first screen's sounds: never let go
  let decodedBytes = 0;
  let uses = 0;  // a clock of uses, for which sound was used longest ago
  let aheadDone = false;  // decoding ahead has stopped (all done, or the budget reached)
  const noop = () => {};
  const waiting = [];  // what waits for the context: decodes

  // Makes the context (once; false where it cannot be made, said once) and what waited for it.
  function open() {
    if (context) return true;
    if (!audio.ok) return false;
    const made = openContext();
    if (!made.context) {
      audio.ok = false;
      audio.error = made.error;
      console.error('riseeye: the page plays without sound: ' + made.error);
      for (const then of waiting.splice(0)) then();
      return false;
    }
    context = audio.context = made.context;
    master = audio.master = context.createGain();
    master.connect(context.destination);
    for (const [id, channel] of channels) channelNode(id).gain.value = channel.volume;
    context.addEventListener('statechange', () => {
      if (context.state === 'running') changed();
    });
    if (held) {
      const done = context.suspend();
      if (done && done.catch) done.catch(noop);
    }
    contextMade(context);
    for (const then of waiting.splice(0)) then();
    changed();
    return true;
  }
  // `then` once the context is made, or at once if it is there or cannot be made.
  function withContext(then) {
    if (context || !audio.ok) then();
    else waiting.push(then);
  }

  // Told once the running script is done, never inside one of the app's own calls here.
  function changed() {
    Promise.resolve().then(() => {
      if (attached && listener) listener();
    });
  }

  function channelOf(id) {
    if (!channels.has(id)) channels.set(id, {volume: 1, node: null});
    return channels.get(id);
  }
  function channelNode(id) {
    const channel = channelOf(id);
    if (!channel.node) {
      channel.node = context.createGain();
      channel.node.connect(master);
    }
    return channel.node;
  }

  function forget(id) {
    const voice = voices.get(id);
    if (!voice) return;
    voices.delete(id);
    voice.source.onended = null;
    voice.source.disconnect();
    if (voice.gain) voice.gain.disconnect();
  }

  function decoded(entry, file, buffer) {
    // Let go meanwhile (the budget) or asked for again: this decode is not the entry's.
    if (clips.get(file) !== entry) return;
    const lead = Number(media.lead(file));
    entry.lead = isFinite(lead) && lead > 0 && lead < buffer.duration ? lead : 0;
    entry.buffer = buffer;
    entry.state = kReady;
    entry.bytes = buffer.length * buffer.numberOfChannels * 4;
    entry.used = ++uses;
    entry.readyMs = performance.now();
    decodedBytes += entry.bytes;
    keepWithinBudget(file);
    changed();
  }

  function playing(file) {
    for (const voice of voices.values()) if (voice.file === file) return true;
    return false;
  }

  // The sounds used longest ago go first; the first screen's, those playing and the one just
  // decoded (a play may wait for it) stay.
  function keepWithinBudget(justDecoded) {
    while (decodedBytes > audio.budget) {
      let oldest = null, oldestFile = '';
      for (const [file, entry] of clips) {
        if (entry.state !== kReady || file === justDecoded || firstFiles.has(file) ||
            playing(file)) continue;
        if (!oldest || entry.used < oldest.used) {
          oldest = entry;
          oldestFile = file;
        }
      }
      if (!oldest) return;
      clips.delete(oldestFile);
      decodedBytes -= oldest.bytes;
    }
  }

  // Starts the clip's fetch and decode unless it is decoded or on its way; a promise that
  // settles when the decode has.
  function prepare(file) {
    let entry = clips.get(file);
    if (entry && entry.state !== kUnreachable) return entry.settled;
    entry = {state: kLoading, buffer: null, lead: 0, error: '', bytes: 0, used: 0, readyMs: 0,
             settled: null};
    clips.set(file, entry);
    entry.settled = new Promise((settle) => {
      media.bytes(file).then((bytes) => withContext(() => {
        if (!context) {
          failed(entry, kFailed, audio.error);
          settle();
          return;
        }
        // The bytes are shared with others who ask for the file, and decoding takes its
        // buffer away: a copy goes to the decoder.
        const done = context.decodeAudioData(bytes.slice(0), (buffer) => {
          decoded(entry, file, buffer);
          settle();
        }, (error) => {
          failed(entry, kFailed, error || 'the browser cannot decode it');
          settle();
        });
        if (done && done.catch) done.catch(noop);
      }), (error) => {
        failed(entry, kUnreachable, error);
        settle();
      });
    });
    return entry.settled;
  }

  // One sound at a time, each when the page is idle, from the first frame on. Not in a
  // scripted page: its game clock follows its frames, and decoding there slowed them on a
  // loaded machine until the output ran ahead of the clips the script moves.
  function decodeAhead(files) {
    if (new URLSearchParams(location.search).has('script')) return;
    const whenIdle = window.requestIdleCallback
        ? (then) => window.requestIdleCallback(then, {timeout: 1000})
        : (then) => setTimeout(then, 50);
    let next = 0;
    const one = () => {
      const page = window.riseeyePage;
      if (!page || !(page.firstFrameMs > 0)) {
        setTimeout(() => whenIdle(one), 100);
        return;
      }
      while (next < files.length && clips.has(files[next])) ++next;
      if (next >= files.length || decodedBytes >= audio.budget * 0.75) {
        aheadDone = true;
        return;
      }
      prepare(files[next++]).then(() => whenIdle(one));
    };
    whenIdle(one);
  }

  function failed(entry, state, error) {
    entry.state = state;
    entry.error = (error && error.message) || String(error || 'unknown error');
    changed();
  }

  // The gestures that tried to start the context, numbered (a touch's start, its end and the
  // pointer's lift and click that follow are one), and the one the app's next frame takes.
  // The app's frame loop asks for its next frame at the end of each, so a frame asked for
  // here comes right after the app's frame that takes the gesture.
  // `tried` is the last gesture that tried to start the context: once it runs, that one's
  // sounds still wait for their clips (a browser may start it between a touch's start and
  // the frame that takes its end, and its state may say so before its statechange comes).
  // Where the context ran before any gesture, the page's first gesture counts as that one.
  let gestures = 0;
  let gestureOfFrame = 0;
  let tried = 0;
  function tookGesture(event) {
    const opens = event.type === 'touchstart' || event.type === 'keydown' ||
                  (event.type === 'pointerup' && event.pointerType !== 'touch');
    const first = gestures === 0;
    const running = audio.running();
    if (running && !first && !(gestures === tried && !opens)) return false;
    if (opens || first) ++gestures;
    if (!running || first) tried = gestures;
    const gesture = gestureOfFrame = gestures;
    requestAnimationFrame(() => {
      if (gestureOfFrame === gesture) gestureOfFrame = 0;
    });
    return true;
  }

  // The first touch (or key, or click) starts the context, making it first if the first frame
  // has not yet; a silent sound played inside the gesture is what older phone browsers ask
  // for besides.
  unlockOn(kGestures, (event) => {
    if (held || !tookGesture(event) || audio.running()) return;
    if (!open()) return;
    const resumed = context.resume();
    if (resumed && resumed.catch) resumed.catch(noop);
    const poke = context.createBufferSource();
    poke.buffer = context.createBuffer(1, 1, context.sampleRate);
    poke.connect(context.destination);
    poke.start(0);
  });

  // The first idle moment after the first frame, unless a gesture made it sooner.
  function openAfterFirstFrame() {
    if (context || !audio.ok) return;
    if (window.requestIdleCallback) window.requestIdleCallback(open, {timeout: 500});
    else setTimeout(open, 50);
  }
  if (new URLSearchParams(location.search).has('script')) open();

  Object.assign(audio, {
    openAfterFirstFrame,
    // The context, made now if it is not yet (a clip's recording asks for it); null where
    // there is none.
    open() { return open() ? context : null; },
    attach() { attached = true; },
    prepare(file) { prepare(file); },
    clipState(file) { return clips.has(file) ? clips.get(file).state : kLoading; },
    clipError(file) { return clips.has(file) ? clips.get(file).error : ''; },
    running() { return !!context && context.state === 'running'; },
    // The gesture this frame takes, if it tried to start the context and that has not run
    // yet, or if it is the one that started it.
    unlockingGesture() {
      if (held) return 0;
      return !audio.running() || gestureOfFrame === tried ? gestureOfFrame : 0;
    },
    start(channel, file, offset, length, loop, scale) {
      const clip = clips.get(file);
      if (!clip || clip.state !== kReady) return 0;
      clip.used = ++uses;
      const buffer = clip.buffer;
      const end = length > 0 ? Math.min(buffer.duration, clip.lead + length) : buffer.duration;
      let at = clip.lead + Math.max(0, offset);
      if (at >= end) {
        if (!loop) return 0;
        at = clip.lead;
      }
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.loop = loop;
      source.loopStart = clip.lead;
      source.loopEnd = end;
      let gain = null;
      if (scale >= 0) {
        gain = context.createGain();
        gain.gain.value = scale;
        gain.connect(channelNode(channel));
        source.connect(gain);
      } else {
        source.connect(channelNode(channel));
      }
      const id = nextVoice++;
      voices.set(id, {source, gain, file});
      source.onended = () => forget(id);
      // No duration: one would hold even after the loop is turned on. A clip that does not
      // loop plays to its buffer's end (an encoder's padding after its length is silence).
      source.start(0, at);
      return id;
    },
    sounding(id) { return voices.has(id); },
    stop(id) {
      const voice = voices.get(id);
      if (!voice) return;
      try { voice.source.stop(); } catch (error) { /* never started or already stopped */ }
      forget(id);
    },
    setLoop(id, loop, length) {
      const voice = voices.get(id);
      if (!voice) return;
      voice.source.loop = loop;
      const lead = voice.source.loopStart;
      if (length > 0) voice.source.loopEnd = Math.min(voice.source.buffer.duration, lead + length);
    },
    setVolume(channel, volume) {
      channelOf(channel).volume = volume;
      if (context) channelNode(channel).gain.value = volume;
    },
    close(channel) {
      if (!channels.has(channel)) return;
      const node = channels.get(channel).node;
      if (node) node.disconnect();
      channels.delete(channel);
    },
    suspend(on) {
      held = on;
      if (!context) return;
      const done = on ? context.suspend() : context.resume();
      if (done && done.catch) done.catch(noop);
    },
    // Sources playing now, for the page's tests.
    voices() { return voices.size; },
    // The decoded sounds, for the page's tests: their bytes, which are decoded, and when each
    // was (page-clock ms).
    decoded() {
      const ready = [], readyAt = {};
      for (const [file, entry] of clips) {
        if (entry.state !== kReady) continue;
        ready.push(file);
        readyAt[file] = entry.readyMs;
      }
      return {bytes: decodedBytes, ready, readyAt, first: [...firstFiles], aheadDone};
    },
  });

  const isSound = (entry) => entry.url.startsWith('media/Audio/');
  firstScreen.then((group) => {
    for (const entry of group) {
      if (!isSound(entry)) continue;
      firstFiles.add(entry.file);
      prepare(entry.file);
    }
    return mediaInOrder;
  }).then((list) => decodeAhead(list.filter(isSound).map((entry) => entry.file)));
}
