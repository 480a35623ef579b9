// The page: its loading screen, the app's runtime (Module), and what the app's WebAssembly
// reaches of the page's scripts. Every other script of the page is imported from here; the
// app's own scripts (riseeye.data.js, riseeye.js) are loaded only once these have run, so the
// audio context and its unlock are in place before the app loads, and the media's hold on
// the app's start is there before it can start (index.html preloads all of them at once).
import {audio, notifyChanges} from './audio.js';
import {firstScreen, media, onFirstScreenProgress} from './media.js';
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
const page = {state: 'loading', error: '', firstFrameMs: 0};

// Bytes arrived and expected, of the wasm, the packaged files and the first screen's sounds.
const arrived = {wasm: [0, 0], data: [0, 0], media: [0, 0]};
function update() {
  const done = arrived.wasm[0] + arrived.data[0] + arrived.media[0];
  const total = arrived.wasm[1] + arrived.data[1] + arrived.media[1];
  if (total > 0) progress(done / total, 'Loading…');
}
// `said`: the app has written the reason to the console already.
function fail(detail, said) {
  page.state = 'failed';
  page.error = detail;
  if (!said) console.error('riseeye: ' + detail);
  statusLine.textContent = 'The toy could not start: ' + detail;
}

// The wasm, read with its progress counted, then compiled.
function instantiateWasm(imports, ready) {
  fetch('riseeye.wasm').then((response) => {
    if (!response.ok) throw new Error('HTTP ' + response.status);
    arrived.wasm = [0, Number(response.headers.get('Content-Length')) || 0];
    const reader = response.body.getReader();
    const chunks = [];
    const pump = () => reader.read().then((part) => {
      if (part.done) return;
      chunks.push(part.value);
      arrived.wasm[0] += part.value.length;
      update();
      return pump();
    });
    return pump().then(() => {
      const bytes = new Uint8Array(arrived.wasm[0]);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      return WebAssembly.instantiate(bytes, imports);
    });
  }).then((result) => ready(result.instance, result.module),
          (error) => fail('cannot load riseeye.wasm: ' + error.message));
  return {};
}

function pageEvent(what, detail) {
  if (what === 'first-frame') {
    page.firstFrameMs = performance.now();
    page.state = 'running';
    loading.className = 'gone';
    // A scripted page leaves the offline copy alone, as it leaves the saved settings.
    if (!script) offline.start();
    // The other sounds and the videos, in the background.
    media.background();
  } else if (what === 'failed') {
    loading.className = '';
    fail(detail, true);
  } else if (what === 'done') {
    page.state = 'done';
  } else if (what === 'started' && detail) {
    console.warn('riseeye: ' + detail);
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
  monitorRunDependencies(left) {
    if (left === 0) progress(1, 'Starting…');
  },
  riseeyePageEvent: pageEvent,
};

onFirstScreenProgress((done, total) => {
  arrived.media = [done, total];
  update();
});
// The app starts once the first screen's files are in hand (or given up on).
Module.preRun.push(() => {
  if (media.progress().firstReady) return;
  addRunDependency('riseeye-media');
  firstScreen.then(() => removeRunDependency('riseeye-media'));
});

// The script option: fetched before main runs and handed to it as a file.
if (script) {
  Module.preRun.push(() => {
    addRunDependency('script');
    fetch(script).then((response) => {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.text();
    }).then((text) => {
      FS.writeFile('/tmp/page-script.txt', text);
      Module.arguments.push('--script', '/tmp/page-script.txt');
      for (const name of ['trace-material', 'trace-watch']) {
        for (const value of params.getAll(name)) Module.arguments.push('--' + name, value);
      }
    }, (error) => {
      fail('cannot read the script ' + script + ': ' + error.message);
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
                       riseeyeMedia: media, riseeyeOffline: offline, riseeyeMirror: mirror});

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
