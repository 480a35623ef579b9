// The page's videos (WebVideoDevice, video.js) in each engine (browsers.mjs) as a phone: a
// form's video drawn from the page's one video element into the app's texture, the scene back
// after it, a damaged file, the first touch's unlock, the element following game time and the
// page's visibility, and a scripted page's trace. Run by scripts/test after the web build
// (RISEEYE_WEB_SITE, RISEEYE_HOST_APP as for page.test.mjs).
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {bothTraces, can, centreOf, enginesToTest, fingers, frameAndPixels, frameWhen,
        installPictureHelpers, itemOf, kCannot, matchPicture, openPhonePage, pressForAVideo, serve,
        startBrowser} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = process.env.RISEEYE_WEB_SITE || path.join(repo, 'build/web/site');
const hostApp = process.env.RISEEYE_HOST_APP || path.join(repo, 'build/dev/App/riseeye');
const shots = path.join(site, '../test-shots');
const scratch = mkdtempSync(path.join(os.tmpdir(), 'riseeye-web-video-'));

const kTestTimeout = {timeout: 120000};
const kSuiteTimeout = {timeout: 600000};
const kPlayer = '/Managers/VideoManager';  // the video service's player draws the picture

let server, served, origin;

before(async () => {
  ({server, served, origin} = await serve({
    '/source/': path.join(site, '../web-stage/app/Resources'),
    '/test/': scratch,
    '/': site,
  }));
  mkdirSync(shots, {recursive: true});
}, kTestTimeout);

after(async () => {
  server?.close();
  rmSync(scratch, {recursive: true, force: true});
});

// Before the page's own scripts: every play() of a media element is recorded (which element,
// its source, muted or not, whether the page had a user activation and whether it ran inside
// the dispatch of a touch's end, a pointer's lift, a click or a key), and a phone's rule is
// kept as iPhone Safari keeps it, which chromium does not: an element may start with sound
// only once it has been played inside a touch's end, a click or a key (not a pointer's lift,
// which chromium counts); before that its play() with sound is refused.
function phonePlayRule() {
  const plays = window.riseeyePlays = [];
  const ids = new WeakMap();
  let elements = 0;
  const unlocked = new WeakSet();
  const gestures = ['touchend', 'pointerup', 'click', 'keydown'];
  const unlocking = ['touchend', 'click', 'keydown'];
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    if (!ids.has(this)) ids.set(this, ++elements);
    const event = window.event;
    const gesture = event && event.isTrusted && gestures.includes(event.type) ? event.type : '';
    const entry = {element: ids.get(this), video: this instanceof HTMLVideoElement,
                   src: this.getAttribute('src') || '', muted: this.muted,
                   active: navigator.userActivation.isActive, gesture, refused: false};
    plays.push(entry);
    if (unlocking.includes(gesture)) unlocked.add(this);
    if (!this.muted && !unlocked.has(this)) {
      entry.refused = true;
      return Promise.reject(new DOMException('a play with sound needs a touch', 'NotAllowedError'));
    }
    return play.call(this);
  };
}

// Without the offline worker: it would keep the whole build in the background meanwhile, and
// answer the clip's fetch from its cache once it took the page over, past a test's route.
// `route` answers the server's requests while the page is open (serve's route).
async function openPage(browser, query = '', {rule = false, route = null} = {}) {
  served.route = route;
  const opened = await openPhonePage(browser, `${origin}/${query}`, {
    initScripts: rule ? [phonePlayRule] : [], serviceWorkers: 'block'});
  const close = opened.page.close;
  opened.page.close = async () => {
    served.route = null;
    await close();
  };
  return opened;
}

// The video picture the last frameAndPixels showed (video.js's record).
const shownVideo = (page) => page.evaluate(() => window.riseeyeLastPixels.video);

async function waitForLine(lines, text, timeout = 10000) {
  const end = Date.now() + timeout;
  while (!lines.some((l) => l.includes(text))) {
    if (Date.now() > end) assert.fail(`no line with "${text}":\n${lines.join('\n')}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const videoItem = (snapshot) => snapshot.items.find((item) => item.kind === 'video');
const element = (page) => page.evaluate(() => {
  const e = window.riseeyeVideo.element();
  return e && {src: e.getAttribute('src'), currentSrc: e.currentSrc, muted: e.muted,
               paused: e.paused, time: e.currentTime, videos: document.querySelectorAll('video').length};
});

// The clip's picture at `mediaTime` as the browser decodes it from the same file, into the
// picture helpers' table under a key of its own.
async function decodedFrame(page, url, mediaTime) {
  await installPictureHelpers(page);
  return page.evaluate(async ({url, mediaTime}) => {
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    video.src = url;
    await new Promise((resolve, reject) => {
      video.onloadeddata = resolve;
      video.onerror = () => reject(new Error(`${url} does not decode`));
    });
    // Frames stand 1/30 s apart: a few ms on is still the frame that starts at mediaTime.
    video.currentTime = mediaTime + 0.004;
    await new Promise((resolve) => { video.onseeked = resolve; });
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d');
    context.drawImage(video, 0, 0);
    const key = `${url}#${mediaTime}`;
    window.riseeyeTest.pictures.set(key, {width: canvas.width, height: canvas.height,
                                          data: context.getImageData(0, 0, canvas.width, canvas.height).data});
    video.removeAttribute('src');
    video.load();
    return key;
  }, {url, mediaTime});
}

// How many points of a grid over the video item's rectangle on the canvas of the last
// frameAndPixels show the decoded frame `key` as the renderer's linear filtering samples it
// (the four texels around the point's place in the frame, weighted by distance), within
// `tolerance` a channel. Points under a later item that draws something are left out.
async function matchVideoFrame(page, snapshot, key, tolerance, grid = 32) {
  return page.evaluate(({snapshot, key, tolerance, grid}) => {
    const index = snapshot.items.findIndex((item) => item.kind === 'video');
    const {x: x0, y: y0, width: w, height: h} = snapshot.items[index].rect;
    const frame = window.riseeyeTest.pictures.get(key);
    const {width, height, pixels} = window.riseeyeLastPixels;
    const texel = (tx, ty, c) => {
      const x = Math.min(frame.width - 1, Math.max(0, tx));
      const y = Math.min(frame.height - 1, Math.max(0, ty));
      return frame.data[(y * frame.width + x) * 4 + c];
    };
    const later = snapshot.items.slice(index + 1).filter((o) => o.kind !== 'mask' && o.color[3] > 0);
    let compared = 0, matched = 0;
    const misses = [];
    for (let j = 0; j < grid; ++j) {
      for (let i = 0; i < grid; ++i) {
        const px = Math.floor(x0 + (i + 0.5) / grid * w), py = Math.floor(y0 + (j + 0.5) / grid * h);
        if (later.some((o) => px >= o.rect.x - 2 && px <= o.rect.x + o.rect.width + 2 &&
                              py >= o.rect.y - 2 && py <= o.rect.y + o.rect.height + 2)) continue;
        const fx = (px + 0.5 - x0) / w * frame.width - 0.5, fy = (py + 0.5 - y0) / h * frame.height - 0.5;
        const ix = Math.floor(fx), iy = Math.floor(fy), ax = fx - ix, ay = fy - iy;
        const p = ((height - 1 - py) * width + px) * 4;  // GL rows start at the bottom
        ++compared;
        let ok = true;
        const want = [0, 1, 2].map((c) =>
            (texel(ix, iy, c) * (1 - ax) + texel(ix + 1, iy, c) * ax) * (1 - ay) +
            (texel(ix, iy + 1, c) * (1 - ax) + texel(ix + 1, iy + 1, c) * ax) * ay);
        for (let c = 0; c < 3; ++c) ok = ok && Math.abs(pixels[p + c] - want[c]) <= tolerance;
        if (ok) ++matched;
        else if (misses.length < 5) misses.push({px, py, got: Array.from(pixels.slice(p, p + 3)), want: want.map(Math.round)});
      }
    }
    return {compared, matched, misses};
  }, {snapshot, key, tolerance, grid});
}

for (const engine of enginesToTest()) {
describe(`videos in the page (${engine})`, kSuiteTimeout, () => {
  let browser;
  before(async () => { browser = await startBrowser(engine); }, kTestTimeout);
  after(async () => { await browser?.close(); });
  const saysHowItTouches = (t) => { if (!can(engine, 'touch')) t.diagnostic(kCannot[engine].touch); };
  test('a form\'s video shows its frames on screen while it plays; the scene comes back after it',
       async (t) => {
    saysHowItTouches(t);
    const {page, lines} = await openPage(browser);
    await pressForAVideo(page);
    // A picture well into the clip, so that it is the playing clip's and not its first.
    const playing = await frameWhen(
        page, async (s) => videoItem(s) && (await shownVideo(page))?.mediaTime > 0.5,
        'a picture 0.5 s into the video', 10000);
    const shown = await shownVideo(page);
    // Over 0.8 s of playing, a picture is uploaded only when the element presented a
    // new one (30 a second), not at every frame the app draws (60 a second where the machine
    // keeps up), and every one presented while the app drew reaches the texture.
    const counts = () => page.evaluate(() => ({
      uploads: window.riseeyeVideo.uploads, presented: window.riseeyeVideo.presented,
      frames: Module.ccall('riseeye_web_frames', 'number')}));
    const from = await counts();
    await page.waitForTimeout(800);
    const to = await counts();
    const uploads = to.uploads - from.uploads, presented = to.presented - from.presented;
    const frames = to.frames - from.frames;
    assert.ok(uploads <= presented + 1 && uploads <= frames &&
              uploads >= 0.5 * Math.min(presented, frames) && presented >= 4,
              JSON.stringify({uploads, presented, frames}));
    await page.screenshot(path.join(shots, `video-playing-${engine}.png`));
    const item = videoItem(playing);
    assert.equal(item.object, kPlayer);
    assert.equal(item.clip, 'Video/Kaelo');
    // The clip (360 x 640) as large as the 780 x 1688 screen holds it: 780 x 1386.7, centred.
    assert.deepEqual(item.rect, {x: 0, y: 150.67, width: 780, height: 1386.67});

    // The picture on the canvas is the clip's frame at the time the element presented, as
    // the browser decodes it from the same file. Both come through the browser's own
    // conversion to RGB, and the renderer's linear filtering is sampled here the same way,
    // so the same frame differs only by rounding in 8-bit steps (2 of 255 at the most here);
    // 8 leaves room for another renderer's rounding, while the frame 1/30 s later matches at
    // only about a third of the points within it and one a second away at about a tenth.
    // The element may move on to its next frames between presenting one and the upload (a
    // loaded machine's frame of the app takes long, while the element's decoding goes on
    // at its own pace), so the three after it are taken too; and under load Firefox's upload
    // of the element can still give the picture before the one it last presented (its
    // colours lie on the far side of the presented frame's from the next one's), so the two
    // before are taken as well. That is 0.1 s either way; a frame a second away still
    // matches at a tenth of the points, so the check stays one of this moment's picture.
    // (From the served file, not the element's own copy of its bytes: that goes with the clip
    // when it ends, which a slow machine may reach first.)
    const served = await page.evaluate(() => riseeyeMedia.url(riseeyeVideo.plays.at(-1).file));
    const frameAt = async (t) => matchVideoFrame(page, playing, await decodedFrame(page, served, t), 8);
    const same = await frameAt(shown.mediaTime);
    let shownFrame = same;
    const tried = [];
    for (const step of [1, -1, 2, -2, 3]) {
      if (shownFrame.matched / shownFrame.compared >= 0.95) break;
      shownFrame = await frameAt(Math.max(0, shown.mediaTime + step / 30));
      tried.push({step, matched: shownFrame.matched});
    }
    // 32 x 32 points, less those under the skip control and the bottom row of controls.
    assert.ok(shownFrame.compared >= 800, JSON.stringify(shownFrame));
    assert.ok(shownFrame.matched / shownFrame.compared >= 0.95,
              `the frame at ${shown.mediaTime} s: ${JSON.stringify(same)}, the frames beside it: ` +
              `${JSON.stringify(tried)}`);
    const other = await frameAt(shown.mediaTime > 1.5 ? shown.mediaTime - 1 : shown.mediaTime + 1);
    assert.ok(other.matched / other.compared < 0.5, `a frame 1 s away: ${JSON.stringify(other)}`);

    // The end: the video item goes, the element lets its clip go, and the device with its
    // lens and the figure are drawn again.
    const back = await frameWhen(page, (s) => !videoItem(s), 'the end of the video', 8000);
    assert.ok(itemOf(back, '/World/Device/Img/Lens'), 'the lens is drawn');
    await page.waitForTimeout(300);
    const scene = await frameAndPixels(page);
    assert.equal(videoItem(scene), undefined);
    const body = itemOf(scene, '/World/Device/Img');
    const device = await matchPicture(page, scene, body.object, `/source/${body.sprite}.png`);
    assert.ok(device.compared >= 50 && device.matched / device.compared >= 0.95,
              `the device after the video: ${JSON.stringify(device)}`);
    await page.screenshot(path.join(shots, `video-ended-${engine}.png`));
    assert.equal((await element(page)).src, null, 'the element holds no clip');
    assert.deepEqual(lines.filter((l) => l.startsWith('pageerror') || l.includes('[warning]')), []);
    await page.close();
  }, kTestTimeout);

  // The first touch plays the one element inside its dispatch; every clip plays on it later,
  // with sound, outside any touch. A clip that starts before any touch plays silent, and the
  // next touch gives it its sound, inside that touch.
  const unlocks = [
    {name: 'a touch before the video', query: '', before: true},
    {name: 'no touch before the video', query: '?script=/test/video-untouched.txt', before: false},
  ];
  for (const {name, query, before: touchedFirst} of unlocks) {
    test(`the element is unlocked by the first touch: ${name}`,
         {skip: !can(engine, 'touch') && kCannot[engine].touch}, async () => {
      writeFileSync(path.join(scratch, 'video-untouched.txt'),
                    'frames 1\ncall /Managers/VideoManager VideoManager.PlayVideo2 Kaelo\nwait 4\n');
      const {page, lines} = await openPage(browser, query, {rule: true});
      let touch;
      if (touchedFirst) {
        touch = await pressForAVideo(page);
      } else {
        touch = await fingers(page);
      }
      await page.waitForFunction(() => window.riseeyeVideo.plays.length > 0 &&
                                       window.riseeyeVideo.element()?.currentTime > 0.3,
                                 null, {timeout: 10000});
      const videoPlays = () => page.evaluate(() => window.riseeyePlays.filter((p) => p.video));
      let plays = await videoPlays();
      const clip = plays.find((p) => p.src.startsWith('blob:'));  // the clip, from its bytes
      assert.ok(clip, JSON.stringify(plays));
      if (touchedFirst) {
        // The unlock: the element's first plays, inside the first touch with the page's user
        // activation (at its pointer's lift, refused with the phone's rule, then at its end,
        // let through); the clip's play comes outside any touch, on the same element, with
        // sound, and is let through.
        // (A second touch that comes before the first one's play has gone through tries
        // again.)
        const unlocking = plays.slice(0, plays.indexOf(clip));
        const brief = JSON.stringify(plays.map(({src, ...rest}) => ({...rest, src: src.slice(0, 5)})));
        assert.deepEqual(unlocking.slice(0, 2).map((p) => [p.gesture, p.refused]),
                         [['pointerup', true], ['touchend', false]], brief);
        for (const p of unlocking) {
          assert.deepEqual([p.element, p.active, p.muted, p.gesture !== ''],
                           [clip.element, true, false, true], brief);
        }
        assert.deepEqual({element: clip.element, gesture: clip.gesture, muted: clip.muted,
                          refused: clip.refused},
                         {element: plays[0].element, gesture: '', muted: false, refused: false});
        assert.equal(await page.evaluate(() => window.riseeyeVideo.silentPlays), 0);
      } else {
        // Refused with sound, played silent; the next touch unmutes it and plays it inside
        // the touch, and it plays on with its sound.
        assert.deepEqual([clip.muted, clip.refused, clip.gesture], [false, true, '']);
        assert.equal(plays[plays.indexOf(clip) + 1].muted, true);
        assert.equal(await page.evaluate(() => window.riseeyeVideo.silentPlays), 1);
        assert.equal((await element(page)).muted, true);
        await touch.tap({x: 195, y: 420});
        plays = await videoPlays();
        const unlock = plays.find((p) => p.gesture === 'touchend');
        assert.deepEqual([unlock?.muted, unlock?.refused, unlock?.element],
                         [false, false, clip.element], JSON.stringify(plays));
        await page.waitForTimeout(300);
        const now = await element(page);
        assert.deepEqual([now.muted, now.paused], [false, false], JSON.stringify(now));
        assert.equal(lines.filter((l) => l.includes('plays without sound')).length, 1,
                     lines.join('\n'));
      }
      assert.equal((await element(page)).videos, 1, 'one video element in the page');
      await page.close();
    }, kTestTimeout);
  }

  test('the element follows game time past a small drift, and holds while the page is hidden',
       {skip: !can(engine, 'keepsUp') && kCannot[engine].keepsUp},
       async (t) => {
    saysHowItTouches(t);
    const {page} = await openPage(browser);
    await pressForAVideo(page);
    await page.waitForFunction(() => window.riseeyeVideo.element()?.currentTime > 0.3, null,
                               {timeout: 10000});
    const times = () => page.evaluate(() => ({app: window.riseeyeVideo.appTime,
                                              element: window.riseeyeVideo.element().currentTime,
                                              corrections: window.riseeyeVideo.corrections}));
    // Put the element a second ahead of the app's clock: it is sought back. A seek that
    // takes long (Firefox's took 0.2 s under load) leaves the element behind by that much,
    // and the next correction, a second later at the most, brings it within 0.2 s: a few
    // corrections in all, never one a frame.
    await page.evaluate(() => { const e = window.riseeyeVideo.element(); e.currentTime += 1; });
    await page.waitForFunction(() => window.riseeyeVideo.corrections >= 1, null, {timeout: 10000});
    await page.waitForFunction(() => {
      const e = window.riseeyeVideo.element();
      return !e.seeking && Math.abs(e.currentTime - window.riseeyeVideo.appTime) < 0.2;
    }, null, {timeout: 10000});
    const followed = await times();
    assert.ok(followed.corrections <= 4, JSON.stringify(followed));

    // Hidden: paused in the handler itself; back: it plays on from where it held.
    const paused = await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
      document.dispatchEvent(new Event('visibilitychange'));
      const e = window.riseeyeVideo.element();
      return {paused: e.paused, time: e.currentTime};
    });
    assert.equal(paused.paused, true);
    await page.waitForTimeout(400);
    const held = await element(page);
    assert.ok(held.paused && Math.abs(held.time - paused.time) < 0.001, JSON.stringify(held));
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => false});
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'visible'});
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.waitForFunction((from) => window.riseeyeVideo.element().currentTime > from + 0.2,
                               paused.time, {timeout: 10000});
    const after = await times();
    assert.ok(Math.abs(after.element - after.app) < 0.2, JSON.stringify(after));
    await page.close();
  }, kTestTimeout);

  // The page's MP4 cut inside its index followed by what no demuxer reads, and a file the
  // server does not have.
  const real = readFileSync(path.join(site, 'media/Video/Kaelo.mp4'));
  const broken = [
    {what: 'a damaged video file', answer: {status: 200, contentType: 'video/mp4',
                                            body: Buffer.concat([real.subarray(0, 256), Buffer.alloc(16384, 0x5a)])},
     why: /^the browser cannot play it(: |$)/},
    {what: 'a video file the server does not have', answer: {status: 404, body: 'not here'},
     why: /^it could not be fetched: media\/Video\/Kaelo\.mp4: HTTP 404$/},
  ];
  for (const {what, answer, why} of broken) {
    test(`${what} is reported once and treated as ended; the page runs on`, async (t) => {
      saysHowItTouches(t);
      const served = [];
      const asked = [];
      const {page, lines} = await openPage(browser, '', {route: (request, pathname) => {
        if (!pathname.startsWith('/media/Video/')) return null;
        asked.push(pathname);
        return answer;
      }});
      const touch = await pressForAVideo(page);
      // Its preparation ends at once, failed; it plays 0.7 s after the press and ends there.
      await waitForLine(lines, 'Kaelo.webm: damaged');
      await page.waitForTimeout(1200);
      const warnings = lines.filter((l) => l.includes('[warning]'));
      const said = /^warning: riseeye: \[warning\] video ended: \/app\/Resources\/Video\/Kaelo\.webm: damaged video \((.*)\)$/;
      assert.equal(warnings.length, 1, lines.join('\n'));
      assert.match(said.exec(warnings[0])?.[1] ?? warnings[0], why);
      // Asked for (by the background loading or by the press, whichever came first).
      assert.ok(asked.some((url) => url.includes('/Kaelo.')), asked.join('\n'));
      // Ended: no picture drawn, the skip control gone and the device's button answers again.
      const snapshot = await frameAndPixels(page);
      assert.equal(videoItem(snapshot), undefined);
      assert.equal(itemOf(snapshot, '/VideoCanvas/Screen/Skip'), undefined);
      const presses = () => lines.filter((l) => l.endsWith('[info] short')).length;
      const before = presses();
      await touch.tap(centreOf(itemOf(snapshot, '/World/Device/Img/Button')));
      // (WebKit under load draws a few frames a second: the press may take a while.)
      for (const end = Date.now() + 5000; presses() === before && Date.now() < end;) {
        await page.waitForTimeout(50);
      }
      await page.waitForTimeout(400);
      assert.equal(presses(), before + 1, lines.join('\n'));
      assert.equal(lines.filter((l) => l.includes('Kaelo.webm: damaged')).length, 1);
      assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
      await page.close();
    }, kTestTimeout);
  }

  test('a script that plays a video gives the headless trace in the page, the video drawn',
       async () => {
    const script = [
      'frames 1',
      'call /Managers/VideoManager VideoManager.PlayVideo2 Kaelo',
      'wait 1',
      'get /Canvas GraphicRaycaster.enabled',
      'wait 2.5',
      'get /Canvas GraphicRaycaster.enabled',
      'echo end',
    ].join('\n') + '\n';
    const {headless, traced, page} =
        await bothTraces(browser, origin, {hostApp, scratch, name: 'video-trace.txt', script});
    // The video's preparation, play and end are in it.
    assert.ok(headless.some((l) => l.includes('"op":"end"')), headless.join('\n'));
    assert.deepEqual(traced, headless);
    const plays = await page.evaluate(() => window.riseeyeVideo.plays);
    assert.equal(plays.length, 1);
    assert.ok(plays[0].toMotion !== null, `the element's pictures were drawn: ${JSON.stringify(plays)}`);
    await page.close();
  }, kTestTimeout);
});
}
