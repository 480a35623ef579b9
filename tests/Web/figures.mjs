// The page's figures for the README: download sizes (raw, gzip, brotli), the first frame after
// the page's load with a cold and a warm cache, and the main thread's CPU time per frame in
// headless chromium while the device transforms. Not a test: it prints what it measured.
//   node tests/Web/figures.mjs [SITE]       (SITE: default build/web/site)
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

import {figureSite, kPhone, launch, median, openTransformingPage, serve,
        waitForState} from './harness.mjs';

const site = figureSite();
const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;

for (const name of ['riseeye.wasm', 'riseeye.js', 'riseeye.data.js', 'riseeye.data']) {
  const bytes = readFileSync(path.join(site, name));
  const gz = gzipSync(bytes, {level: 9}).length;
  const br = brotliCompressSync(bytes, {params: {[constants.BROTLI_PARAM_QUALITY]: 11}}).length;
  console.log(`${name}: ${kib(bytes.length)} raw, ${kib(gz)} gzip -9, ${kib(br)} brotli 11`);
}

const {server, origin} = await serve({'/': site});
const browser = await launch();
const cold = [], warm = [];
for (let run = 0; run < 5; ++run) {
  const context = await browser.newContext(kPhone);  // a new context: an empty cache
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  cold.push((await waitForState(page, ['running'])).firstFrameMs);
  await page.reload();
  warm.push((await waitForState(page, ['running'])).firstFrameMs);
  await context.close();
}
console.log(`first frame after navigation: cold cache ${median(cold).toFixed(0)} ms, ` +
            `warm ${median(warm).toFixed(0)} ms (median of 5; ${cold.map(Math.round)} / ` +
            `${warm.map(Math.round)})`);

// CPU time per frame: the renderer's main-thread task time over frames drawn, while the
// device button is pressed every 1.5 s (each press starts a transformation).
const {page, touch, button, cdp} = await openTransformingPage(browser, origin);
const metrics = async () => {
  const {metrics} = await cdp.send('Performance.getMetrics');
  const get = (name) => metrics.find((m) => m.name === name).value;
  return {task: get('TaskDuration'), script: get('ScriptDuration'),
          frames: await page.evaluate(() => Module.ccall('riseeye_web_frames', 'number'))};
};
const start = await metrics();
for (let i = 0; i < 6; ++i) {
  await touch.tap(button);
  await page.waitForTimeout(1500);
}
const end = await metrics();
const frames = end.frames - start.frames;
console.log(`CPU per frame while transforming: ${((end.task - start.task) * 1000 / frames).toFixed(2)} ms ` +
            `main-thread tasks, ${((end.script - start.script) * 1000 / frames).toFixed(2)} ms of it ` +
            `script and wasm, over ${frames} frames`);
await browser.close();
server.close();
