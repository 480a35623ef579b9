// The page's videos: one inline video element, made once and reused for every clip, which
// the app's GL renderer takes its pictures from (WebVideoDevice; the element's own sound
// track plays from it).
//
// Why one element: a phone's browser lets a page start a video with sound only on an
// element that was played inside a touch, and the toy's videos start some time after the
// press that asks for them. So at the first touch (its end, as some browsers accept only
// that) this element is played and paused at once, and every clip plays on it afterwards.
// Should a play with sound still be refused, the clip plays silent, and its sound comes
// back at the next touch.
//
// A clip's bytes come through the page's media (media.js: fetched once, shared with any
// prefetch) and play from a Blob: seeking in it needs nothing of the server (iPhone Safari
// plays a video from a URL only where the server answers byte ranges, a service worker's
// cache among them), and a clip fetched before its press plays with no network.
//
// The app keeps a clip's position from game time; the element follows: a clip is sought
// only when it drifts further than kDrift from the app's time.
//
// A clip is named by a token from prepare(); a token of an earlier clip reads as gone.
import {media} from './media.js';
import {unlockOn} from './unlock.js';

const kDrift = 0.2;  // seconds apart before the element is sought to the app's time
const kCorrectEvery = 1000;  // ms between corrections at most, so a slow seek never storms
const kTypes = {webm: 'video/webm', mp4: 'video/mp4', m4v: 'video/mp4', mov: 'video/quicktime'};
// Fewer than the sound's: a touch's start never lets a video's sound out (a phone counts a
// touch's end); a pointer's lift, which comes first, is tried since chromium counts it.
const kGestures = ['touchend', 'pointerup', 'click', 'keydown'];
// A silent moment of WAV (8 kHz, 8-bit, 0.05 s), played by the unlock when no clip is there.
const kSilence = (() => {
  const samples = 400, bytes = new Uint8Array(44 + samples);
  const view = new DataView(bytes.buffer);
  const text = (at, s) => { for (let i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); };
  text(0, 'RIFF'); view.setUint32(4, 36 + samples, true); text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);
  view.setUint32(24, 8000, true); view.setUint32(28, 8000, true);
  view.setUint16(32, 1, true); view.setUint16(34, 8, true);
  text(36, 'data'); view.setUint32(40, samples, true);
  bytes.fill(128, 44);
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return 'data:audio/wav;base64,' + btoa(binary);
})();

let element = null;
// {token, file, source (the Blob's URL once fetched), failed, error, played, wanted, ...}
let clip = null;
let tokens = 0;
let suspended = false;
let lastCorrection = -Infinity;

// The app's device, through WebVideoDevice.
export const video = {
  // What happened, for the page's tests and figures.
  unlocked: false,
  silentPlays: 0,   // clips started without sound, their play with sound refused
  corrections: 0,   // seeks made to follow the app's time
  serial: 0,        // changes with the element's picture (each one presented, a load, a seek)
  presented: 0,     // pictures the element presented (requestVideoFrameCallback)
  uploads: 0,       // pictures uploaded into the app's texture
  appTime: 0,       // the app's time of the clip at the last frame drawn
  shown: null,      // {mediaTime, serial, at}: the picture last uploaded into the app's texture
  // Each play: ms from the app's play to the first picture uploaded after it, and to the
  // first picture the playing clip moved on to.
  plays: [],
  element() { return element; },
  // The element, made now if no clip has made it yet (a recording routes its sound).
  ensureElement() { return ensure(); },

  prepare(file) {
    const url = media.url(file);
    release();
    const prepared = clip = {token: ++tokens, file, source: '', failed: false, error: '',
                             played: false, wanted: false, timing: null};
    if (!url) {
      fail(prepared, 'not a file the page serves');
      return prepared.token;
    }
    media.bytes(file).then((bytes) => {
      if (clip !== prepared) return;
      const extension = (/\.(\w+)$/.exec(url) || [])[1] || '';
      const blob = new Blob([bytes], {type: kTypes[extension.toLowerCase()] || ''});
      prepared.source = URL.createObjectURL(blob);
      const el = ensure();
      el.muted = false;
      el.src = prepared.source;
      el.load();
      if (prepared.wanted && !suspended) start();
    }, (error) => {
      if (clip === prepared) fail(prepared, 'it could not be fetched: ' + error.message);
    });
    return prepared.token;
  },
  // 0 loading, 1 its first picture is there, 2 it cannot be played, 3 gone (another clip
  // took the element).
  status(token) {
    if (!clip || clip.token !== token) return 3;
    if (clip.failed) return 2;
    return showing() ? 1 : 0;
  },
  error(token) { return clip && clip.token === token ? clip.error : ''; },
  play(token, from) {
    if (!own(token) || clip.failed) return;
    if (loaded() && (clip.played || from > 0)) element.currentTime = from;
    clip.played = true;
    clip.wanted = true;
    clip.timing = {file: clip.file, from, at: performance.now(), toPicture: null, toMotion: null};
    video.plays.push(clip.timing);
    if (loaded() && !suspended) start();
  },
  stop(token) {
    if (!own(token)) return;
    clip.wanted = false;
    if (loaded()) element.pause();
  },
  close(token) {
    if (own(token)) release();
  },
  // The page hid (true) or came back.
  suspend(hidden) {
    suspended = hidden;
    if (!clip || !clip.wanted || !loaded()) return;
    if (hidden) element.pause();
    else start();
  },
  // The element's picture for the app's time `time`: its serial (0: none to show), size
  // into out[0], out[1]. Seeks when the element drifted from the app's time.
  frame(token, time, out) {
    if (!own(token) || !showing()) return 0;
    video.appTime = time;
    if (clip.wanted) follow(time);
    if (!element.requestVideoFrameCallback && element.currentTime !== clip.lastTime) {
      clip.lastTime = element.currentTime;
      ++video.serial;
    }
    out[0] = element.videoWidth;
    out[1] = element.videoHeight;
    return video.serial || 1;
  },
  // Writes the element's picture into `texture` of the app's WebGL context `gl`.
  upload(gl, texture, token) {
    if (!own(token) || !texture || !showing()) return false;
    try {
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, element);
    } catch (e) {
      return false;
    }
    ++video.uploads;
    const now = performance.now();
    const mediaTime = clip.presented != null ? clip.presented : element.currentTime;
    video.shown = {mediaTime, serial: video.serial, at: now};
    const timing = clip.timing;
    if (timing && timing.toPicture === null) {
      timing.toPicture = now - timing.at;
      timing.firstMediaTime = mediaTime;
    } else if (timing && timing.toMotion === null && mediaTime > timing.firstMediaTime) {
      timing.toMotion = now - timing.at;
    }
    return true;
  },
};

function own(token) { return clip && clip.token === token; }
// The clip's bytes are on the element; and its first picture with them.
function loaded() { return !!(clip && clip.source && element && element.getAttribute('src') === clip.source); }
function showing() { return loaded() && !clip.failed && element.readyState >= 2; }

function fail(which, why) {
  which.failed = true;
  which.error = why;
  which.wanted = false;
}

// The clip on the element goes: its Blob is let go.
function release() {
  if (clip && clip.source) URL.revokeObjectURL(clip.source);
  if (element && loaded()) {
    element.pause();
    element.removeAttribute('src');
    element.load();
  }
  clip = null;
  video.shown = null;
}

function ensure() {
  if (element) return element;
  element = document.createElement('video');
  // Inline, never full screen on its own; out of the layout's way and not seen: its
  // pictures reach the screen through the app.
  element.setAttribute('playsinline', '');
  element.setAttribute('webkit-playsinline', '');
  element.playsInline = true;
  element.preload = 'auto';
  element.disablePictureInPicture = true;
  element.setAttribute('aria-hidden', 'true');
  element.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;' +
                          'pointer-events:none;z-index:-1';
  document.body.appendChild(element);
  element.addEventListener('error', () => {
    if (!loaded()) return;
    const e = element.error;
    const kinds = {1: 'its loading was stopped', 2: 'a network error while loading it',
                   3: 'it cannot be decoded', 4: 'the browser cannot play it'};
    fail(clip, (e && kinds[e.code] || 'it cannot be played') +
                   (e && e.message ? ': ' + e.message : ''));
  });
  for (const name of ['loadeddata', 'seeked']) element.addEventListener(name, () => { ++video.serial; });
  if (element.requestVideoFrameCallback) {
    const presented = (now, meta) => {
      ++video.serial;
      ++video.presented;
      if (clip) clip.presented = meta.mediaTime;
      element.requestVideoFrameCallback(presented);
    };
    element.requestVideoFrameCallback(presented);
  }
  return element;
}

// Plays with sound; refused that (no touch has unlocked the element yet), plays silent.
function start() {
  const token = clip.token;
  const played = element.play();
  if (!played || !played.catch) return;
  played.catch((e) => {
    if (!own(token) || !clip.wanted || e.name !== 'NotAllowedError' || element.muted) return;
    ++video.silentPlays;
    console.warn('riseeye: the video plays without sound until the page is touched');
    element.muted = true;
    element.play().catch(() => {});
  });
}

function follow(time) {
  const el = element;
  if (el.seeking) return;
  if (isFinite(el.duration) && time >= el.duration) return;  // the end: the app ends it
  if (Math.abs(el.currentTime - time) <= kDrift) return;
  const now = performance.now();
  if (now - lastCorrection < kCorrectEvery) return;
  lastCorrection = now;
  ++video.corrections;
  el.currentTime = time;
}

// Inside a touch's end, a click or a key: play the element and pause it again, so that
// later plays with sound are allowed. Until one such play has gone through, each of these
// events tries again, since a browser may count only some of them (iPhone Safari: the
// touch's end). A clip on the element plays silent for it and keeps its place; a clip
// that plays silent, its sound refused, gets its sound.
unlockOn(kGestures, () => {
  const el = ensure();
  const held = loaded() && !clip.failed ? clip : null;
  if (held && held.wanted) {
    if (video.unlocked && !el.muted) return;
    el.muted = false;
    el.play().then(() => { video.unlocked = true; }, () => {});
    return;
  }
  if (video.unlocked) return;
  const place = el.currentTime;
  if (held) el.muted = true;
  else if (el.getAttribute('src') !== kSilence) el.src = kSilence;
  el.play().then(() => {
    video.unlocked = true;
    settle(held, place);
  }, () => settle(held, place));
});

// After the unlock's play: the clip back where it was, or the silence let go.
function settle(held, place) {
  const el = element;
  if (held) {
    if (clip !== held || !loaded()) return;
    el.muted = false;
    if (held.wanted) return;  // the app started it meanwhile: it plays on, with its sound
    el.pause();
    el.currentTime = place;
  } else if (el.getAttribute('src') === kSilence) {
    el.pause();
    el.removeAttribute('src');
    el.load();
  }
}
