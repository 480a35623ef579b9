// The page's clips: what the canvas shows, with all of the page's sound, recorded into a
// file a person can send (the app's record control, Engine/Backends/Web/WebPlatform.cpp).
//
// The picture: after the app has drawn everything but its own record controls (they are off
// the record), it calls frame(), which copies the canvas into a canvas of the recording's own
// (its longer side at most kLongestSide, so a phone's large screen costs the encoder no more
// than a clip needs), at most kFramesPerSecond times a second; that canvas's captureStream is
// the clip's video. The copy stays on the GPU where the browser has one, and the encoder runs
// off the page's thread; with software GL the copy reads every pixel back, which costs frames.
// The sound: a MediaStreamAudioDestinationNode fed from the page's master gain (audio.js),
// which every sound of the app passes; the video element's own sound is routed into that
// graph (createMediaElementSource) at the first recording, and stays there.
// The file: MP4 where the browser's MediaRecorder offers it, else WebM, into which the
// duration is written afterwards (webm-duration.js), since a recorder's WebM has none.
//
// A clip ends at its limit, by the app's stop, or when the page is hidden (a hidden page
// gets no frames, and a phone may end it). The finished clip waits until share(), called
// from the app's share control (inside its tap, as the Web Share API asks): shared as a file
// where navigator.canShare says the browser can, else downloaded.
import {audio} from './audio.js';
import {video} from './video.js';
import {withDuration} from './webm-duration.js';

const kUnavailable = 0, kIdle = 1, kRecording = 2, kReady = 3;
const kLongestSide = 960;
const kTypes = ['video/mp4;codecs=avc1.42E01F,mp4a.40.2', 'video/mp4;codecs=avc1,mp4a.40.2',
                'video/mp4', 'video/webm;codecs=vp8,opus', 'video/webm;codecs=vp9,opus',
                'video/webm'];
const kVideoBits = 2000000, kAudioBits = 128000;
const kFramesPerSecond = 30;

let state = kIdle;
let canvas = null, context = null, destination = null, videoRouted = false;
let recorder = null, chunks = [], startedAt = 0, seconds = 0, limitTimer = 0;
let lastCopy = -Infinity;
let clip = null;       // {blob, name, type, seconds}
let finishing = null;  // the promise of the clip being finished

// What happened, for the page's tests.
export const clips = {type: '', error: '', frames: 0, startedAt: 0, shared: [], downloads: []};

// The audio context may not be made yet: what it could do is asked of its kind.
function supported() {
  const Context = window.AudioContext || window.webkitAudioContext;
  return typeof MediaRecorder === 'function' && audio.ok && !!Context &&
         typeof Context.prototype.createMediaStreamDestination === 'function' &&
         typeof HTMLCanvasElement.prototype.captureStream === 'function';
}

export function typeToRecord(prefer = '') {
  const wanted = prefer ? kTypes.filter((t) => t.startsWith(prefer)) : kTypes;
  return wanted.find((t) => MediaRecorder.isTypeSupported(t)) || '';
}

function fail(why) {
  clips.error = why;
  console.warn('riseeye: the clip could not be recorded: ' + why);
  state = kIdle;
}

function soundStream() {
  const context = audio.open();
  if (!context) throw new Error('the page has no sound: ' + audio.error);
  if (!destination) {
    destination = context.createMediaStreamDestination();
    audio.master.connect(destination);
  }
  if (!videoRouted) {
    videoRouted = true;
    try {
      const source = context.createMediaElementSource(video.ensureElement());
      source.connect(audio.master);
    } catch (error) {
      console.warn('riseeye: a video\'s sound stays out of clips: ' + error.message);
    }
  }
  return destination.stream;
}

function pictureCanvas(source) {
  const scale = Math.min(1, kLongestSide / Math.max(source.width, source.height));
  const even = (n) => Math.max(2, Math.floor(n * scale / 2) * 2);
  if (!canvas) {
    canvas = document.createElement('canvas');
    canvas.setAttribute('aria-hidden', 'true');
    canvas.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;' +
                           'pointer-events:none;z-index:-1';
    document.body.appendChild(canvas);
  }
  canvas.width = even(source.width);
  canvas.height = even(source.height);
  context = canvas.getContext('2d', {alpha: false});
  return canvas;
}

function start(source, limitSeconds, prefer = '') {
  if (state === kRecording || !supported()) return;
  const type = typeToRecord(prefer);
  if (!type) return fail('this browser records no MP4 or WebM');
  const picture = pictureCanvas(source);
  context.drawImage(source, 0, 0, picture.width, picture.height);
  let stream;
  try {
    stream = picture.captureStream(kFramesPerSecond);
    for (const track of soundStream().getAudioTracks()) stream.addTrack(track);
    recorder = new MediaRecorder(stream, {mimeType: type, videoBitsPerSecond: kVideoBits,
                                          audioBitsPerSecond: kAudioBits});
  } catch (error) {
    return fail(error.message);
  }
  clips.type = type;
  clips.frames = 0;
  chunks = [];
  clip = null;
  const made = recorder;
  made.ondataavailable = (e) => { if (e.data && e.data.size) chunks.push(e.data); };
  finishing = new Promise((resolve) => {
    made.onstop = () => resolve(finish(made, type));
  });
  made.onerror = (e) => fail((e.error && e.error.message) || 'the recorder stopped');
  made.start(1000);
  startedAt = clips.startedAt = performance.now();
  seconds = 0;
  state = kRecording;
  clearTimeout(limitTimer);
  if (limitSeconds > 0) limitTimer = setTimeout(stop, limitSeconds * 1000);
}

function stop() {
  clearTimeout(limitTimer);
  if (state !== kRecording || !recorder) return;
  seconds = (performance.now() - startedAt) / 1000;
  state = kReady;  // the clip is there in a moment; share() waits for it
  try {
    recorder.stop();
  } catch (error) {
    fail(error.message);
  }
  recorder = null;
}

async function finish(made, type) {
  const base = type.split(';')[0];
  let blob = new Blob(chunks, {type: base});
  chunks = [];
  if (base === 'video/webm') {
    const fixed = withDuration(new Uint8Array(await blob.arrayBuffer()), seconds * 1000);
    if (fixed) blob = new Blob([fixed], {type: base});
    else console.warn('riseeye: the clip\'s length could not be written into it');
  }
  if (!blob.size) {
    fail('the recorder gave no data');
    return null;
  }
  const stamp = new Date().toISOString().replace(/[:T]/g, '-').replace(/\..*/, '');
  clip = {blob, type: base, seconds,
          name: `riseeye-${stamp}.${base === 'video/mp4' ? 'mp4' : 'webm'}`};
  return clip;
}

function download(ready) {
  const url = URL.createObjectURL(ready.blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = ready.name;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  clips.downloads.push({name: ready.name, size: ready.blob.size, type: ready.type});
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function handedOn() {
  if (state === kReady) state = kIdle;
  clip = null;
}

// Inside the share control's tap: share() is called in the app's frame of that tap, and the
// clip is in hand by then (it was finished when the recording stopped), so the share starts
// while the tap's activation holds.
function share() {
  if (state !== kReady) return;
  const offer = (ready) => {
    if (!ready) return;
    const file = new File([ready.blob], ready.name, {type: ready.type});
    const files = {files: [file]};
    let canShare = false;
    try {
      canShare = typeof navigator.share === 'function' && typeof navigator.canShare === 'function' &&
                 navigator.canShare(files);
    } catch (error) {
      canShare = false;
    }
    if (!canShare) {
      download(ready);
      handedOn();
      return;
    }
    navigator.share({...files, title: 'Rise-eye device'}).then(() => {
      clips.shared.push({name: ready.name, size: ready.blob.size, type: ready.type});
      handedOn();
    }, (error) => {
      // Dismissed by the person: the clip stays offered. Refused: kept as a download.
      if (error && error.name === 'AbortError') return;
      download(ready);
      handedOn();
    });
  };
  if (clip) offer(clip);
  else if (finishing) finishing.then(offer);
}

document.addEventListener('visibilitychange', () => { if (document.hidden) stop(); });
window.addEventListener('pagehide', stop);

Object.assign(clips, {
  // Numbers for the app (WebPlatform.cpp): 0 cannot record, 1 idle, 2 recording, 3 a clip
  // ready to share.
  state() { return supported() ? state : kUnavailable; },
  seconds() { return state === kRecording ? (performance.now() - startedAt) / 1000 : seconds; },
  start,
  stop,
  share,
  // The app's picture without its record controls, at the end of each frame drawn.
  frame(source) {
    if (state !== kRecording || !context) return;
    // The clip runs at kFramesPerSecond: a faster page copies only the frames it keeps.
    const now = performance.now();
    if (now - lastCopy < 1000 / kFramesPerSecond - 2) return;
    lastCopy = now;
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
    ++clips.frames;
  },
  // The finished clip (the page's tests read it); null until there is one.
  clip() { return finishing ? finishing : Promise.resolve(null); },
});
