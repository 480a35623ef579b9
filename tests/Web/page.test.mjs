// The page on a phone: each of the three engines (browsers.mjs) driven as a phone in portrait
// (touch, pixel ratio 2), against the page's folder served on localhost. Run by scripts/test after
// the web build; RISEEYE_WEB_SITE names the folder and RISEEYE_HOST_APP the host build's app
// (for the headless trace the page's trace is compared with).
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {existsSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

import {bothTraces, browserArgs, can, centreOf, enginesToTest, findChromium, fingers, frameAndPixels,
        frameWhen, itemOf, kCannot, kPhone, matchPicture, openPhonePage as openHarnessPage, record,
        serve, startBrowser, storageSettled, storageWrites, visibleDownCentre,
        waitForState} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = process.env.RISEEYE_WEB_SITE || path.join(repo, 'build/web/site');
const hostApp = process.env.RISEEYE_HOST_APP || path.join(repo, 'build/dev/App/riseeye');
const scratch = mkdtempSync(path.join(os.tmpdir(), 'riseeye-web-'));

let server, served, origin;

// A stuck browser fails its test rather than holding up the test command.
const kTestTimeout = {timeout: 120000};
const kSuiteTimeout = {timeout: 600000};

before(async () => {
  ({server, served, origin} = await serve({
    '/source/': path.join(site, '../web-stage/app/Resources'),
    '/test/': scratch,
    '/': site,
  }));
}, kTestTimeout);

after(async () => {
  server?.close();
  rmSync(scratch, {recursive: true, force: true});
});


// The figure's own picture (its cape and mask are parts of it).
// Where the test reads a sprite's source picture: the package's staged files, or the page's
// own copy of a picture only later screens draw (media/).
const sourceOf = (sprite) => (existsSync(path.join(site, 'media', `${sprite}.png`))
                                  ? `/media/${sprite}.png` : `/source/${sprite}.png`);
const figureOf = (snapshot) => snapshot.items.find(
    (item) => /^\/World\/Device\/CharPos\/[^/]+$/.test(item.object) && item.kind === 'sprite');

for (const engine of enginesToTest()) {
describe(`the page on a phone (${engine})`, kSuiteTimeout, () => {
  let browser;
  before(async () => { browser = await startBrowser(engine); }, kTestTimeout);
  after(async () => { await browser?.close(); });
  const openPhonePage = (query = '') => openHarnessPage(browser, `${origin}/${query}`);
  // Where the engine's driver has no touch input, a test that only needs a press says so and
  // presses with the mouse.
  const saysHowItTouches = (t) => { if (!can(engine, 'touch')) t.diagnostic(kCannot[engine].touch); };

  test('a tap opens the device, a press shows the figure; device, lens and figure are drawn',
       async (t) => {
    saysHowItTouches(t);
    const {page, lines} = await openPhonePage();
    const touch = await fingers(page);
    let snapshot = await frameAndPixels(page);
    // 390 x 844 CSS pixels at a ratio of 2.
    assert.deepEqual(snapshot.screen, {width: 780, height: 1688});
    const putAway = itemOf(snapshot, '/World/Device/Img').rect;
    assert.ok(putAway.y + putAway.height <= 0, 'the device starts put away, above the screen');

    await touch.tap(centreOf(itemOf(snapshot, '/Canvas/OpenDevice', 'image')));
    snapshot = await frameWhen(page, (s) => itemOf(s, '/World/Device/Img/Button'), 'the device');
    await page.waitForTimeout(800);  // the opening's own movement ends
    snapshot = await frameAndPixels(page);
    await touch.tap(centreOf(itemOf(snapshot, '/World/Device/Img/Button')));
    // The entrance: the figure fades in inside a growing helmet mask, then shows whole, with a
    // shine over it for a moment.
    snapshot = await frameWhen(page, (s) => figureOf(s)?.color[3] >= 0.999 &&
                                            figureOf(s).mask === 'none' &&
                                            !s.items.some((item) => item.object.endsWith('/Shine')),
                               'the whole figure');

    const body = itemOf(snapshot, '/World/Device/Img');
    const device = await matchPicture(page, snapshot, body.object, `/source/${body.sprite}.png`);
    assert.ok(device.compared >= 50, JSON.stringify(device));
    assert.ok(device.matched / device.compared >= 0.95, `device: ${JSON.stringify(device)}`);

    const figure = figureOf(snapshot);
    const drawn = await matchPicture(page, snapshot, figure.object, sourceOf(figure.sprite));
    assert.ok(drawn.compared >= 30, JSON.stringify(drawn));
    assert.ok(drawn.matched / drawn.compared >= 0.95, `figure: ${JSON.stringify(drawn)}`);

    // The lens: a disc of 0.72 of the quad's size, in a gradient from colour A at the quad's
    // bottom edge to B at its top, each channel shown up to 1. Read down the disc's vertical
    // centre line, where the eye over it leaves it bare, it shows the mix for that height.
    // The lens's colours run through the form's sequence, and some of its frames hold two
    // colours that look alike once each channel is shown up to 1. Where the disc shows bare
    // depends on the eye over it alone; wait for a frame whose colours look apart there, so
    // that the check tells a gradient from a flat disc.
    const shownOf = (s) => {
      const {_GradientColorA: a, _GradientColorB: b} =
          itemOf(s, '/World/Device/Img/Lens').material.colors;
      return (v) => [0, 1, 2].map((c) => 255 * Math.min(1, a[c] * v + b[c] * (1 - v)));
    };
    const lensPath = itemOf(snapshot, '/World/Device/Img/Lens').object;
    const vs = Array.from({length: 67}, (_, i) => 0.17 + i * 0.01);  // inside the disc
    const place = await visibleDownCentre(page, snapshot, lensPath, vs);
    assert.ok(place.length >= 2, `the lens shows through: ${JSON.stringify(place)}`);
    const [v0, v1] = [place[0].v, place[place.length - 1].v];
    const apart = (shown) => shown(v0).some((v, c) => Math.abs(v - shown(v1)[c]) > 40);
    snapshot = await frameWhen(page, (s) => apart(shownOf(s)), 'two colours apart on the lens');
    const shown = shownOf(snapshot);
    const bare = await visibleDownCentre(page, snapshot, lensPath, vs);
    assert.ok(bare.length >= 2, `the lens shows through: ${JSON.stringify(bare)}`);
    const top = bare[0], bottom = bare[bare.length - 1];
    assert.ok(bottom.v - top.v >= 0.4, `bare at ${top.v} and ${bottom.v} only`);
    assert.ok(shown(top.v).some((v, c) => Math.abs(v - shown(bottom.v)[c]) > 40),
              `the lens shows two colours apart at ${top.v} and ${bottom.v}`);
    for (const {v, pixel} of [top, bottom]) {
      assert.ok(pixel.every((got, c) => Math.abs(got - shown(v)[c]) <= 24),
                `lens at ${v}: ${pixel} for ${shown(v).map(Math.round)}`);
    }
    assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
    await page.close();
  });

  test('a tap is one press, whatever mouse events follow it; the mouse presses too',
       {skip: !can(engine, 'touch') && kCannot[engine].touch}, async () => {
    const {page, lines} = await openPhonePage();
    const touch = await fingers(page);
    let snapshot = await frameAndPixels(page);
    await touch.tap(centreOf(itemOf(snapshot, '/Canvas/OpenDevice', 'image')));
    snapshot = await frameWhen(page, (s) => itemOf(s, '/World/Device/Img/Button'), 'the device');
    await page.waitForTimeout(800);
    snapshot = await frameAndPixels(page);
    const button = centreOf(itemOf(snapshot, '/World/Device/Img/Button'));
    const presses = () => lines.filter((l) => l.endsWith('[info] short')).length;

    await touch.tap(button);
    // What a browser that makes up mouse events from a tap would send right after it.
    await page.mouse.click(button.x, button.y);
    await page.waitForTimeout(300);
    assert.equal(presses(), 1, lines.join('\n'));

    await page.waitForTimeout(1200);  // a mouse press long after the last touch is a press
    await page.mouse.click(button.x, button.y);
    await page.waitForTimeout(300);
    assert.equal(presses(), 2, lines.join('\n'));
    await page.close();
  });

  test('a script played in the page gives the headless trace of the same script', async () => {
    const script = [
      'frames 1',
      'click /Canvas/OpenDevice',
      'wait 1',
      'press /World/Device/Img/Button',
      'release',
      'get /World/Device/Img/Lens Material._GradientColorA',
      'wait 1.5',
      'get @VessaRiseEye VessaRiseEye.Trans',
      'touch 390 700',
      'frames 3',
      'lift',
      'click /Canvas/SettingsButton',
      'slide /Canvas/Settings/Panel/VolumeSlider 0.3',
      'click /Canvas/Settings/Panel/SkyNight',
      'background on',
      'frames 2',
      'background off',
      'wait 0.5',
      'echo end',
    ].join('\n') + '\n';
    const {headless, traced, page} =
        await bothTraces(browser, origin, {hostApp, scratch, name: 'trace.txt', script});
    assert.ok(headless.length > 20, headless.join('\n'));
    assert.deepEqual(traced, headless);
    await page.close();
  });

  test('in landscape the portrait scene is whole and centred; the loading bar filled and went', async () => {
    const {page} = await openHarnessPage(browser, `${origin}/`,
                                         {viewport: {width: 844, height: 390}});
    const snapshot = await frameAndPixels(page);
    // 390 CSS pixels high, 390 * 9 / 16 = 219.375 wide, at a ratio of 2: 439 x 780 pixels,
    // (844 - 219.375) / 2 = 312.3 CSS pixels from the left.
    assert.deepEqual(snapshot.screen, {width: 439, height: 780});
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return {left: r.left, top: r.top, width: r.width, height: r.height};
    });
    assert.ok(Math.abs(box.left - 312.3) < 0.5 && box.top === 0 && box.height === 390,
              JSON.stringify(box));
    const loading = await page.evaluate(() => {
      const bar = document.getElementById('loading');
      return {shown: getComputedStyle(bar).display, percent: bar.getAttribute('aria-valuenow')};
    });
    assert.deepEqual(loading, {shown: 'none', percent: '100'}, 'the bar was full, then went');
    // Every control of the bottom row is on the canvas.
    const open = itemOf(snapshot, '/Canvas/OpenDevice', 'image').rect;
    assert.ok(open.x >= 0 && open.x + open.width <= 439 && open.y + open.height <= 780,
              JSON.stringify(open));
    await page.close();
  });

  // A phone hides a page (another app, the lock button) and may end it later without a word:
  // the page acts in the handler itself. The browser's own signals, as the page receives them.
  const hideAndShow = [
    {signal: 'visibilitychange', hide: () => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
      document.dispatchEvent(new Event('visibilitychange'));
    }, show: () => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => false});
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'visible'});
      document.dispatchEvent(new Event('visibilitychange'));
    }},
    {signal: 'pagehide', hide: () => {
      window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: true}));
    }, show: () => {
      window.dispatchEvent(new PageTransitionEvent('pageshow', {persisted: true}));
    }},
  ];
  for (const {signal, hide, show} of hideAndShow) {
    test(`${signal}: the page goes to the background at once and its storage is written`,
         async () => {
      const {page} = await openPhonePage();
      const frames = () => page.evaluate(() => Module.ccall('riseeye_web_frames', 'number'));
      const writes = await storageWrites(page);
      await page.evaluate(hide);
      await storageSettled(page, writes);  // the store saved, and written back, in the handler
      const hidden = await frames();
      await page.waitForTimeout(400);
      assert.equal(await frames(), hidden, 'no frame runs in the background');
      await page.evaluate(show);
      await page.waitForFunction((n) => Module.ccall('riseeye_web_frames', 'number') > n + 5,
                                 hidden);
      await page.close();
    });
  }

  // The settings' link button, its address set by the script: web pages open in a new tab,
  // anything else is refused with a warning and opens nothing.
  const links = [
    {url: 'https://example.com/riseeye', opens: true},
    {url: 'HTTP://example.com/upper', opens: true},
    {url: 'javascript:alert(1)', opens: false},
    {url: 'file:///etc/passwd', opens: false},
  ];
  for (const {url, opens} of links) {
    test(`the link button with ${url} ${opens ? 'opens a tab' : 'opens nothing'}`, async (t) => {
      const name = `link-${links.findIndex((l) => l.url === url)}.txt`;
      writeFileSync(path.join(scratch, name), [
        'frames 1',
        `set /Canvas/Settings/Panel/Link OpenWebPage.url ${JSON.stringify(JSON.stringify(url))}`,
        'call /Canvas/Settings/Panel/Link OpenWebPage.Open',
        'frames 10',
      ].join('\n') + '\n');
      if (can(engine, 'popups')) {
        const context = await browser.raw.newContext(kPhone);
        await context.route(/^https?:\/\/example\.com\//i, (route) => route.fulfill({body: 'a page'}));
        const page = await context.newPage();
        const lines = record(page);
        const tabs = [];
        page.on('popup', (popup) => tabs.push(popup));
        await page.goto(`${origin}/?script=/test/${name}`);
        const state = await waitForState(page, ['done', 'failed']);
        assert.equal(state.state, 'done', `${state.error}\n${lines.join('\n')}`);
        await page.waitForTimeout(300);
        if (opens) {
          assert.equal(tabs.length, 1, lines.join('\n'));
          await tabs[0].waitForLoadState();
          assert.equal(tabs[0].url().toLowerCase(), url.toLowerCase());
          assert.equal(await tabs[0].evaluate(() => window.opener), null, 'the tab has no opener');
        } else {
          assert.equal(tabs.length, 0);
          assert.ok(lines.some((l) => l.includes('Refused to open')), lines.join('\n'));
        }
        await context.close();
        return;
      }
      // The page's side only: what it asks the browser to open, and how.
      if (opens) t.diagnostic(`the tab itself: ${kCannot[engine].popups}`);
      const {page, lines} = await openHarnessPage(browser, `${origin}/?script=/test/${name}`, {
        initScripts: [() => {
          window.riseeyeOpened = [];
          window.open = (...args) => {
            const tab = {opener: window};
            window.riseeyeOpened.push({args: args.map(String), tab});
            return tab;
          };
        }]});
      const state = await waitForState(page, ['done', 'failed']);
      assert.equal(state.state, 'done', `${state.error}\n${lines.join('\n')}`);
      const opened = await page.evaluate(() => window.riseeyeOpened.map(
          ({args, tab}) => ({url: args[0], target: args[1], opener: tab.opener === null ? null : 'kept'})));
      if (opens) {
        assert.equal(opened.length, 1, lines.join('\n'));
        assert.deepEqual(opened[0], {url, target: '_blank', opener: null}, 'a new tab with no opener');
      } else {
        assert.deepEqual(opened, []);
        assert.ok(lines.some((l) => l.includes('Refused to open')), lines.join('\n'));
      }
      await page.close();
    });
  }

  test('a lost WebGL context comes back drawn, every picture with it', async () => {
    const {page, lines} = await openPhonePage();
    let snapshot = await frameAndPixels(page);
    const background = itemOf(snapshot, '/BackCanvas/Background');
    const source = `/source/${background.sprite}.png`;
    const before = await matchPicture(page, snapshot, background.object, source);
    assert.ok(before.matched / before.compared >= 0.95, JSON.stringify(before));

    await page.evaluate(() => {
      window.riseeyeLoseContext = GL.currentContext.GLctx.getExtension('WEBGL_lose_context');
      window.riseeyeLoseContext.loseContext();
    });
    await page.waitForTimeout(300);
    const framesWhileLost = await page.evaluate(() => Module.ccall('riseeye_web_frames', 'number'));
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => Module.ccall('riseeye_web_frames', 'number')),
                 framesWhileLost, 'nothing is drawn into a lost context');

    await page.evaluate(() => window.riseeyeLoseContext.restoreContext());
    await page.waitForFunction(() => Module.ccall('riseeye_web_restores', 'number') === 1);
    await page.waitForTimeout(300);
    snapshot = await frameAndPixels(page);
    const again = await matchPicture(page, snapshot, background.object, source);
    assert.ok(again.matched / again.compared >= 0.95, `after the restore: ${JSON.stringify(again)}`);
    assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
    await page.close();
  });

  // A browser whose storage never answers the first read (WebKit's did, for a page its offline
  // copy served): the toy starts from its defaults after a while, says so once, and writes
  // nothing over what the browser keeps.
  test('a storage that never answers: the toy starts from its defaults, one line says so',
       kTestTimeout, async () => {
    const {page, lines} = await openHarnessPage(browser, `${origin}/`, {initScripts: [() => {
      IDBFactory.prototype.open = () => ({});  // a request that never settles
    }]});
    const said = lines.filter((l) => l.includes('the saved settings could not be read'));
    assert.equal(said.length, 1, lines.join('\n'));
    assert.match(said[0], /^warning: .*did not answer in 10 s; the toy starts from its defaults/);
    assert.equal(itemOf(await frameAndPixels(page), '/BackCanvas/Background').sprite,
                 'Image/background/bg1');
    await pickNightSky(page);
    assert.deepEqual(await page.evaluate(() => Module.riseeyeStorage),
                     {mounted: false, busy: false, again: false, flushes: 0, failures: 0});
    assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
    await page.close();
  });

  // A browser that refuses to write: at once (a private window) or by aborting the write and
  // never answering (a full quota). The toy plays on with its settings in memory, and says
  // once, in the page, that they will not be kept.
  const refusals = [
    {how: 'the write is refused at once', initScript: () => {
      IDBObjectStore.prototype.put = () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    }},
    {how: 'the write aborts and never answers', initScript: () => {
      IDBObjectStore.prototype.put = function() {
        try { this.transaction.abort(); } catch (error) { /* aborted already */ }
        return {};
      };
    }},
  ];
  for (const {how, initScript} of refusals) {
    test(`a storage that refuses to write (${how}): the toy plays, the page says so once`,
         kTestTimeout, async () => {
      const {page, lines} = await openHarnessPage(browser, `${origin}/`, {initScripts: [initScript]});
      const {touch, settings} = await pickNightSky(page);
      await page.waitForFunction(() => window.riseeyePage.notices.length > 0, null, {timeout: 20000});
      const shown = await page.evaluate(() => {
        const line = document.getElementById('notice');
        return {text: line.textContent, visible: !line.hidden && line.getClientRects().length > 0,
                role: line.getAttribute('role')};
      });
      assert.deepEqual(shown, {text: 'Your settings will not be kept in this browser', visible: true,
                               role: 'status'});
      // More changes meet the same refusal, and are not said again.
      await touch.tap(centreOf(itemOf(settings, '/Canvas/Settings/Panel/Bg2')));
      await frameWhen(page, (x) => itemOf(x, '/BackCanvas/Background').sprite === 'Image/background/bg2',
                      'the second picture');
      await page.waitForFunction(() => Module.riseeyeStorage.failures >= 2, null, {timeout: 30000});
      assert.deepEqual(await page.evaluate(() => window.riseeyePage.notices),
                       ['Your settings will not be kept in this browser']);
      const said = lines.filter((l) => l.includes('will not be kept'));
      assert.equal(said.length, 1, lines.join('\n'));
      assert.match(said[0], /^warning: riseeye: Your settings will not be kept in this browser \(the browser refused to write them: .+\)$/);
      assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
      await page.close();
    });
  }

  // The script option is the page's address, which any link can write: a script the page
  // cannot play is said once, in the page, and the toy starts as it does without one.
  const refusedScripts = () => [
    {name: 'a script over 4 MiB', script: '/test/huge.txt', why: /it is larger than 4194304 bytes$/},
    {name: "another site's script", script: `http://localhost:${new URL(origin).port}/test/fine.txt`,
     why: /it is not on this page's site$/},
    {name: 'a missing script', script: '/test/none.txt', why: /HTTP 404$/},
    {name: 'an address that is not one', script: 'http://[', why: /it is not a web address$/},
    // Within what the test's server takes in a request's first line.
    {name: 'a name of 10,000 characters', script: '/test/' + 'x'.repeat(10000), why: /HTTP 404$/},
  ];
  test('a script the page cannot play: one line in the page says why, the toy plays',
       kTestTimeout, async (t) => {
    writeFileSync(path.join(scratch, 'huge.txt'), 'frames 1\n'.repeat(500000));
    writeFileSync(path.join(scratch, 'fine.txt'), 'frames 1\n');
    for (const {name, script, why} of refusedScripts()) {
      t.diagnostic(name);
      const {page, lines} = await openHarnessPage(
          browser, `${origin}/?script=${encodeURIComponent(script)}`);
      const state = await page.evaluate(() => window.riseeyePage);
      assert.equal(state.state, 'running', name);
      assert.equal(state.notices.length, 1, `${name}: ${JSON.stringify(state.notices)}`);
      const [said] = state.notices;
      assert.match(said, /^The script .+ was not played: /, name);
      assert.match(said, why, name);
      assert.ok(said.length < 200, `${name}: a message of ${said.length} characters`);
      assert.equal(await page.evaluate(() => document.getElementById('notice').textContent), said);
      assert.equal(lines.filter((l) => l.includes('was not played')).length, 1, lines.join('\n'));
      // The toy itself, drawn.
      const s = await frameAndPixels(page);
      assert.ok(itemOf(s, '/Canvas/OpenDevice', 'image'), name);
      assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), [], name);
      await page.close();
    }
  });

  // The page's pictures of later screens are fetched in the background from its first frame
  // on. The server holds those fetches; a reload cuts them off, which is no failure of the
  // file; a connection the network drops is one, said once for its picture.
  const cutOff = [
    {how: 'by a reload', drop: false, said: 0},
    {how: 'by the network', drop: true, said: 1},
  ];
  for (const {how, drop, said} of cutOff) {
    test(`a picture's fetch cut off ${how}: ${said ? 'said once' : 'nothing said'}`, kTestTimeout, async () => {
      let release = () => {};
      const released = new Promise((resolve) => { release = resolve; });
      let dropped = '';
      served.route = async (request, pathname) => {
        if (!pathname.startsWith('/media/Image/')) return null;
        // Every time: a browser asks again once when a connection it reused is closed.
        if (drop && (!dropped || dropped === pathname)) {
          dropped = pathname;
          return 'abort';
        }
        await released;
        return null;
      };
      try {
        const {page, lines} = await openPhonePage();
        const notFetched = () => lines.filter((l) => l.includes('picture not fetched'));
        if (!drop) {
          await page.waitForTimeout(500);
          await page.reload();
          await waitForState(page, ['running']);
        }
        // Long enough for a failure to be said, and for a reload's held report to come.
        await page.waitForTimeout(drop ? 2000 : 500);
        release();
        assert.equal(notFetched().length, said, lines.join('\n'));
        assert.ok(itemOf(await frameAndPixels(page), '/Canvas/OpenDevice', 'image'), 'the toy plays');
        await page.close();
      } finally {
        release();
        served.route = null;
      }
    });
  }

  test('the volume and the background survive a reload and a killed browser', kTestTimeout,
       async (t) => {
    const profile = mkdtempSync(path.join(scratch, 'profile-'));
    const keeps = can(engine, 'keepsStorage');
    let browserA = keeps ? await keepingBrowser(engine, profile) : await pageOf(browser);
    let half;
    try {
      const {page, lines} = browserA;
      await page.goto(`${origin}/`);
      await waitForState(page, ['running']);
      // The default volume 0.7 fills 0.7 of the track.
      const first = await settingsShown(page);
      assertShown(first, 'Image/background/bg1', first.track * 0.7);

      // The night sky, volume 0.3.
      const night = await chooseSettings(page, '/Canvas/Settings/Panel/SkyNight', 0.3);
      await page.reload();
      await waitForState(page, ['running']);
      assertShown(await settingsShown(page), 'Image/background/sky.night', night, lines.join('\n'));
      if (!keeps) {
        t.diagnostic(`a killed browser: ${kCannot[engine].keepsStorage}`);
        return;
      }
      // The second picture, volume 0.5, then the browser is killed.
      half = await chooseSettings(page, '/Canvas/Settings/Panel/Bg2', 0.5);
    } finally {
      await (keeps ? browserA.kill() : browserA.page.close());
    }
    const browserB = await keepingBrowser(engine, profile);
    try {
      await browserB.page.goto(`${origin}/`);
      await waitForState(browserB.page, ['running']);
      assertShown(await settingsShown(browserB.page), 'Image/background/bg2', half,
                  browserB.lines.join('\n'));
    } finally {
      await browserB.kill();
    }
  });
});
}

const pageOf = async (browser) => {
  const page = await browser.newPage();
  return {page, lines: page.lines};
};

// A browser of its own whose storage outlives it, in `profile`; its kill() ends it with
// SIGKILL, so the page runs no unload, pagehide or visibility handler at all.
async function keepingBrowser(engine, profile) {
  if (engine === 'chromium') {
    const started = await startProfileBrowser(profile);
    return {...started, async kill() {
      const {child} = started;
      child.kill('SIGKILL');
      // Gone before the scratch folder is removed, or it may still be writing its profile.
      if (child.exitCode === null && child.signalCode === null) {
        await new Promise((resolve) => child.once('exit', resolve));
      }
      await started.connected.close().catch(() => {});
    }};
  }
  const browser = await startBrowser(engine, {profile});
  return {...await pageOf(browser), kill: () => browser.kill()};
}

// A chromium of our own with a profile on disk, so its storage outlives it; killed with
// SIGKILL, so the page runs no unload, pagehide or visibility handler at all.
async function startProfileBrowser(profile) {
  const child = spawn(findChromium(), [
    ...browserArgs(), '--headless=new', `--user-data-dir=${profile}`, '--remote-debugging-port=0',
    '--no-first-run', '--no-default-browser-check', 'about:blank',
  ], {stdio: ['ignore', 'ignore', 'pipe']});
  const endpoint = await new Promise((resolve, reject) => {
    let text = '';
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (m) resolve(m[1]);
    });
    child.on('exit', () => reject(new Error(`chromium ended: ${text}`)));
  });
  const connected = await chromium.connectOverCDP(endpoint);
  const context = connected.contexts()[0];
  const page = context.pages()[0] || await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setDeviceMetricsOverride',
                 {width: 390, height: 844, deviceScaleFactor: 2, mobile: true});
  await cdp.send('Emulation.setTouchEmulationEnabled', {enabled: true});
  const lines = record(page);
  return {child, connected, page, lines};
}

// The background drawn, and the widths of the volume slider's fill (whole pixels) and track
// once the settings are open.
async function settingsShown(page) {
  const background = itemOf(await frameAndPixels(page), '/BackCanvas/Background').sprite;
  const touch = await fingers(page);
  const s = await frameAndPixels(page);
  await touch.tap(centreOf(itemOf(s, '/Canvas/SettingsButton', 'image')));
  const open = await frameWhen(page, (x) => itemOf(x, '/Canvas/Settings/Panel/VolumeSlider/Fill'),
                               'the settings');
  const width = (name) => itemOf(open, `/Canvas/Settings/Panel/VolumeSlider/${name}`).rect.width;
  const track = width('Track');
  // A track too short to tell the volumes apart by the pixel would let any fill pass.
  assert.ok(track >= 100, `the volume track is ${track} pixels`);
  return {background, volumeFill: Math.round(width('Fill')), track};
}

// What settingsShown gave is `background` with `fill` pixels of the volume's track filled.
const assertShown = (shown, background, fill, message) =>
    assert.deepEqual({background: shown.background, volumeFill: shown.volumeFill},
                     {background, volumeFill: Math.round(fill)}, message);

// Opens the settings and picks the night sky, and waits until it is drawn; the fingers and
// the open settings' snapshot, for more choices there.
async function pickNightSky(page) {
  const touch = await fingers(page);
  let s = await frameAndPixels(page);
  await touch.tap(centreOf(itemOf(s, '/Canvas/SettingsButton', 'image')));
  s = await frameWhen(page, (x) => itemOf(x, '/Canvas/Settings/Panel'), 'the settings');
  await touch.tap(centreOf(itemOf(s, '/Canvas/Settings/Panel/SkyNight')));
  await frameWhen(page, (x) => itemOf(x, '/BackCanvas/Background').sprite === 'Image/background/sky.night',
                  'the night sky');
  return {touch, settings: s};
}

// Chooses a background and drags the volume handle to `volume` of the track; the fill that
// should show, in pixels.
async function chooseSettings(page, backgroundButton, volume) {
  const touch = await fingers(page);
  let s = await frameAndPixels(page);
  if (!itemOf(s, '/Canvas/Settings/Panel')) {
    await touch.tap(centreOf(itemOf(s, '/Canvas/SettingsButton', 'image')));
    s = await frameWhen(page, (x) => itemOf(x, '/Canvas/Settings/Panel'), 'the settings');
  }
  const writes = await storageWrites(page);
  await touch.tap(centreOf(itemOf(s, backgroundButton)));
  await storageSettled(page, writes);
  const picked = await storageWrites(page);
  const track = itemOf(s, '/Canvas/Settings/Panel/VolumeSlider/Track').rect;
  const handle = centreOf(itemOf(s, '/Canvas/Settings/Panel/VolumeSlider/Handle'));
  const ratio = kPhone.deviceScaleFactor;
  // Lifted on a whole CSS pixel: the page takes a touch's position in whole CSS pixels, so
  // the fill a point between two of them gives would depend on how the browser cuts it.
  const x = Math.round((track.x + track.width * volume) / ratio);
  await touch.drag(handle, {x, y: handle.y});
  await storageSettled(page, picked);
  // What the fill should then show: the drag ends inside the track, where the value follows
  // the finger.
  const fill = x * ratio - track.x;
  assert.ok(Math.abs(fill - track.width * volume) <= ratio, `${fill} for ${volume} of ${track.width}`);
  return fill;
}
