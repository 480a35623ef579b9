// The page: its loading screen, the app's runtime (Module), and what the app's WebAssembly
// reaches of the page's scripts. Every other script of the page is imported from here; the
// app's own scripts (riseeye.data.js, riseeye.js) are loaded only once these have run, so the
// audio graph and its unlock are in place before the app loads, and the media's hold on
// the app's start is there before it can start (index.html preloads all of them at once).
import {wasmArrived, wasmModule} from './early.js';
import {audio, notifyChanges} from './audio.js';
import {listedReady, media, onFirstScreenProgress, scriptedStart} from './media.js';
import {clips} from './recorder.js';
import {mirror} from './mirror.js';
import {offline} from './offline.js';
import {video} from './video.js';

const kAppScripts = ['riseeye.data.js', 'riseeye.js'];

const loading = document.getElementById('loading');
const statusLine = document.getElementById('status');
const fill = document.getElementById('fill');
const params = new URLSearchParams(location.search);
const script = params.get('script');

function progress(fraction, text) {
  const percent = Math.max(0, Math.min(100, Math.round(fraction * 100)));
  fill.style.width = percent + '%';
  loading.setAttribute('aria-valuenow', String(percent));
  if (text) statusLine.textContent = text;
}

// The page's own record of how it went, for people and for the page's tests.
const page = {state: 'loading', error: '', firstFrameMs: 0, notices: []};

// What the person should know but that does not stop the toy (settings that will not be
// kept, a script that was not played): said once each, in the page and on the console.
const noticeLine = document.getElementById('notice');
const noticed = new Set();
let noticeTimer = 0;
function notice(what, text, detail) {
  if (noticed.has(what)) return;
  noticed.add(what);
  page.notices.push(text);
  console.warn('riseeye: ' + text + (detail ? ' (' + detail + ')' : ''));
  noticeLine.textContent = text;
  noticeLine.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { noticeLine.hidden = true; }, 8000);
}

// Bytes arrived and expected, of the wasm, the packaged files and the first screen's sounds.
// The bar is drawn again once an animation frame however many parts arrive in it, and stays
// full once everything is there.
const arrived = {wasm: [0, 0], data: [0, 0], media: [0, 0]};
let barQueued = false, starting = false;
function update() {
  if (barQueued || starting) return;
  barQueued = true;
  requestAnimationFrame(() => {
    barQueued = false;
    if (starting) return;
    const done = arrived.wasm[0] + arrived.data[0] + arrived.media[0];
    const total = arrived.wasm[1] + arrived.data[1] + arrived.media[1];
    if (total > 0) progress(done / total, 'Loading…');
  });
}
// `said`: the app has written the reason to the console already.
function fail(detail, said) {
  page.state = 'failed';
  page.error = detail;
  if (!said) console.error('riseeye: ' + detail);
  statusLine.textContent = 'The toy could not start: ' + detail;
}

// The bytes of a response, counted as they come (`onPart` with each part's size), and an
// error once there are more than `limit` of them: a response may carry no length, or a wrong
// one.
async function readBody(response, {limit = Infinity, onPart = () => {}} = {}) {
  const reader = response.body.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const part = await reader.read();
    if (part.done) break;
    size += part.value.length;
    if (size > limit) {
      reader.cancel().catch(() => {});
      throw new Error('it is larger than ' + limit + ' bytes');
    }
    chunks.push(part.value);
    onPart(part.value.length);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

// The wasm, compiled as it arrived (early.js), instantiated for the app's runtime.
wasmArrived.onProgress = () => {
  arrived.wasm = [wasmArrived.done, wasmArrived.total];
  update();
};
function instantiateWasm(imports, ready) {
  wasmModule.then((module) => WebAssembly.instantiate(module, imports).then(
      (instance) => ready(instance, module)))
      .catch((error) => fail('cannot load riseeye.wasm: ' + error.message));
  return {};
}

// The page is busy while a video plays and for a moment after each touch or key (the press's
// sounds, figure and lights): the offline copy waits for it then.
const kBusyAfterInputMs = 3000;
let lastInput = -Infinity;
for (const name of ['pointerdown', 'touchstart', 'keydown']) {
  document.addEventListener(name, () => { lastInput = performance.now(); }, {capture: true, passive: true});
}
function pageBusy() {
  const element = video.element();
  return (element && !element.paused) || performance.now() - lastInput < kBusyAfterInputMs;
}

// What starts once the first frame is on the screen: the first screen's sounds, then the
// pictures, sounds and videos of later screens (a touch's own are fetched at once whenever it
// asks), the audio context that decodes and plays them, and the offline copy, which a
// scripted page leaves alone as it leaves the saved settings.
function afterFirstFrame() {
  media.background();
  audio.openAfterFirstFrame();
  if (!scripted) offline.start({busy: pageBusy});
}

function pageEvent(what, detail) {
  if (what === 'first-frame') {
    page.firstFrameMs = performance.now();
    page.state = 'running';
    loading.className = 'gone';
    // The next animation frame is the one after the browser presented the first drawing;
    // what the first screen does not draw starts after it, so that none of it holds up that
    // drawing's way to the screen.
    requestAnimationFrame(() => {
      performance.mark('riseeye-first-frame');
      setTimeout(afterFirstFrame, 0);
    });
  } else if (what === 'failed') {
    loading.className = '';
    fail(detail, true);
  } else if (what === 'done') {
    page.state = 'done';
  } else if ((what === 'started' || what === 'storage') && detail) {
    // At the start the storage has already said why it cannot be read.
    notice('storage', 'Your settings will not be kept in this browser',
           what === 'storage' ? detail : '');
  }
}

// The app's runtime reads its options from here, and calls back into the page through it.
const Module = window.Module = {
  canvas: document.getElementById('canvas'),
  arguments: [],
  preRun: [],
  // "Downloading data... (12/345)" from the packaged files' loader.
  setStatus(text) {
    const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
    if (m) {
      arrived.data = [Number(m[1]), Number(m[2])];
      update();
    }
  },
  instantiateWasm,
  // Nothing left to wait for; a scripted page's preRun may add its media after that.
  monitorRunDependencies(left) {
    starting = left === 0;
    if (starting) progress(1, 'Starting…');
  },
  riseeyePageEvent: pageEvent,
};

// A picture of a later screen is put where the app reads it when it arrives.
media.placePictures((file, bytes) => {
  FS.mkdirTree(file.slice(0, file.lastIndexOf('/')));
  FS.writeFile(file, bytes);
});
// The app starts once the media list is in, so that what it asks for is found. A scripted
// page waits for the first screen's sounds and every picture too, and counts them on its bar.
Module.preRun.push(() => {
  addRunDependency('riseeye-media');
  (script ? scriptedStart() : listedReady).then(() => removeRunDependency('riseeye-media'));
});
if (script) {
  onFirstScreenProgress((done, total) => {
    arrived.media = [done, total];
    update();
  });
}

// The script option: fetched before main runs and handed to it as a file. It comes from the
// page's address, which anyone can write into a link: only a script of the page's own site is
// read, and no more of it than the app would take. One that cannot be played is said once, and
// the toy starts as it does without one.
const kScriptMaxBytes = 4 * 1024 * 1024;
let scripted = false;

async function fetchScript(name) {
  let address;
  try {
    address = new URL(name, location.href);
  } catch (error) {
    throw new Error('it is not a web address');
  }
  if (address.origin !== location.origin) throw new Error("it is not on this page's site");
  const response = await fetch(address);
  if (!response.ok) throw new Error('HTTP ' + response.status);
  return readBody(response, {limit: kScriptMaxBytes});
}

// A name as long as the address allows would make the message as long: its start is enough.
const shortName = (name) => (name.length > 80 ? name.slice(0, 80) + '…' : name);

if (script) {
  Module.preRun.push(() => {
    addRunDependency('script');
    fetchScript(script).then((bytes) => {
      FS.writeFile('/tmp/page-script.txt', bytes);
      Module.arguments.push('--script', '/tmp/page-script.txt');
      for (const name of ['trace-material', 'trace-watch']) {
        for (const value of params.getAll(name)) Module.arguments.push('--' + name, value);
      }
      scripted = true;
    }, (error) => {
      notice('script', 'The script ' + shortName(script) + ' was not played: ' + error.message);
    }).finally(() => removeRunDependency('script'));
  });
}

// What the app's WebAssembly calls (Engine/Backends/Web) and the page's tests read.
notifyChanges(() => {
  if (Module._riseeye_web_audio_changed) Module._riseeye_web_audio_changed();
});
mirror.connect((id, action, value) => {
  if (Module._riseeye_web_control) Module._riseeye_web_control(id, action, value);
});
Object.assign(window, {riseeyePage: page, riseeyeAudio: audio, riseeyeVideo: video,
                       riseeyeMedia: media, riseeyeOffline: offline, riseeyeMirror: mirror,
                       riseeyeClips: clips});

// Ask the browser not to clear the saved settings when it is short of space.
if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});

// A lost context may come back only when the page says it wants it back.
Module.canvas.addEventListener('webglcontextlost', (e) => e.preventDefault());
// No context menu from a long press; no zoom from a double tap or a pinch.
for (const name of ['contextmenu', 'gesturestart', 'dblclick']) {
  document.addEventListener(name, (e) => e.preventDefault());
}

// In order, as the page would run them from its own tags.
for (const src of kAppScripts) {
  const tag = document.createElement('script');
  tag.src = src;
  tag.async = false;
  tag.addEventListener('error', () => fail('cannot load ' + src));
  document.body.appendChild(tag);
}
