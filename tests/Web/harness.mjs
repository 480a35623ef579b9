// What the page's tests share: a static file server on localhost for the page's folder (and
// the test's own files), the three browser engines a phone may have (Debian's chromium,
// firefox-esr and WebKitGTK's MiniBrowser) each opened as a phone, and a phone-like page in
// any of them.
import {execFileSync} from 'node:child_process';
import {createReadStream, existsSync, mkdtempSync, readFileSync, statSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

import {chromiumArgs, findChromium, kPhoneViewport, kPixelRatio, openWebKitPage} from './browsers.mjs';

export {can, enginesToTest, kCannot, startBrowser} from './browsers.mjs';
export {findChromium};

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png', '.txt': 'text/plain; charset=utf-8', '.data': 'application/octet-stream',
  '.wav': 'audio/wav', '.mp3': 'audio/mpeg', '.m4a': 'audio/mp4', '.ogg': 'audio/ogg',
  '.opus': 'audio/ogg', '.webm': 'video/webm', '.mp4': 'video/mp4', '.webp': 'image/webp',
};

// Serves each URL prefix from its folder; anything outside the folders is 404. Responses may
// be cached by the browser for a day, so a second load shows a warm cache. `headers(file)`
// adds headers of the test's own to a file's response. The folders are looked up at each
// request, so a test may point a prefix at another folder (a new build) while it serves.
// `route(request, pathname)` may answer a request itself ({status, body, contentType}), drop
// it ('abort': the connection is closed, as a lost network does) or leave it to the folders
// (anything else); it is what stands in for a browser's own request routing, which not every
// engine's driver has.
export async function serve(roots, {headers = () => ({}), route = null} = {}) {
  const served = {route};
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const pathname = decodeURIComponent(url.pathname);
    if (pathname === kConsolePath) return takeConsoleLines(request, response);
    if (pathname === kBlankPath) {
      response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store'});
      response.end('<!doctype html><title>blank</title>');
      return;
    }
    const routed = served.route ? await served.route(request, pathname) : null;
    if (routed === 'abort') {
      request.socket.destroy();
      return;
    }
    if (routed && typeof routed === 'object') {
      const body = Buffer.from(routed.body ?? '');
      response.writeHead(routed.status ?? 200, {
        'Content-Type': routed.contentType || 'text/plain', 'Content-Length': body.length,
        'Cache-Control': 'no-store'});
      response.end(body);
      return;
    }
    for (const [prefix, folder] of Object.entries(roots)) {
      if (!pathname.startsWith(prefix)) continue;
      const relative = pathname.slice(prefix.length) || 'index.html';
      const file = path.resolve(folder, relative);
      if (!file.startsWith(path.resolve(folder) + path.sep) || !existsSync(file) ||
          !statSync(file).isFile()) {
        break;
      }
      const type = kTypes[path.extname(file)] || 'application/octet-stream';
      const injected = type.startsWith('text/html') && injectionFor(request);
      if (injected) {
        const body = injected(readFileSync(file, 'utf8'));
        response.writeHead(200, {'Content-Type': type, 'Content-Length': Buffer.byteLength(body),
                                 'Cache-Control': 'no-store', ...headers(file)});
        response.end(body);
        return;
      }
      response.writeHead(200, {
        'Content-Type': type,
        'Content-Length': statSync(file).size,
        'Cache-Control': 'max-age=86400',
        ...headers(file),
      });
      createReadStream(file).pipe(response);
      return;
    }
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, served, origin: `http://127.0.0.1:${server.address().port}`};
}

// WebKit's driver has neither scripts run before a page's own nor the page's console: the
// page the WebKit browser navigates to gets both from the server, written at the top of its
// head, and the console's lines come back to the server in order. Only a document the
// browser navigates to (never the offline worker's own fetch of it, which checks the file
// against its hash) and only while a WebKit page of the tests is open.
const kConsolePath = '/__riseeye-test/console';
// A page of the site's origin with nothing in it, for scripts a test runs there itself.
export const kBlankPath = '/__riseeye-test/blank.html';

function injectionFor(request) {
  const webkitPage = openWebKitPage();
  if (!webkitPage) return null;
  const agent = request.headers['user-agent'] || '';
  if (!/AppleWebKit/.test(agent) || /Chrome|HeadlessChrome/.test(agent)) return null;
  const dest = request.headers['sec-fetch-dest'];
  const navigation = dest ? dest === 'document' : /text\/html/.test(request.headers.accept || '');
  if (!navigation) return null;
  const scripts = [consoleHook, ...webkitPage.initScripts]
                      .map((f) => `(${f.toString()})();`).join('\n');
  return (html) => {
    const at = /<head[^>]*>/i.exec(html);
    const where = at ? at.index + at[0].length : 0;
    return `${html.slice(0, where)}<script>${scripts.replace(/<\//g, '<\\/')}</script>` +
           html.slice(where);
  };
}

// In the page: every console line and uncaught error, sent to the server one batch at a time
// so that they arrive in their order.
function consoleHook() {
  const queue = [];
  let sending = false;
  const send = () => {
    if (sending || !queue.length) return;
    sending = true;
    const batch = queue.splice(0);
    fetch('/__riseeye-test/console', {method: 'POST', body: JSON.stringify(batch), keepalive: true})
        .catch(() => {}).then(() => { sending = false; send(); });
  };
  const push = (line) => { queue.push(line); send(); };
  const text = (args) => args.map((a) => {
    if (typeof a === 'string') return a;
    try { return a instanceof Error ? String(a) : JSON.stringify(a) ?? String(a); } catch { return String(a); }
  }).join(' ');
  for (const [name, type] of [['log', 'log'], ['info', 'info'], ['warn', 'warning'],
                              ['error', 'error'], ['debug', 'debug']]) {
    const original = console[name].bind(console);
    console[name] = (...args) => { push(`${type}: ${text(args)}`); original(...args); };
  }
  window.addEventListener('error', (e) => push(`pageerror: ${e.message}`));
  window.addEventListener('unhandledrejection',
                          (e) => push(`pageerror: ${e.reason?.message ?? e.reason}`));
}

function takeConsoleLines(request, response) {
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    try {
      openWebKitPage()?.lines.push(...JSON.parse(Buffer.concat(chunks).toString()));
    } catch {
      // a batch cut short by a page that went away
    }
    response.writeHead(204, {'Cache-Control': 'no-store'}).end();
  });
}

export const browserArgs = chromiumArgs;

// Chromium for the figure scripts, which measure the page as chromium runs it.
export async function launch() {
  return chromium.launch({executablePath: findChromium(), args: chromiumArgs()});
}

// A phone in portrait: 390 x 844 CSS pixels at a pixel ratio of 2, touch screen.
export const kPhone = {
  viewport: kPhoneViewport, deviceScaleFactor: kPixelRatio, isMobile: true, hasTouch: true,
};

// Every console line and page error, for the test's messages.
export function record(page) {
  const lines = [];
  page.on('console', (message) => lines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => lines.push(`pageerror: ${error.message}`));
  return lines;
}

export async function waitForState(page, states, timeout = 60000) {
  await page.waitForFunction(
      (wanted) => window.riseeyePage && wanted.includes(window.riseeyePage.state), states,
      {timeout});
  return page.evaluate(() => window.riseeyePage);
}

// A phone's page of `url` in a browser of startBrowser, in a context of its own, running (or
// done, for a script); with `initScripts` run before the page's own scripts and
// `serviceWorkers: 'block'` keeping the offline worker out. Its console lines in `lines`.
export async function openPhonePage(browser, url, {initScripts = [], serviceWorkers, viewport} = {}) {
  const page = await browser.newPage({initScripts, serviceWorkers, viewport});
  try {
    await page.goto(url);
    const state = await waitForState(page, ['running', 'failed', 'done']);
    if (state.state === 'failed') throw new Error(`${state.error}\n${page.lines.join('\n')}`);
  } catch (error) {
    await page.close();
    throw error;
  }
  return {page, lines: page.lines};
}

// Frames until `await ready(snapshot)` holds (the scene animates in real time).
export async function frameWhen(page, ready, what, timeout = 8000) {
  const end = Date.now() + timeout;
  for (;;) {
    const snapshot = await frameAndPixels(page);
    if (await ready(snapshot)) return snapshot;
    if (Date.now() > end) throw new Error(`${what} never came`);
    await page.waitForTimeout(100);
  }
}

// The draw list as the page last drew it, with the WebGL canvas's pixels of the same frame
// (read in the animation frame right after the app's own, before the browser clears it).
export async function frameAndPixels(page) {
  return page.evaluate(() => new Promise((resolve) => setTimeout(() => requestAnimationFrame(() => {
    const snapshot = JSON.parse(Module.ccall('riseeye_web_snapshot', 'string', [], []));
    const gl = GL.currentContext.GLctx;
    const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    // With the video picture that frame showed (video.js's record), if any.
    const video = window.riseeyeVideo ? window.riseeyeVideo.shown : null;
    window.riseeyeLastPixels = {width, height, pixels, video};
    resolve(snapshot);
  }), 0)));
}

export function itemOf(snapshot, object, kind) {
  return snapshot.items.find((item) => item.object === object && (!kind || item.kind === kind));
}

// The centre of an item's rectangle in CSS pixels (the snapshot's are the canvas's).
export function centreOf(item, ratio = kPhone.deviceScaleFactor) {
  const r = item.rect;
  return {x: (r.x + r.width / 2) / ratio, y: (r.y + r.height / 2) / ratio};
}

// A mouse press at CSS pixels held as long as a finger's tap is (fingers' tap).
export async function mouseTap(page, {x, y}) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.waitForTimeout(60);
  await page.mouse.up();
}

// Fingers on the page through the browser's own touch input (as a phone's screen sends
// them), at CSS pixels; where the engine's driver has no touch input (kCannot), the mouse.
// A page of playwright's own (the figure scripts) is touched through CDP.
export async function fingers(page) {
  let input = page.touch;
  if (page.engine === undefined) {
    const cdp = await page.context().newCDPSession(page);
    const send = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
    input = {start: (x, y) => send('touchStart', [{x, y, id: 1}]),
             move: (x, y) => send('touchMove', [{x, y, id: 1}]), end: () => send('touchEnd', [])};
  }
  if (!input) {
    input = {start: async (x, y) => { await page.mouse.move(x, y); await page.mouse.down(); },
             move: (x, y) => page.mouse.move(x, y), end: () => page.mouse.up()};
  }
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  return {
    async tap({x, y}) {
      await input.start(x, y);
      await pause(60);
      await input.end();
    },
    async drag(from, to, steps = 6) {
      await input.start(from.x, from.y);
      for (let i = 1; i <= steps; ++i) {
        await pause(30);
        const f = i / steps;
        await input.move(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f);
      }
      await pause(60);
      await input.end();
    },
  };
}

// Waits until the browser's storage holds every write asked for so far.
export async function storageSettled(page, writesBefore) {
  await page.waitForFunction((before) => {
    const s = Module.riseeyeStorage;
    return s && !s.busy && !s.again && s.flushes > before;
  }, writesBefore, {timeout: 10000});
}

export function storageWrites(page) {
  return page.evaluate(() => (Module.riseeyeStorage ? Module.riseeyeStorage.flushes : 0));
}

// Page-side helpers of the picture checks: a source PNG's pixels (or a test's own picture),
// and where a screen point
// falls in an item's quad (u right, v down, 0 to 1 inside).
export async function installPictureHelpers(page) {
  await page.evaluate(() => {
    if (window.riseeyeTest) return;
    const pictures = new Map();
    window.riseeyeTest = {
      // Decoded pictures by URL; a test may put in one of its own (a video's frame).
      pictures,
      async picture(url) {
        if (!pictures.has(url)) {
          const image = new Image();
          image.src = url;
          await image.decode();
          const canvas = document.createElement('canvas');
          canvas.width = image.naturalWidth;
          canvas.height = image.naturalHeight;
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          pictures.set(url, {width: canvas.width, height: canvas.height,
                             data: context.getImageData(0, 0, canvas.width, canvas.height).data});
        }
        return pictures.get(url);
      },
      inQuad(item, x, y) {
        const [o, r, , d] = item.corners;
        const ax = r[0] - o[0], ay = r[1] - o[1], bx = d[0] - o[0], by = d[1] - o[1];
        const det = ax * by - ay * bx;
        if (!det) return null;
        return {u: ((x - o[0]) * by - (y - o[1]) * bx) / det,
                v: (ax * (y - o[1]) - ay * (x - o[0])) / det};
      },
    };
  });
}

// How many points of a grid over `object`'s picture (read from its source PNG) show the
// picture's colour, times the item's colour, on the canvas of the last frameAndPixels.
// Points under a later item of the same frame are left out (counted as `covered`), and so are
// transparent ones, those near an edge of the picture's own colours and those its mask hides.
export async function matchPicture(page, snapshot, object, sourceUrl, grid = 24) {
  await installPictureHelpers(page);
  return page.evaluate(async ({snapshot, object, sourceUrl, grid}) => {
    const index = snapshot.items.findIndex((item) => item.object === object);
    if (index < 0) return {error: `${object} is not drawn`};
    const item = snapshot.items[index];
    const {picture, inQuad} = window.riseeyeTest;
    const canvas = await picture(sourceUrl);
    const source = canvas.data;
    // The stencil rule: masks drawn before the item mark where their picture's alpha reaches
    // their cutoff; an item "inside" shows only there, "outside" only elsewhere. Points near
    // a mask's cutoff are left out, as edges are.
    const masks = [];
    if (item.mask !== 'none') {
      for (const m of snapshot.items.slice(0, index).filter((other) => other.kind === 'mask')) {
        masks.push({item: m, mask: await picture(sourceUrl.replace(item.sprite, m.sprite))});
      }
    }
    const maskAt = (x, y) => {  // 1 marked, 0 not, null too close to call
      let marked = 0;
      for (const {item: m, mask} of masks) {
        const at = inQuad(m, x, y);
        if (!at || at.u < 0 || at.v < 0 || at.u >= 1 || at.v >= 1) continue;
        const w = mask.width, h = mask.height;
        const alpha = mask.data[(Math.floor(at.v * h) * w + Math.floor(at.u * w)) * 4 + 3] / 255;
        if (Math.abs(alpha - m.alphaCutoff) < 0.15) return null;
        if (alpha >= m.alphaCutoff) marked = 1;
      }
      return marked;
    };
    const {width, height, pixels} = window.riseeyeLastPixels;
    const [tl, tr, , bl] = item.corners;
    // Around an edge the screen's filtering mixes neighbours: compare where the picture is the
    // same for a screen pixel and more in every direction.
    const reach = Math.ceil(canvas.width / Math.max(1, Math.hypot(tr[0] - tl[0], tr[1] - tl[1]))) + 1;
    const flat = (sx, sy) => {
      const centre = (sy * canvas.width + sx) * 4;
      for (let dy = -reach; dy <= reach; ++dy) {
        for (let dx = -reach; dx <= reach; ++dx) {
          const x = Math.min(canvas.width - 1, Math.max(0, sx + dx));
          const y = Math.min(canvas.height - 1, Math.max(0, sy + dy));
          const p = (y * canvas.width + x) * 4;
          if (source[p + 3] < 255) return false;
          for (let c = 0; c < 3; ++c) {
            if (Math.abs(source[p + c] - source[centre + c]) > 8) return false;
          }
        }
      }
      return true;
    };
    // A mask, or an item in a fully transparent colour, draws nothing over it.
    const later = snapshot.items.slice(index + 1)
                      .filter((other) => other.kind !== 'mask' && other.color[3] > 0);
    let compared = 0, matched = 0, covered = 0;
    const coveredBy = new Set();
    const misses = [];
    for (let j = 0; j < grid; ++j) {
      for (let i = 0; i < grid; ++i) {
        const u = (i + 0.5) / grid, v = (j + 0.5) / grid;
        const sx = Math.floor(u * canvas.width), sy = Math.floor(v * canvas.height);
        const s = (sy * canvas.width + sx) * 4;
        if (!flat(sx, sy)) continue;  // only where the picture is opaque and even
        const x = tl[0] + u * (tr[0] - tl[0]) + v * (bl[0] - tl[0]);
        const y = tl[1] + u * (tr[1] - tl[1]) + v * (bl[1] - tl[1]);
        const under = later.find((o) => x >= o.rect.x - 2 && x <= o.rect.x + o.rect.width + 2 &&
                                        y >= o.rect.y - 2 && y <= o.rect.y + o.rect.height + 2);
        if (under) {
          ++covered;
          coveredBy.add(under.object);
          continue;
        }
        if (item.mask !== 'none') {
          const marked = maskAt(x, y);
          if (marked === null || marked !== (item.mask === 'inside' ? 1 : 0)) continue;
        }
        const px = Math.floor(x), py = height - 1 - Math.floor(y);  // GL rows start at the bottom
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        const p = (py * width + px) * 4;
        ++compared;
        let ok = true;
        for (let c = 0; c < 3; ++c) {
          const want = Math.min(255, source[s + c] * item.color[c]);
          if (Math.abs(pixels[p + c] - want) > 24) ok = false;
        }
        if (ok) ++matched;
        else if (misses.length < 5) misses.push({x, y, got: Array.from(pixels.slice(p, p + 3))});
      }
    }
    return {compared, matched, covered, coveredBy: [...coveredBy], misses};
  }, {snapshot, object, sourceUrl, grid});
}

// The canvas's pixels down the vertical centre line of `object`'s quad, at `vs` (fractions of
// its height from the top), where no later item of the frame shows anything over it (a later
// picture counts only where it is not fully transparent): [{v, pixel}].
export async function visibleDownCentre(page, snapshot, object, vs) {
  await installPictureHelpers(page);
  return page.evaluate(async ({snapshot, object, vs}) => {
    const {picture, inQuad} = window.riseeyeTest;
    const index = snapshot.items.findIndex((item) => item.object === object);
    const item = snapshot.items[index];
    const hides = async (other, x, y) => {
      const at = inQuad(other, x, y);
      if (!at || at.u < -0.01 || at.v < -0.01 || at.u > 1.01 || at.v > 1.01) return false;
      if (!other.sprite) return true;
      const p = await picture(`/source/${other.sprite}.png`);
      for (let dy = -3; dy <= 3; ++dy) {
        for (let dx = -3; dx <= 3; ++dx) {
          const sx = Math.min(p.width - 1, Math.max(0, Math.floor(at.u * p.width) + dx));
          const sy = Math.min(p.height - 1, Math.max(0, Math.floor(at.v * p.height) + dy));
          if (p.data[(sy * p.width + sx) * 4 + 3] > 0) return true;
        }
      }
      return false;
    };
    const {width, height, pixels} = window.riseeyeLastPixels;
    const later = snapshot.items.slice(index + 1).filter((other) => other.kind !== 'mask');
    const out = [];
    for (const v of vs) {
      const [tl, tr, , bl] = item.corners;
      const x = tl[0] + 0.5 * (tr[0] - tl[0]) + v * (bl[0] - tl[0]);
      const y = tl[1] + 0.5 * (tr[1] - tl[1]) + v * (bl[1] - tl[1]);
      let hidden = false;
      for (const other of later) hidden = hidden || await hides(other, x, y);
      if (hidden) continue;
      const p = ((height - 1 - Math.floor(y)) * width + Math.floor(x)) * 4;
      out.push({v, pixel: Array.from(pixels.slice(p, p + 3))});
    }
    return out;
  }, {snapshot, object, vs});
}

// As a person does it: videos on (the toggle, unless it is on already: it is saved), the
// device opened, its button pressed; the form's video follows the press after 0.7 s. In a
// fresh page the toggle is its first touch. The fingers used.
export async function pressForAVideo(page) {
  const touch = await fingers(page);
  let snapshot = await frameAndPixels(page);
  if (!itemOf(snapshot, '/Canvas/VideoModeToggle/On')) {
    await touch.tap(centreOf(itemOf(snapshot, '/Canvas/VideoModeToggle', 'image')));
  }
  await touch.tap(centreOf(itemOf(snapshot, '/Canvas/OpenDevice', 'image')));
  snapshot = await frameWhen(page, (s) => itemOf(s, '/World/Device/Img/Button'), 'the device');
  await page.waitForTimeout(800);  // the opening's own movement ends
  snapshot = await frameAndPixels(page);
  await touch.tap(centreOf(itemOf(snapshot, '/World/Device/Img/Button')));
  return touch;
}

// `script` played twice: headless by the host app at the page's screen (780 x 1688) with a
// fresh data folder, and in a phone's page of the site, written into `scratch` as `name`
// (served at /test/). Both traces as lists of JSON lines, the page's read from its console,
// and the page, done.
export async function bothTraces(browser, origin, {hostApp, scratch, name, script}) {
  writeFileSync(path.join(scratch, name), script);
  const data = mkdtempSync(path.join(scratch, 'data-'));
  const headless = execFileSync(hostApp, [
    '--headless', '--screen', '780x1688', '--data-dir', data, '--script',
    path.join(scratch, name), '--trace', '-',
  ]).toString().trim().split('\n');
  const opened = await openPhonePage(browser, `${origin}/?script=/test/${name}`);
  const state = await waitForState(opened.page, ['done', 'failed'], 60000);
  if (state.state !== 'done') throw new Error(`${state.error}\n${opened.lines.join('\n')}`);
  const traced = opened.lines.filter((l) => l.startsWith('log: {')).map((l) => l.slice(5));
  return {headless, traced, ...opened};
}

// For the figure scripts: the page's folder (the first argument, else the build's), and the
// middle of a run of figures.
export const figureSite = () => process.argv[2] ||
    path.join(path.dirname(fileURLToPath(import.meta.url)), '../../build/web/site');
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The device opened by a tap on its opener, its opening's movement let end; the centre of its
// button, where a press goes.
export async function openTheDevice(page, touch) {
  const snapshot = await frameAndPixels(page);
  await touch.tap(centreOf(itemOf(snapshot, '/Canvas/OpenDevice', 'image')));
  await page.waitForTimeout(1500);
  return centreOf(itemOf(await frameAndPixels(page), '/World/Device/Img/Button'));
}

// A phone page of `origin` in headless chromium with its device opened, for the figures that
// measure it while it transforms: the page's context, the page, its fingers, the device
// button's centre and a CDP session with its performance metrics on.
export async function openTransformingPage(browser, origin) {
  const context = await browser.newContext(kPhone);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await waitForState(page, ['running']);
  const touch = await fingers(page);
  const button = await openTheDevice(page, touch);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  return {context, page, touch, button, cdp};
}
