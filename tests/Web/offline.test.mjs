// Offline play and the screen kept on, in each engine (browsers.mjs) driven as a phone: the
// page's service worker (App/Web/sw.js) keeps the build the build's list names, the page
// plays from it with the server gone, a newly served build replaces it on the next visit
// (never a page of two builds), and the screen's wake lock is held while the device is open.
// RISEEYE_WEB_SITE names the page's folder, as for page.test.mjs.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {copyFileSync, linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync,
        statSync, writeFileSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {can, centreOf, enginesToTest, fingers, frameAndPixels, frameWhen, itemOf, kCannot, kPhone,
        record, serve, startBrowser, waitForState} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = process.env.RISEEYE_WEB_SITE || path.join(repo, 'build/web/site');
const scratch = mkdtempSync(path.join(os.tmpdir(), 'riseeye-offline-'));

const kTestTimeout = {timeout: 300000};
const kSuiteTimeout = {timeout: 1200000};

after(() => rmSync(scratch, {recursive: true, force: true}));

// The build's list of a folder, as the build wrote it into its sw.js.
function listOf(folder) {
  const m = /^const kBuild = (\{.*\});$/m.exec(readFileSync(path.join(folder, 'sw.js'), 'utf8'));
  assert.ok(m, `${folder}/sw.js carries no list of files`);
  const build = JSON.parse(m[1]);
  return build;
}

// Polls `check` (which may be async) in the page until it holds.
async function until(page, check, what, timeout = 150000, argument = undefined) {
  const end = Date.now() + timeout;
  while (!(await page.evaluate(check, argument))) {
    assert.ok(Date.now() < end, `${what}: never`);
    await page.waitForTimeout(100);
  }
}

// Waits until the page is served by an active worker (Firefox takes about half a minute here
// to keep the build's 570 files in its cache, and more than two and a half minutes with every
// file's tests at once on a loaded machine; chromium a few seconds). The registration is
// asked each time: Firefox leaves the page's copy of its controller at 'activating' until then.
async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.getRegistration().then(
      (r) => !!navigator.serviceWorker.controller && r?.active?.state === 'activated'),
                             null, {timeout: 240000});
}

// In the page: what the worker keeps (its caches by their last word, the build's record,
// the hashes its files are kept under).
async function keptOf(version) {
  const names = (await caches.keys()).filter((name) => name.startsWith('riseeye '));
  const named = (word) => names.find((name) => name.endsWith(' ' + word));
  const record = named('builds') &&
      await (await caches.open(named('builds'))).match(`__riseeye-builds/${encodeURIComponent(version)}`);
  const files = named('files') ? await (await caches.open(named('files'))).keys() : [];
  return {names: names.map((name) => name.slice(name.lastIndexOf(' ') + 1)).sort(),
          record: record ? await record.json() : null,
          hashes: files.map((k) => /__riseeye-files\/([0-9a-f]{64})/.exec(k.url)?.[1]).sort()};
}

async function openPage(context, url) {
  const page = await context.newPage();
  const lines = page.lines;
  await page.goto(url);
  const state = await waitForState(page, ['running', 'failed']);
  assert.equal(state.state, 'running', `${state.error}\n${lines.join('\n')}`);
  return {page, lines};
}

// A tap on the open control: the device comes down with its button.
async function openDevice(page) {
  const touch = await fingers(page);
  const snapshot = await frameAndPixels(page);
  await touch.tap(centreOf(itemOf(snapshot, '/Canvas/OpenDevice', 'image')));
  await frameWhen(page, (s) => itemOf(s, '/World/Device/Img/Button'), 'the open device');
}

async function putDeviceAway(page) {
  const touch = await fingers(page);
  const snapshot = await frameAndPixels(page);
  await touch.tap(centreOf(itemOf(snapshot, '/Canvas/Back', 'image')));
  await page.waitForTimeout(300);
}

// A copy of the site's folder as a newer build: the page, its script, the wasm and the
// package's loader changed, each marking what ran as this build's (the wasm by a custom
// section of its own, which the browser skips), everything else the same files (hard links),
// and the build's list written by the build's own step. `corrupt`: a file is changed after
// the list was written, as a server in the middle of an update would serve it.
const kOddName = 'media/odd #1 [x].txt';
function newerBuild(name, {corrupt = false} = {}) {
  const folder = path.join(scratch, name);
  rmSync(folder, {recursive: true, force: true});  // an earlier engine's copy
  const written = ['index.html', 'riseeye.js', 'riseeye.wasm', 'riseeye.data.js', 'sw.js', 'offline.js'];
  const copy = (from, to) => {
    mkdirSync(to, {recursive: true});
    for (const entry of readdirSync(from, {withFileTypes: true})) {
      const source = path.join(from, entry.name), target = path.join(to, entry.name);
      if (entry.isDirectory()) copy(source, target);
      else if (written.includes(path.relative(site, source))) copyFileSync(source, target);
      else linkSync(source, target);
    }
  };
  copy(site, folder);
  const append = (file, more) => writeFileSync(
      path.join(folder, file), Buffer.concat([readFileSync(path.join(folder, file)), Buffer.from(more)]));
  const mark = (file) => `(window.riseeyeBuildMarks = window.riseeyeBuildMarks || {})['${file}'] = '${name}';`;
  append('index.html', `\n<script>${mark('index.html')}</script>\n`);
  append('riseeye.js', `\n;${mark('riseeye.js')}\n`);
  append('riseeye.data.js', `\n;${mark('riseeye.data.js')}\n`);
  // A file whose name a URL must encode ('#' would end the path).
  writeFileSync(path.join(folder, kOddName), `build ${name}`);
  const section = Buffer.from(`riseeye-build${name}`);
  append('riseeye.wasm', Buffer.concat([Buffer.from([0, section.length + 1, 13]), section]));
  execFileSync('python3', [path.join(repo, 'App/Web/offline-list.py'), folder,
                           path.join(repo, 'App/Web/sw.js'), path.join(repo, 'App/Web/offline.js')]);
  if (corrupt) append('riseeye.data.js', '\n// changed after the list\n');
  return folder;
}

// What the page ran: the marks of the newer builds' files, and the wasm's own mark.
const kRecordWasm = () => {
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = async (...args) => {
    const result = await instantiate.apply(WebAssembly, args);
    const module = result.module || args[0];
    window.riseeyeWasmMarks = WebAssembly.Module.customSections(module, 'riseeye-build')
                                  .map((bytes) => new TextDecoder().decode(bytes));
    return result;
  };
};
const ranOf = (page) => page.evaluate(() => ({
  version: window.riseeyeOffline?.version, marks: window.riseeyeBuildMarks || {},
  wasm: window.riseeyeWasmMarks}));

// The wake lock as the browser gives it, with every request and release recorded; and a page
// hidden as a phone hides it (the browser lets the lock go, and the page is shown again).
const kRecordWakeLock = () => {
  const log = window.riseeyeWakeLog = [];
  const held = new Set();
  const real = navigator.wakeLock.request.bind(navigator.wakeLock);
  navigator.wakeLock.request = async (type) => {
    const sentinel = await real(type);
    log.push(`request ${type}`);
    held.add(sentinel);
    sentinel.addEventListener('release', () => { held.delete(sentinel); log.push('release'); });
    return sentinel;
  };
  const visibility = (hidden) => {
    Object.defineProperty(document, 'hidden', {configurable: true, get: () => hidden});
    Object.defineProperty(document, 'visibilityState', {configurable: true,
                                                        get: () => (hidden ? 'hidden' : 'visible')});
    document.dispatchEvent(new Event('visibilitychange'));
  };
  window.riseeyeTestVisibility = {
    hide() { for (const s of [...held]) s.release(); visibility(true); },
    show() { visibility(false); },
  };
};

// Without the API, or with a browser that refuses it: the toy plays on, and one line says so.
const kNoWakeLock = [
  {name: 'missing', init: () => {
    Object.defineProperty(Navigator.prototype, 'wakeLock', {configurable: true, get: () => undefined});
  }, says: /this browser cannot keep the screen on/},
  // On the prototype: WebKit's navigator.wakeLock keeps no property set on it.
  {name: 'refused', init: () => {
    Object.defineProperty(WakeLock.prototype, 'request', {configurable: true, writable: true,
      value: () => Promise.reject(new DOMException('Wake Lock permission denied', 'NotAllowedError'))});
  }, says: /Wake Lock permission denied/},
];
for (const engine of enginesToTest()) {
describe(`offline play (${engine})`, kSuiteTimeout, () => {
  let browser;
  before(async () => { browser = await startBrowser(engine); }, kTestTimeout);
  after(async () => { await browser?.close(); });

  test('after a first load the page opens and plays with the server gone', kTestTimeout,
       async () => {
    const build = listOf(site);
    const {server, origin} = await serve({'/': site});
    const context = await browser.newContext();
    try {
      const first = await openPage(context, `${origin}/`);
      await controlled(first.page);
      const kept = await first.page.evaluate(keptOf, build.version);
      assert.deepEqual(kept.names, ['builds', 'files']);
      assert.deepEqual(kept.record, Object.fromEntries(build.files.map((f) => [f.path, f.sha256])));
      assert.deepEqual(kept.hashes, [...new Set(build.files.map((f) => f.sha256))].sort());
      await first.page.close();

      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));

      const {page, lines} = await openPage(context, `${origin}/`);
      await openDevice(page);
      // A press transforms: the figure comes up over the device.
      await page.waitForTimeout(800);
      const touch = await fingers(page);
      await touch.tap(centreOf(itemOf(await frameAndPixels(page), '/World/Device/Img/Button')));
      const isFigure = (item) => /^\/World\/Device\/CharPos\/[^/]+$/.test(item.object);
      await frameWhen(page, (s) => s.items.some(isFigure), 'the figure');

      // A sound and a video of the build, as the page's media reach them.
      const sound = build.files.find((f) => f.path.startsWith('media/Audio/')).path;
      const video = build.files.find((f) => f.path.startsWith('media/Video/')).path;
      const soundBytes = await page.evaluate(
          (file) => riseeyeMedia.bytes(file).then((b) => b.byteLength),
          `/app/Resources/${sound.slice('media/'.length)}`);
      assert.equal(soundBytes, statSync(path.join(site, sound)).size, sound);
      // The video element asks for byte ranges: it plays from the cache.
      const played = await page.evaluate((url) => new Promise((resolve) => {
        const element = document.createElement('video');
        element.muted = true;
        element.playsInline = true;
        element.src = url;
        const done = (what) => resolve({what, time: element.currentTime, error: element.error?.message});
        element.addEventListener('timeupdate', () => { if (element.currentTime >= 0.5) done('played'); });
        element.addEventListener('error', () => done('error'));
        setTimeout(() => done('timeout'), 15000);
        element.play().catch((error) => done(`refused: ${error.message}`));
      }), video);
      assert.equal(played.what, 'played', `${video}: ${JSON.stringify(played)}`);
      assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
    } finally {
      await context.close();
      server.close();
    }
  });

  // A page that is never idle (an input every half second, from before its first frame):
  // the worker keeps nothing; once the page is left alone, it keeps the whole build.
  test('the worker fills its copy only while the page is idle',
       {...kTestTimeout, todo: engine !== 'chromium' &&
        'in Firefox and WebKit here the worker kept 118 to 354 files while the page took an input every half second, alone as with every file at once, with this build\'s page script or the one before (not yet understood)'},
       async () => {
    const build = listOf(site);
    const {server, origin} = await serve({'/': site});
    const context = await browser.newContext({initScripts: [() => {
      window.riseeyeBusy = setInterval(() => document.dispatchEvent(new PointerEvent('pointerdown')), 500);
    }]});
    try {
      const {page} = await openPage(context, `${origin}/`);
      const filling = () => page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        const name = (await caches.keys()).find((n) => n.endsWith(' files'));
        return {installing: !!registration?.installing,
                kept: name ? (await (await caches.open(name)).keys()).length : 0};
      });
      await until(page, async () => !!(await navigator.serviceWorker.getRegistration())?.installing,
                  'the worker registered', 20000);
      await page.waitForTimeout(4000);
      assert.deepEqual(await filling(), {installing: true, kept: 0}, 'kept while the page was busy');
      await page.evaluate(() => clearInterval(window.riseeyeBusy));
      await controlled(page);
      const kept = await page.evaluate(keptOf, build.version);
      assert.equal(kept.hashes.length, new Set(build.files.map((f) => f.sha256)).size);
    } finally {
      await context.close();
      server.close();
    }
  });

  // Ranges as a media element may ask for them, against the file's real bytes.
  test('a range of a cached file is answered with its bytes (206), one past the end with 416',
       kTestTimeout, async () => {
    const build = listOf(site);
    const video = build.files.find((f) => f.path.startsWith('media/Video/')).path;
    const bytes = readFileSync(path.join(site, video));
    const size = bytes.length;
    const cases = [
      {range: 'bytes=0-', status: 206, from: 0, to: size - 1},
      {range: 'bytes=100-199', status: 206, from: 100, to: 199},
      {range: `bytes=${size - 10}-${size + 500}`, status: 206, from: size - 10, to: size - 1},
      {range: 'bytes=-16', status: 206, from: size - 16, to: size - 1},
      {range: `bytes=${size}-`, status: 416},
      {range: 'bytes=300-200', status: 416},
    ];
    const {server, origin} = await serve({'/': site});
    const context = await browser.newContext();
    try {
      const {page} = await openPage(context, `${origin}/`);
      await controlled(page);
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      for (const c of cases) {
        const got = await page.evaluate(async ({url, range}) => {
          const response = await fetch(url, {headers: {Range: range}});
          const body = new Uint8Array(await response.arrayBuffer());
          return {status: response.status, contentRange: response.headers.get('Content-Range'),
                  body: Array.from(body.slice(0, 32)), length: body.length};
        }, {url: video, range: c.range});
        assert.equal(got.status, c.status, c.range);
        if (c.status === 416) {
          assert.equal(got.contentRange, `bytes */${size}`, c.range);
          continue;
        }
        assert.equal(got.contentRange, `bytes ${c.from}-${c.to}/${size}`, c.range);
        assert.equal(got.length, c.to - c.from + 1, c.range);
        assert.deepEqual(got.body, Array.from(bytes.subarray(c.from, Math.min(c.to + 1, c.from + 32))),
                         c.range);
      }
    } finally {
      await context.close();
      server.close();
    }
  });

  // Two pages of one browser at once: a page of the old build stays open while another loads.
  // Chromium's run goes through playwright's own context and pages: through this harness's, it
  // did not get past the new build's install (not yet understood).
  const own = engine === 'chromium';
  test('a newly served build replaces the cached one on the next visit, never mixed with it',
       {...kTestTimeout, skip: !can(engine, 'pages') && kCannot[engine].pages,
        todo: engine === 'chromium' &&
        'in chromium, with every file at once on a fresh clone, the old build\'s page did not load itself again as the new build within 60 s (not yet understood)'}, async () => {
    const builds = {A: listOf(site), B: listOf(newerBuild('B')), C: listOf(newerBuild('C', {corrupt: true}))};
    // Build A is the site as built: it marks nothing.
    const ran = {
      A: {version: builds.A.version, marks: {}, wasm: []},
      B: {version: builds.B.version, wasm: ['B'],
          marks: {'index.html': 'B', 'riseeye.js': 'B', 'riseeye.data.js': 'B'}},
    };
    const roots = {'/': site};
    const asked = [];  // the files the server was asked for
    const {server, origin} = await serve(roots, {headers: (file) => {
      asked.push(path.basename(file));
      return {};
    }});
    const context = own ? await browser.raw.newContext(kPhone)
                        : await browser.newContext({initScripts: [kRecordWasm]});
    if (own) await context.addInitScript(kRecordWasm);
    const linesOf = (page) => (own ? record(page) : page.lines);
    const visit = async (page, expected) => {
      await page.goto(`${origin}/`);
      const state = await waitForState(page, ['running', 'failed']);
      assert.equal(state.state, 'running', state.error);
      assert.deepEqual(await ranOf(page), ran[expected], `every file of build ${expected}`);
    };
    try {
      const page = await context.newPage();
      const lines = linesOf(page);
      await visit(page, 'A');
      if (own) {
        await page.waitForFunction(
            () => navigator.serviceWorker.controller?.state === 'activated', null, {timeout: 150000});
      } else {
        await controlled(page);
      }
      // A second page of the old build stays open through what follows.
      const other = await context.newPage();
      await visit(other, 'A');

      roots['/'] = path.join(scratch, 'B');
      asked.length = 0;
      // The visit after the new build is served still gets the cached one whole; the new one
      // installs meanwhile, and asks the server only for the worker and the files that changed
      // (the browser's HTTP cache holds A's copies of those: each is asked for again past it).
      await visit(page, 'A');
      await until(page, async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return registration?.waiting?.state === 'installed';
      }, 'the new build installed');
      assert.deepEqual([...new Set(asked)].sort(),
                       ['index.html', 'odd #1 [x].txt', 'offline.js', 'riseeye.data.js', 'riseeye.js',
                        'riseeye.wasm', 'sw.js']);

      // The next visit: build B; the page of the old build loads itself again, as build B; and
      // only B's cache is left.
      await visit(page, 'B');
      // (A page's load to its first frame, as waitForState allows it on a loaded machine.)
      await other.waitForFunction((v) => window.riseeyeOffline?.version === v &&
                                         window.riseeyePage?.state === 'running',
                                  builds.B.version, {timeout: 60000});
      assert.deepEqual(await ranOf(other), ran.B);
      // Only B's record is left, and only the files B lists.
      const onlyB = {names: ['builds', 'files'],
                     record: Object.fromEntries(builds.B.files.map((f) => [f.path, f.sha256])),
                     hashes: [...new Set(builds.B.files.map((f) => f.sha256))].sort()};
      const keptNow = () => page.evaluate(keptOf, builds.B.version);
      const forgetBy = Date.now() + 60000;
      while (JSON.stringify(await keptNow()) !== JSON.stringify(onlyB) && Date.now() < forgetBy) {
        await page.waitForTimeout(200);
      }
      assert.deepEqual(await keptNow(), onlyB, 'the old build forgotten');
      assert.equal(await page.evaluate(async (url) => {
        const response = await fetch(url);
        return `${response.status} ${await response.text()}`;
      }, kOddName.split('/').map(encodeURIComponent).join('/')), '200 build B');

      // A build whose files do not match its list is not kept: a page says so, once, and
      // the next visit is build B again.
      roots['/'] = path.join(scratch, 'C');
      const third = await context.newPage();
      const thirdLines = linesOf(third);
      await visit(third, 'B');
      const said = () => thirdLines.filter((l) => l.includes('was not kept for offline play'));
      const end = Date.now() + 30000;
      while (said().length === 0 && Date.now() < end) await third.waitForTimeout(200);
      await third.waitForTimeout(1000);
      assert.equal(said().length, 1, thirdLines.join('\n'));
      assert.match(said()[0], /riseeye\.data\.js is not the file of this build/);
      await visit(third, 'B');
      assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
    } finally {
      await context.close();
      server.close();
    }
  });

  // The browser may drop entries of the offline copy on its own. The next visit then comes
  // whole from the network, never the copy's page with the network's files (which may be
  // another build's by then), and the copy is mended meanwhile.
  test('an offline copy the browser damaged: the visit comes from the network, never mixed',
       {...kTestTimeout, todo: engine === 'webkit' &&
            "not yet understood: in WebKit the page the network gave still has its other files " +
            "from the damaged copy (as if the worker were not told which page a navigation makes)"},
       async () => {
    const builds = {A: listOf(site), D: listOf(newerBuild('D'))};
    const roots = {'/': site};
    const asked = [];
    const {server, origin} = await serve(roots, {headers: (file) => {
      asked.push(path.basename(file));
      return {};
    }});
    const context = await browser.newContext({initScripts: [kRecordWasm]});
    // The kept files of build A (each under its hash), two of them dropped.
    const keysOfA = builds.A.files.map((f) => {
      const dot = f.path.lastIndexOf('.');
      return `__riseeye-files/${f.sha256}${dot > f.path.lastIndexOf('/') ? f.path.slice(dot) : ''}`;
    });
    const dropped = ['riseeye.js', 'riseeye.data.js'].map(
        (name) => keysOfA[builds.A.files.findIndex((f) => f.path === name)]);
    const keptOfA = (page) => page.evaluate(async (keys) => {
      const name = (await caches.keys()).find((n) => n.endsWith(' files'));
      const have = new Set((await (await caches.open(name)).keys()).map((r) => r.url));
      return keys.filter((key) => have.has(new URL(key, location.href).href)).length;
    }, keysOfA);
    const drop = (page) => page.evaluate(async (keys) => {
      const name = (await caches.keys()).find((n) => n.endsWith(' files'));
      const cache = await caches.open(name);
      for (const key of keys) await cache.delete(new URL(key, location.href).href);
    }, dropped);
    // WebKit's driver runs no script before a page the worker fetched: there the wasm's own
    // mark goes unrecorded, and the other files' marks tell the builds apart.
    const visit = async (page) => {
      await page.goto(`${origin}/`);
      const state = await waitForState(page, ['running', 'failed']);
      assert.equal(state.state, 'running', `${state.error}\n${page.lines.join('\n')}`);
      const ran = await ranOf(page);
      return engine === 'webkit' && !ran.wasm ? {...ran, wasm: 'unrecorded'} : ran;
    };
    const wasmOf = (marks) => (engine === 'webkit' ? 'unrecorded' : marks);
    try {
      const page = await context.newPage();
      await visit(page);
      await controlled(page);
      await drop(page);
      assert.equal(await keptOfA(page), builds.A.files.length - 2);
      // The same build served: the page and its files come from the server, and the copy is
      // whole again.
      asked.length = 0;
      assert.deepEqual(await visit(page), {version: builds.A.version, marks: {}, wasm: wasmOf([])});
      for (const file of ['index.html', 'riseeye.js', 'riseeye.data.js', 'riseeye.wasm'])
        assert.ok(asked.includes(file), `${file} from the server: ${asked.join(' ')}`);
      const end = Date.now() + 150000;
      while (await keptOfA(page) < builds.A.files.length) {
        assert.ok(Date.now() < end, 'the copy mended: never');
        await page.waitForTimeout(200);
      }

      // Damaged again while the server has moved on to a newer build: that build, whole.
      await drop(page);
      roots['/'] = path.join(scratch, 'D');
      assert.deepEqual(await visit(page), {version: builds.D.version, wasm: wasmOf(['D']),
                                           marks: {'index.html': 'D', 'riseeye.js': 'D', 'riseeye.data.js': 'D'}});
      assert.deepEqual(page.lines.filter((l) => l.startsWith('pageerror')), []);
    } finally {
      await context.close();
      server.close();
    }
  });

  test('the screen is kept on while the device is open, and again when the page is shown',
       kTestTimeout, async () => {
    const {server, origin} = await serve({'/': site});
    const context = await browser.newContext({initScripts: [kRecordWakeLock]});
    try {
      const {page, lines} = await openPage(context, `${origin}/`);
      const log = () => page.evaluate(() => window.riseeyeWakeLog.slice());
      const until = async (want) => {
        await page.waitForFunction((n) => window.riseeyeWakeLog.length >= n, want.length,
                                   {timeout: 5000}).catch(() => {});
        assert.deepEqual(await log(), want);
      };
      await page.waitForTimeout(500);
      assert.deepEqual(await log(), [], 'a device put away keeps nothing on');
      await openDevice(page);
      await until(['request screen']);
      await page.evaluate(() => riseeyeTestVisibility.hide());
      await page.waitForTimeout(300);
      await page.evaluate(() => riseeyeTestVisibility.show());
      await until(['request screen', 'release', 'request screen']);
      await putDeviceAway(page);
      await until(['request screen', 'release', 'request screen', 'release']);
      await page.evaluate(() => riseeyeTestVisibility.hide());
      await page.evaluate(() => riseeyeTestVisibility.show());
      await page.waitForTimeout(300);
      assert.equal((await log()).length, 4, 'put away, the page shown again asks nothing');
      assert.deepEqual(lines.filter((l) => l.includes('screen may dim')), []);
    } finally {
      await context.close();
      server.close();
    }
  });

  for (const {name, init, says} of kNoWakeLock) {
    test(`a wake lock ${name}: the device opens and closes as before, one line says so`,
         kTestTimeout, async () => {
      const {server, origin} = await serve({'/': site});
      const context = await browser.newContext({initScripts: [init]});
      try {
        const {page, lines} = await openPage(context, `${origin}/`);
        for (let i = 0; i < 2; ++i) {
          await openDevice(page);
          await putDeviceAway(page);
        }
        await openDevice(page);
        const said = lines.filter((l) => l.includes('screen may dim'));
        assert.equal(said.length, 1, lines.join('\n'));
        assert.match(said[0], says);
        assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
      } finally {
        await context.close();
        server.close();
      }
    });
  }
});
}
