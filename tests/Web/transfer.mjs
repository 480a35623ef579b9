// The page's transfer sizes for the README, per kind, for the first screen and for
// everything: as served compressed where that helps (brotli 11, gzip -9 beside it, for the
// code, the package and the lists) and as they are for MP3, MP4 and PNG (compressed already).
// Then what chromium actually asked for before the first frame, as a check of the first.
// Not a test: it prints what it measured.
//   node tests/Web/transfer.mjs [SITE]       (SITE: default build/web/site)
import {readdirSync, readFileSync, statSync} from 'node:fs';
import path from 'node:path';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

import {figureSite, kPhone, launch, serve, waitForState} from './harness.mjs';

const site = figureSite();
const kib = (n) => `${Math.round(n / 1024)} KiB`;
const kCompressed = /\.(mp3|mp4|png)$/;

function files(folder, prefix = '') {
  return readdirSync(folder).flatMap((name) => {
    const full = path.join(folder, name);
    return statSync(full).isDirectory() ? files(full, `${prefix}${name}/`) : [`${prefix}${name}`];
  });
}

const sizes = new Map();  // file -> {raw, gzip, brotli, served}
for (const file of files(site)) {
  const bytes = readFileSync(path.join(site, file));
  const gzip = gzipSync(bytes, {level: 9}).length;
  const brotli = kCompressed.test(file) ? bytes.length :
      brotliCompressSync(bytes, {params: {[constants.BROTLI_PARAM_QUALITY]: 11}}).length;
  sizes.set(file, {raw: bytes.length, gzip: kCompressed.test(file) ? bytes.length : gzip, brotli,
                   gzipOfMedia: gzip});
}

const media = JSON.parse(readFileSync(path.join(site, 'media.json'), 'utf8')).media;
const firstSounds = new Set(media.filter((e) => e.first).map((e) => e.url));
// Every script of the folder's top but the worker's, which is fetched after the first frame:
// the page's modules come and go by name, and the page preloads all of them.
const isCode = (f) => f === 'index.html' || f === 'riseeye.wasm' ||
                      (/^[^/]+\.js$/.test(f) && f !== 'sw.js');
const kinds = [
  ['wasm + scripts (index.html, the page\'s modules, riseeye.js, riseeye.data.js, riseeye.wasm)',
   isCode],
  ['package (riseeye.data: scene, pictures, fonts)', (f) => f === 'riseeye.data'],
  ['media list (media.json)', (f) => f === 'media.json'],
  ['first screen\'s sounds (MP3)', (f) => firstSounds.has(f)],
  ['other sounds (MP3)', (f) => /\.mp3$/.test(f) && !firstSounds.has(f)],
  ['videos (MP4)', (f) => /\.mp4$/.test(f)],
  ['later screens\' pictures (PNG: figures, cards, partners, skills)', (f) => /^media\/Image\/.*\.png$/.test(f)],
  ['manifest and icons', (f) => /^(manifest\.webmanifest|icon-\d+\.png)$/.test(f)],
];
const firstScreen = (f) => isCode(f) || f === 'riseeye.data' || f === 'media.json' ||
                           firstSounds.has(f) || f === 'manifest.webmanifest' || f === 'icon-192.png';
const sum = (test) => {
  const total = {files: 0, raw: 0, gzip: 0, brotli: 0};
  for (const [file, s] of sizes) {
    if (!test(file)) continue;
    total.files += 1;
    total.raw += s.raw;
    total.gzip += s.gzip;
    total.brotli += s.brotli;
  }
  return total;
};
const line = (name, t) => console.log(
    `| ${name} | ${t.files} | ${kib(t.raw)} | ${kib(t.gzip)} | ${kib(t.brotli)} |`);
console.log('| what | files | raw | served, gzip -9 | served, brotli 11 |');
console.log('|---|---|---|---|---|');
for (const [name, test] of kinds) line(name, sum(test));
line('**first screen**', sum(firstScreen));
line('**everything**', sum(() => true));
const mediaGzip = [...sizes].filter(([f]) => kCompressed.test(f));
const saved = 1 - mediaGzip.reduce((a, [, s]) => a + s.gzipOfMedia, 0) /
                  mediaGzip.reduce((a, [, s]) => a + s.raw, 0);
console.log(`(MP3, MP4 and PNG are served as they are: gzip -9 would save ${(saved * 100).toFixed(1)}% of them)`);

// What chromium fetched before the first frame (the local server sends files uncompressed).
const {server, origin} = await serve({'/': site});
const browser = await launch();
const context = await browser.newContext(kPhone);
const page = await context.newPage();
await page.addInitScript(() => performance.setResourceTimingBufferSize(5000));
await page.goto(`${origin}/`);
await waitForState(page, ['running']);
const before = await page.evaluate(() => {
  const firstFrame = window.riseeyePage.firstFrameMs;
  const entries = performance.getEntriesByType('resource').filter((e) => e.startTime < firstFrame);
  return {files: entries.length + 1,  // and the page itself
          bytes: entries.reduce((a, e) => a + e.encodedBodySize, 0) +
                 performance.getEntriesByType('navigation')[0].encodedBodySize};
});
console.log(`chromium before the first frame: ${before.files} files, ${kib(before.bytes)} uncompressed`);
await browser.close();
server.close();
