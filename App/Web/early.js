// What the page starts before anything else, so that it runs while the rest loads: the wasm
// compiled as it arrives (on the browser's own threads, and kept compiled in its cache for
// the next load), and the canvas's WebGL context made (the browser's first context takes it a
// while). page.js imports this first; the app takes both up when it starts: its instantiateWasm
// (page.js) instantiates the compiled module, and the platform's context is this one (a
// canvas gives one context, whoever asks).
//
// The context is asked for with the attributes the platform asks for
// (Engine/Backends/Web/WebPlatform.cpp): keep the two the same.
export const kContextAttributes = {alpha: false, depth: false, stencil: true, antialias: false,
                                   premultipliedAlpha: true, preserveDrawingBuffer: false};

// Bytes of the wasm arrived and expected, for the loading bar; `onProgress` is told each time.
export const wasmArrived = {done: 0, total: 0, onProgress: null};

function count(response) {
  wasmArrived.total = Number(response.headers.get('Content-Length')) || 0;
  const reader = response.body.getReader();
  const pump = () => reader.read().then((part) => {
    if (part.done) return;
    wasmArrived.done += part.value.length;
    // A compressed response says its compressed length: the bar never runs past it.
    wasmArrived.total = Math.max(wasmArrived.total, wasmArrived.done);
    if (wasmArrived.onProgress) wasmArrived.onProgress();
    return pump();
  });
  return pump();
}

// A promise of the compiled module. A browser that cannot compile a stream, or a server that
// does not say it is wasm, gets the bytes compiled whole.
export const wasmModule = fetch('riseeye.wasm').then((response) => {
  if (!response.ok) throw new Error('HTTP ' + response.status);
  const streams = WebAssembly.compileStreaming &&
                  /^application\/wasm\b/.test(response.headers.get('Content-Type') || '');
  if (streams) {
    count(response.clone()).catch(() => {});
    return WebAssembly.compileStreaming(response);
  }
  return response.arrayBuffer().then((bytes) => {
    wasmArrived.done = wasmArrived.total = bytes.byteLength;
    if (wasmArrived.onProgress) wasmArrived.onProgress();
    return WebAssembly.compile(bytes);
  });
});
wasmModule.catch(() => {});  // said by the app's start (page.js), once

// The canvas gets the size the platform gives it (its box in device pixels,
// WebPlatform::UpdateScreen) before the context is made: the platform then finds it sized,
// and the drawing buffer is not made again at another size.
const canvas = document.getElementById('canvas');
if (canvas) {
  const box = canvas.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  const width = Math.round(box.width * ratio), height = Math.round(box.height * ratio);
  if (width > 0 && height > 0) {
    canvas.width = width;
    canvas.height = height;
  }
  canvas.getContext('webgl', kContextAttributes);
}
