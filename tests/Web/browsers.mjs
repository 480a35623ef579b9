// The three browser engines a phone may have, from Debian's packages, each opened as a phone
// in portrait (390 x 844 CSS pixels at a pixel ratio of 2) behind one page interface:
//   chromium  Debian's chromium, headless, driven by playwright-core (touch through CDP);
//   firefox   firefox-esr in a window of a virtual display (headless Firefox has no WebGL
//             here), driven by puppeteer-core over WebDriver BiDi, its sound through a
//             PulseAudio server with a null sink;
//   webkit    WebKitGTK's MiniBrowser in a window of a virtual display, driven by
//             WebKitWebDriver over plain W3C WebDriver (no BiDi in this version), with the same
//             sound server for GStreamer.
// The services an engine needs (the display, the sound server, the WebKit driver) are started
// with its browser and ended, each by its pid, when the browser is closed.
//
// A page: {engine, lines, evaluate(fn, arg), waitForFunction(fn, arg, {timeout}),
// waitForTimeout(ms), goto(url), reload(), mouse.{move, down, up, click}(x, y),
// touch.{start, move, end}, screenshot(file), close()}; `lines` are its console lines and
// uncaught errors ('log: ...', 'warning: ...', 'pageerror: ...').
import {execFileSync, spawn} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:net';
import os from 'node:os';
import path from 'node:path';

import {chromium} from 'playwright-core';
import puppeteer from 'puppeteer-core';

export const kEngines = ['chromium', 'firefox', 'webkit'];

// RISEEYE_WEB_ENGINES (a comma-separated list) narrows the engines a run tests.
export function enginesToTest() {
  const wanted = (process.env.RISEEYE_WEB_ENGINES || '').split(',').map((e) => e.trim())
                     .filter(Boolean);
  const unknown = wanted.filter((e) => !kEngines.includes(e));
  if (unknown.length) throw new Error(`RISEEYE_WEB_ENGINES: no engine ${unknown.join(', ')}`);
  return wanted.length ? wanted : kEngines;
}

export const kPhoneViewport = {width: 390, height: 844};
export const kPixelRatio = 2;

// What an engine's driver cannot do, with the reason a test gives when it leaves a check out.
export const kCannot = {
  webkit: {
    touch: 'WebKit\'s driver gives no touch input (a touch action arrives as mouse events): the mouse presses instead',
    keepsStorage: 'WebKit\'s automation mode keeps no storage once its browser ends',
    keepsUp: 'WebKitGTK with software GL draws a few frames a second here while a video plays, too few for the app\'s clock to keep real time (it steps at most 0.1 s a frame), so the video runs ahead of it',
    popups: 'WebKit\'s driver cannot answer another site\'s requests, and the tab it opens would need the network',
    pages: 'the tests drive WebKit\'s one window of a session, one page at a time',
    // It offers MP4 only (H.264 and AAC, as Safari does) and has both encoders here (x264enc
    // was tried too: the same); its GStreamer 1.22 pipeline drops the encoding branch after a
    // flush at the start, and the raw pictures reach the H.264 parser (not-linked).
    records: 'WebKitGTK 2.50\'s MediaRecorder on Debian\'s GStreamer 1.22 gives an empty file for any stream (a plain canvas\'s too), so no clip can be made',
  },
  firefox: {
    touchedSound: 'a call into Firefox over BiDi after its first touch with its sound running may never answer here (on two cores every time), so the touched sound checks cannot be driven',
    popups: 'Firefox\'s driver here cannot answer another site\'s requests, and the tab it opens would need the network',
  },
  chromium: {},
};
export const can = (engine, what) => !kCannot[engine][what];

const kMiniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (scripts/setup installs Debian\'s chromium)');
}

export function chromiumArgs() {
  const args = ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
                '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A call that may never answer (a BiDi call right after a first touch, now and then): given
// `ms`, then tried once more.
async function answered(call, ms, what) {
  for (let attempt = 0; ; ++attempt) {
    let timer;
    const timeout = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms);
    });
    try {
      return await Promise.race([call(), timeout]);
    } catch (error) {
      if (attempt > 0 || !/no answer in/.test(error.message)) throw error;
      console.error(`${what}: no answer in ${ms} ms, tried again`);
    } finally {
      clearTimeout(timer);
    }
  }
}

// ---- services ----

function exited(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

// Every service and browser this process started and has not ended yet: a test process that
// is ended (the test command's timeout, an interrupt) ends them with it, each by its pid.
const running = new Set();
function started(child) {
  running.add(child);
  child.once('exit', () => running.delete(child));
  return child;
}
const endAll = () => {
  for (const child of running) child.kill('SIGKILL');
};
process.once('exit', endAll);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.once(signal, () => {
    endAll();
    process.exit(128 + os.constants.signals[signal]);
  });
}

// Ends a service by its pid: asked first, then killed.
export async function stopService(child) {
  if (!child || exited(child)) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  if (await Promise.race([gone.then(() => true), pause(3000).then(() => false)])) return;
  child.kill('SIGKILL');
  await gone;
}

async function until(check, what, ms = 15000) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`${what} did not start in ${ms} ms`);
    await pause(50);
  }
}

// A virtual display large enough for the phone at its ratio in either orientation; the
// server picks a free display number and tells it on a pipe.
async function startDisplay() {
  const child = started(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1800x1800x24', '-nolisten', 'tcp'],
                      {stdio: ['ignore', 'ignore', 'pipe', 'pipe']}));
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (/\n/.test(text)) resolve(`:${text.trim()}`);
    });
    child.once('exit', () => reject(new Error(`Xvfb ended: ${errors}`)));
    child.once('error', (error) => reject(new Error(`Xvfb: ${error.message} (scripts/setup installs xvfb)`)));
  });
  return {child, display};
}

// A sound server with a null sink, in a runtime folder of its own (`home`).
async function startSound(home) {
  const env = {...process.env, XDG_RUNTIME_DIR: home, HOME: home};
  const child = started(spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1',
                                             '-L', 'module-native-protocol-unix',
                                             '-L', 'module-null-sink sink_name=dummy'],
                              {env, stdio: ['ignore', 'ignore', 'pipe']}));
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  child.once('error', (error) => { errors += `${error.message} (scripts/setup installs pulseaudio)`; });
  try {
    await until(() => existsSync(path.join(home, 'pulse/native')) || exited(child), 'PulseAudio');
    if (exited(child)) throw new Error(`PulseAudio ended: ${errors}`);
  } catch (error) {
    await stopService(child);
    throw error;
  }
  return child;
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const {port} = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// The display and the sound server, with the environment a browser among them runs in.
async function startServices() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'riseeye-browser-'));
  const started = [];
  const close = async () => {
    for (const child of started.reverse()) await stopService(child);
    rmSync(home, {recursive: true, force: true});
  };
  try {
    const {child: x, display} = await startDisplay();
    started.push(x);
    started.push(await startSound(home));
    const env = {...process.env, DISPLAY: display, XDG_RUNTIME_DIR: home, HOME: home};
    return {home, env, started, close};
  } catch (error) {
    await close();
    throw error;
  }
}

// ---- the engines ----
//
// A browser: {engine, raw, newContext(options), newPage(options), close()}; a context (its
// own storage and cache) {newPage(), close()}; options: {viewport, initScripts (run before the
// page's own scripts), serviceWorkers: 'block' (keeps the offline worker out)}. newPage makes
// a context of its own for the page, closed with it.

// Before a page's own scripts, where a test keeps the offline worker out.
function blockServiceWorkers() {
  if (!navigator.serviceWorker) return;
  ServiceWorkerContainer.prototype.register =
      () => Promise.reject(new Error('service workers are kept out by the test'));
}

function pollingWait(evaluate) {
  return async (fn, arg, {timeout = 30000, polling = 100} = {}) => {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await evaluate(fn, arg);
      if (value) return value;
      if (Date.now() > end) throw new Error(`waitForFunction: ${timeout} ms passed: ${fn}`);
      await pause(polling);
    }
  };
}

function withContextOfItsOwn(browser) {
  browser.newPage = async (options) => {
    const context = await browser.newContext(options);
    const page = await context.newPage();
    const close = page.close;
    page.close = async () => {
      await close();
      await context.close();
    };
    return page;
  };
  return browser;
}

async function startChromium() {
  const browser = await chromium.launch({executablePath: findChromium(), args: chromiumArgs()});
  return withContextOfItsOwn({
    engine: 'chromium',
    raw: browser,
    async newContext({viewport = kPhoneViewport, initScripts = [], serviceWorkers = 'allow'} = {}) {
      const context = await browser.newContext({
        viewport, deviceScaleFactor: kPixelRatio, isMobile: true, hasTouch: true, serviceWorkers});
      for (const script of initScripts) await context.addInitScript(script);
      return {raw: context, newPage: () => chromiumPage(context), close: () => context.close()};
    },
    close: () => browser.close(),
  });
}

async function chromiumPage(context) {
  const page = await context.newPage();
  const lines = [];
  page.on('console', (message) => lines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => lines.push(`pageerror: ${error.message}`));
  const cdp = await context.newCDPSession(page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  return {
    engine: 'chromium', lines, raw: page,
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    // Polled from here, so that a condition may be a promise (playwright's own wait takes the
    // promise itself for true).
    waitForFunction: pollingWait((fn, arg) => page.evaluate(fn, arg)),
    waitForTimeout: (ms) => page.waitForTimeout(ms),
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    mouse: {
      move: (x, y) => page.mouse.move(x, y),
      down: () => page.mouse.down(),
      up: () => page.mouse.up(),
      click: (x, y) => page.mouse.click(x, y),
    },
    touch: {
      start: (x, y) => touch('touchStart', [{x, y, id: 1}]),
      move: (x, y) => touch('touchMove', [{x, y, id: 1}]),
      end: () => touch('touchEnd', []),
    },
    screenshot: (file) => page.screenshot({path: file}),
    close: () => page.close(),
  };
}

// With `profile`, the browser keeps its storage there (for a check across a killed browser),
// and its pages share its default context; with `autoplay`, a page may start its sound with
// no touch.
async function startFirefox({profile = null, autoplay = false} = {}) {
  const services = await startServices();
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', protocol: 'webDriverBiDi',
      headless: false, env: services.env, userDataDir: profile ?? undefined,
      extraPrefsFirefox: {
        'dom.w3c_touch_events.enabled': 1,
        // The page is the only one the tests look at: no first-run pages or updates.
        'browser.shell.checkDefaultBrowser': false,
        'app.update.enabled': false,
        ...(autoplay ? {'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0} : {}),
      },
    });
  } catch (error) {
    await services.close();
    throw error;
  }
  const child = browser.process();
  if (child) started(child);
  return withContextOfItsOwn({
    engine: 'firefox',
    raw: browser,
    async newContext({viewport = kPhoneViewport, initScripts = [], serviceWorkers = 'allow'} = {}) {
      const context = profile ? browser.defaultBrowserContext() : await browser.createBrowserContext();
      const scripts = serviceWorkers === 'block' ? [blockServiceWorkers, ...initScripts] : initScripts;
      return {
        raw: context,
        newPage: () => firefoxPage(context, {viewport, scripts}),
        close: async () => {
          if (profile) return;
          await answered(() => context.close(), 15000, 'closing a Firefox context').catch(() => {});
        },
      };
    },
    async close() {
      await answered(() => browser.close(), 15000, 'closing Firefox').catch(() => {});
      if (child) await stopService(child);
      await services.close();
    },
    // Ends the browser at once, as a phone's system does, with no unload of any kind.
    async kill() {
      if (child) {
        child.kill('SIGKILL');
        if (!exited(child)) await new Promise((resolve) => child.once('exit', resolve));
      }
      browser.disconnect().catch(() => {});
      await services.close();
    },
  });
}

async function firefoxPage(context, {viewport, scripts}) {
  const page = await context.newPage();
  // A loaded machine's navigation can take longer than puppeteer's 30 s.
  page.setDefaultTimeout(120000);
  await page.setViewport({...viewport, deviceScaleFactor: kPixelRatio});
  for (const script of scripts) await page.evaluateOnNewDocument(script);
  const lines = [];
  page.on('console', (message) => {
    const type = message.type() === 'warn' ? 'warning' : message.type();
    lines.push(`${type}: ${message.text()}`);
  });
  page.on('pageerror', (error) => lines.push(`pageerror: ${error.message}`));
  // (A script may take long: the sound probe's scans. A test's own timeout ends one that hangs.)
  const evaluate = (fn, arg) => page.evaluate(fn, arg);
  const input = (call, what) => answered(call, 10000, what);
  let finger = null;
  return {
    engine: 'firefox', lines, raw: page,
    evaluate,
    // Polled in the page, one call over BiDi (puppeteer waits for a condition's promise).
    waitForFunction: (fn, arg, {timeout = 30000} = {}) =>
      page.waitForFunction(fn, {timeout, polling: 100}, arg),
    waitForTimeout: pause,
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    mouse: {
      move: (x, y) => input(() => page.mouse.move(x, y), 'a mouse move'),
      down: () => input(() => page.mouse.down(), 'a mouse press'),
      up: () => input(() => page.mouse.up(), 'a mouse lift'),
      click: (x, y) => input(() => page.mouse.click(x, y), 'a click'),
    },
    touch: {
      start: async (x, y) => { finger = await input(() => page.touchscreen.touchStart(x, y), 'a touch'); },
      move: (x, y) => input(() => finger.move(x, y), 'a touch\'s move'),
      end: async () => {
        const f = finger;
        finger = null;
        await input(() => f.end(), 'a touch\'s end');
      },
    },
    screenshot: (file) => page.screenshot({path: file}),
    close: () => answered(() => page.close(), 15000, 'closing a Firefox page').catch(() => {}),
  };
}

// WebKitGTK over plain WebDriver: one session is one MiniBrowser, and its automation mode
// keeps nothing of a session once it ends, so each context is a session of its own (a fresh
// browser with empty storage, as chromium's and Firefox's contexts are), with one page at a
// time; the display, the sound server and the driver serve every session of the file.
async function startWebKit({autoplay = false} = {}) {
  const services = await startServices();
  let driver;
  let port;
  try {
    port = await freePort();
    driver = started(spawn('WebKitWebDriver', [`--port=${port}`, '--replace-on-new-session'],
                           {env: {...services.env, GDK_SCALE: String(kPixelRatio)},
                            stdio: ['ignore', 'ignore', 'pipe']}));
    driver.stderr.on('data', () => {});  // its browser's GStreamer and ALSA chatter
    services.started.push(driver);
    await until(async () => {
      try {
        return (await (await fetch(`http://127.0.0.1:${port}/status`)).json()).value?.ready;
      } catch {
        return false;
      }
    }, 'WebKitWebDriver');
  } catch (error) {
    await services.close();
    throw error;
  }
  const call = async (method, url, body, ms = 120000) => {
    const response = await answered(() => fetch(`http://127.0.0.1:${port}${url}`, {
      method, headers: {'Content-Type': 'application/json'},
      body: body === undefined ? undefined : JSON.stringify(body)}), ms, `WebDriver ${method} ${url}`);
    const json = await response.json();
    if (json.value?.error) {
      throw new Error(`WebDriver ${method} ${url}: ${json.value.error}: ${json.value.message}`);
    }
    return json.value;
  };
  // The MiniBrowser processes the driver started (a hung session's browser is ended by its pid).
  const browsersOfDriver = () => {
    const pids = [];
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (ppid === driver.pid) pids.push(Number(entry));
      } catch {
        // gone meanwhile
      }
    }
    return pids;
  };
  const endSession = async (session) => {
    try {
      await call('DELETE', `/session/${session}`, undefined, 15000);
    } catch {
      for (const pid of browsersOfDriver()) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // ended meanwhile
        }
      }
    }
  };
  let open = null;  // the context (session) open now: the driver replaces it with a new one
  return withContextOfItsOwn({
    engine: 'webkit',
    async newContext({viewport = kPhoneViewport, initScripts = [], serviceWorkers = 'allow'} = {}) {
      if (open) await open.close();
      const {sessionId: session} = await call('POST', '/session', {capabilities: {alwaysMatch: {
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': {binary: kMiniBrowser, args: [
          '--automation', '--full-screen', ...(autoplay ? ['--autoplay-policy=allow'] : [])]},
      }}});
      const base = `/session/${session}`;
      await call('POST', `${base}/timeouts`, {script: 120000, pageLoad: 60000});
      await call('POST', `${base}/window/rect`, viewport);
      const scripts = serviceWorkers === 'block' ? [blockServiceWorkers, ...initScripts] : initScripts;
      let shown = null;  // the page in the session's window
      const context = {
        newPage: async () => {
          if (shown) throw new Error(kCannot.webkit.pages);
          shown = webkitPage(call, base, scripts, () => { shown = null; });
          return shown;
        },
        async close() {
          if (open !== context) return;
          open = null;
          if (shown) await shown.close();
          await endSession(session);
        },
      };
      open = context;
      return context;
    },
    async close() {
      await open?.close();
      await services.close();
    },
  });
}

function webkitPage(call, base, scripts, closed) {
  const lines = [];
  const evaluate = async (fn, arg) => {
    const result = await call('POST', `${base}/execute/async`, {
      script: `const [source, arg, done] = arguments;
               Promise.resolve().then(() => (0, eval)('(' + source + ')')(arg))
                 .then((value) => done({value: value === undefined ? null : value}),
                       (error) => done({error: String(error && error.stack || error)}));`,
      args: [fn.toString(), arg === undefined ? null : arg]});
    if (result.error) throw new Error(`in the page: ${result.error}`);
    return result.value;
  };
  const mouse = (steps) => call('POST', `${base}/actions`, {actions: [
    {type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'}, actions: steps}]});
  const at = (x, y) => ({type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport'});
  const page = {
    engine: 'webkit', lines,
    evaluate,
    waitForFunction: pollingWait(evaluate),
    waitForTimeout: pause,
    async goto(url) {
      injectedPage = {initScripts: scripts, lines};
      await call('POST', `${base}/url`, {url});
    },
    reload: () => call('POST', `${base}/refresh`, {}),
    mouse: {
      move: (x, y) => mouse([at(x, y)]),
      down: () => mouse([{type: 'pointerDown', button: 0}]),
      up: () => mouse([{type: 'pointerUp', button: 0}]),
      click: (x, y) => mouse([at(x, y), {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}]),
    },
    touch: null,  // kCannot.webkit.touch
    async screenshot(file) {
      writeFileSync(file, Buffer.from(await call('GET', `${base}/screenshot`), 'base64'));
    },
    // The window stays with its session: it is left on an empty page.
    async close() {
      closed();
      if (injectedPage?.lines === lines) injectedPage = null;
      await call('POST', `${base}/url`, {url: 'about:blank'}).catch(() => {});
    },
  };
  return page;
}

// A browser of `engine` for a file's tests; `profile` (chromium is started on its own for
// that, see page.test.mjs) keeps Firefox's storage in a folder that outlives the browser;
// `autoplay` lets a page start its sound with no touch (chromium always does, as its tests
// have always run: headless chromium starts an audio context running whatever its policy).
export async function startBrowser(engine, options = {}) {
  if (engine === 'chromium') return startChromium();
  if (engine === 'firefox') return startFirefox(options);
  if (engine === 'webkit') return startWebKit(options);
  throw new Error(`no engine ${engine}`);
}

// The WebKit page the server writes scripts into (see harness.mjs's serve).
let injectedPage = null;
export const openWebKitPage = () => injectedPage;
