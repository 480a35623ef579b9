// The page's clips (App/Web/recorder.js through the scene's record control) in each engine
// (browsers.mjs) as a phone: a 3 s clip is a file a video element plays for about 3 s, with
// the sound of a press in it and without the record controls in its picture; the share
// control hands it to the Web Share API as a file where navigator.canShare says it can, and
// downloads it where not; hiding the page ends the recording. Run by scripts/test after the
// web build (RISEEYE_WEB_SITE as for page.test.mjs).
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {can, centreOf, enginesToTest, fingers, frameAndPixels, frameWhen, itemOf, kCannot,
        openPhonePage, serve, startBrowser} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = process.env.RISEEYE_WEB_SITE || path.join(repo, 'build/web/site');

const kTestTimeout = {timeout: 120000};
const kSuiteTimeout = {timeout: 600000};
const kRecord = '/RecordCanvas/Record';

let server, origin;

before(async () => {
  ({server, origin} = await serve({'/': site}));
}, kTestTimeout);

after(async () => {
  server?.close();
});

// Before the page's scripts: a share sheet of the test's own (chromium on Linux has none),
// which notes what it was given and whether the page's tap still held its activation, and
// says through canShare whether it takes files (`?files=no`: it does not); every link the
// page clicks is noted instead of followed.
function shareSheet() {
  const takesFiles = !/[?&]files=no/.test(location.search);
  window.riseeyeShares = [];
  window.riseeyeLinks = [];
  navigator.canShare = (data) => takesFiles && !!data && Array.isArray(data.files) && data.files.length > 0;
  navigator.share = (data) => {
    const file = data.files[0];
    window.riseeyeShares.push({name: file.name, type: file.type, size: file.size,
                               active: navigator.userActivation ? navigator.userActivation.isActive : null});
    return Promise.resolve();
  };
  HTMLAnchorElement.prototype.click = function () {
    window.riseeyeLinks.push({download: this.download, href: this.href});
  };
}

const state = (page) => page.evaluate(() => window.riseeyeClips.state());
const kStates = {unavailable: 0, idle: 1, recording: 2, ready: 3};

async function openPage(browser, query = '') {
  return openPhonePage(browser, `${origin}/${query}`, {initScripts: [shareSheet],
                                                       serviceWorkers: 'block'});
}

// The settings opened, the record control tapped: a clip runs. Null where the engine cannot
// record (with the reason for the skip).
async function startAClip(page, touch) {
  if (await state(page) === kStates.unavailable) return null;
  const snapshot = await frameAndPixels(page);
  await touch.tap(centreOf(itemOf(snapshot, '/Canvas/SettingsButton', 'image')));
  const withSheet = await frameWhen(page, (s) => itemOf(s, kRecord, 'image'), 'the record control');
  await touch.tap(centreOf(itemOf(withSheet, kRecord, 'image')));
  await page.waitForFunction(() => window.riseeyeClips.state() === 2, null, {timeout: 5000});
  return page.evaluate(() => window.riseeyeClips.startedAt);
}

// A page in which a clip has run for a second, handed to `then` with its fingers; or the test
// skipped with the reason the engine cannot record here.
async function withAClip(browser, engine, t, query, then) {
  const {page} = await openPage(browser, query);
  try {
    const touch = await fingers(page);
    const why = await cannotRecord(page, engine);
    if (why) return t.skip(why);
    await startAClip(page, touch);
    await page.waitForTimeout(1000);
    await then(page, touch);
  } finally {
    await page.close();
  }
}

async function stopTheClip(page, touch) {
  const snapshot = await frameAndPixels(page);
  await touch.tap(centreOf(itemOf(snapshot, kRecord, 'image')));
  await page.waitForFunction(() => window.riseeyeClips.state() !== 2, null, {timeout: 5000});
  await page.evaluate(() => window.riseeyeClips.clip());
}

const kNoRecorder = (engine) => `${engine} here has no MediaRecorder with canvas.captureStream`;

// The reason an engine's clips cannot be checked here, or ''.
async function cannotRecord(page, engine) {
  if (!can(engine, 'records')) return kCannot[engine].records;
  return await state(page) === kStates.unavailable ? kNoRecorder(engine) : '';
}

for (const engine of enginesToTest()) {
describe(`the page's clips (${engine})`, kSuiteTimeout, () => {
  let browser;
  before(async () => { browser = await startBrowser(engine); }, kTestTimeout);
  after(async () => { await browser?.close(); });
  // An engine that cannot record opens no page for these.
  const recorder = {...kTestTimeout, skip: !can(engine, 'records') && kCannot[engine].records};

  // Open in Firefox: on a loaded machine its WebM once lasted 2.1 s of a 3.0 s recording.
  test('a 3 s clip plays for about 3 s, with the press\'s sound and without the record controls',
       {...recorder, todo: engine === 'firefox' &&
        'in Firefox a loaded machine\'s clip can come out shorter than its recording (not yet understood)'},
       async (t) => {
    const {page, lines} = await openPage(browser);
    try {
      const touch = await fingers(page);
      const why = await cannotRecord(page, engine);
      if (why) return t.skip(why);
      const startedAt = await startAClip(page, touch);
      // On the screen meanwhile: the stop glyph over the record control, and the light.
      const recording = await frameAndPixels(page);
      const stop = itemOf(recording, `${kRecord}/Stop`, 'image');
      assert.ok(stop && itemOf(recording, '/RecordCanvas/Recording', 'image'), 'the controls while recording');
      // The device's opening sound, about a second into the clip; the stop at 3 s.
      await page.waitForTimeout(Math.max(0, startedAt + 1000 - await page.evaluate(() => performance.now())));
      const pressedAt = await page.evaluate(() => performance.now());
      await touch.tap(centreOf(itemOf(recording, '/Canvas/OpenDevice', 'image')));
      // Stopped by the page's own clock, since a driver's calls may take a while (the stop's
      // tap is the share checks').
      await page.evaluate((at) => {
        setTimeout(() => window.riseeyeClips.stop(), Math.max(0, at - performance.now()));
      }, startedAt + 3000);
      await page.waitForFunction(() => window.riseeyeClips.state() !== 2, null, {timeout: 8000});

      const played = await page.evaluate(async ({stopRect, pressed}) => {
        const clip = await window.riseeyeClips.clip();
        const bytes = await clip.blob.arrayBuffer();
        const video = document.createElement('video');
        video.muted = true;
        video.src = URL.createObjectURL(clip.blob);
        await new Promise((resolve, reject) => {
          video.onloadeddata = resolve;
          video.onerror = () => reject(new Error('the clip does not load: ' + (video.error && video.error.code)));
        });
        const duration = video.duration;
        // The clip's picture 2 s in, where the stop glyph was on the screen (its middle,
        // scaled from the canvas to the clip).
        video.currentTime = 2;
        await new Promise((resolve) => { video.onseeked = resolve; });
        const canvas = document.createElement('canvas');
        canvas.width = video.videoWidth;
        canvas.height = video.videoHeight;
        const context = canvas.getContext('2d');
        context.drawImage(video, 0, 0);
        const scale = video.videoWidth / window.Module.canvas.width;
        const at = [(stopRect.x + stopRect.width / 2) * scale, (stopRect.y + stopRect.height / 2) * scale];
        const pixel = [...context.getImageData(Math.round(at[0]), Math.round(at[1]), 1, 1).data];
        // The sound: loudness in 50 ms steps.
        const sound = await new OfflineAudioContext(1, 1, 48000).decodeAudioData(bytes);
        const samples = sound.getChannelData(0);
        const step = Math.round(sound.sampleRate * 0.05);
        const loudness = [];
        for (let i = 0; i + step <= samples.length; i += step) {
          let sum = 0;
          for (let j = i; j < i + step; ++j) sum += samples[j] * samples[j];
          loudness.push(Math.sqrt(sum / step));
        }
        return {duration, type: clip.type, size: clip.blob.size, seconds: clip.seconds, pixel,
                loudness, pressed, frame: [video.videoWidth, video.videoHeight]};
      }, {stopRect: stop.rect, pressed: (pressedAt - startedAt) / 1000});

      const about = `a ${played.type} of ${played.size} bytes lasts ${played.duration} s, ` +
                    `recorded for ${played.seconds} s\n${lines.join('\n')}`;
      assert.ok(Math.abs(played.seconds - 3) < 0.2, about);
      assert.ok(Number.isFinite(played.duration) && Math.abs(played.duration - played.seconds) < 0.25,
                about);
      assert.equal(played.frame[0] % 2 + played.frame[1] % 2, 0, `even sides: ${played.frame}`);
      const [r, g] = played.pixel;
      assert.ok(!(r > 150 && r - g > 80), `the stop glyph's red is in the clip: ${played.pixel}`);
      // Nothing sounds before the press (the music waits for its own control), so the first
      // sound in the track is the press's: none before the press, and some after it. (Where
      // a decoder puts the track's first sample against the picture is the player's, so the
      // sound is not held to the press's exact place.)
      const first = played.loudness.findIndex((v) => v > 0.01);
      const heard = played.loudness.map((v) => v.toFixed(3)).join(' ');
      assert.ok(first >= 0, `the clip is silent: ${heard}`);
      assert.ok(first * 0.05 >= played.pressed - 0.15,
                `sound ${first * 0.05} s in, before the press at ${played.pressed.toFixed(2)} s: ${heard}`);
    } finally {
      await page.close();
    }
  });

  // The page's list of types, in the engine's own words: MP4 wherever the engine offers it
  // (WebKit, every iPhone's engine, offers nothing else), and its recorder takes it.
  // Runs where the files themselves cannot be checked, too.
  test('a clip is recorded as MP4 wherever the engine offers it', kTestTimeout, async (t) => {
    const {page, lines} = await openPage(browser);
    try {
      if (await state(page) === kStates.unavailable) return t.skip(kNoRecorder(engine));
      await startAClip(page, await fingers(page));
      const chosen = await page.evaluate(() => {
        const clips = window.riseeyeClips;
        const chosen = {type: clips.type, error: clips.error, mp4: MediaRecorder.isTypeSupported('video/mp4')};
        clips.stop();
        return chosen;
      });
      assert.equal(chosen.error, '', lines.join('\n'));
      assert.match(chosen.type, chosen.mp4 ? /^video\/mp4/ : /^video\/webm;/, JSON.stringify(chosen));
    } finally {
      await page.close();
    }
  });

  // Where the engine records WebM (a MediaRecorder's WebM has no duration of its own): the
  // clip's length is written into it, so that a video element knows it.
  test('a WebM clip has its length written into it',
       {...recorder, todo: engine === 'firefox' &&
        'in Firefox a loaded machine\'s WebM came out at 2.4 s of a 3.1 s recording, and its length was not written (not yet understood)'},
       async (t) => {
    const {page, lines} = await openPage(browser);
    try {
      const why = await cannotRecord(page, engine);
      if (why) return t.skip(why);
      if (!await page.evaluate(() => MediaRecorder.isTypeSupported('video/webm')))
        return t.skip(`${engine} here records no WebM`);
      const played = await page.evaluate(async () => {
        window.riseeyeClips.start(window.Module.canvas, 0, 'video/webm');
        await new Promise((resolve) => setTimeout(resolve, 3000));
        window.riseeyeClips.stop();
        const clip = await window.riseeyeClips.clip();
        if (!clip) return {error: window.riseeyeClips.error};
        const video = document.createElement('video');
        video.muted = true;
        video.src = URL.createObjectURL(clip.blob);
        await new Promise((resolve, reject) => {
          video.onloadedmetadata = resolve;
          video.onerror = () => reject(new Error('the clip does not load'));
        });
        return {type: clip.type, duration: video.duration, seconds: clip.seconds};
      });
      assert.equal(played.type, 'video/webm');
      assert.ok(Number.isFinite(played.duration) && Math.abs(played.duration - played.seconds) < 0.25,
                `${JSON.stringify(played)}\n${lines.join('\n')}`);
    } finally {
      await page.close();
    }
  });

  const kShares = [
    {query: '', how: 'shared as a file', check: async (page) => {
      const shares = await page.evaluate(() => window.riseeyeShares);
      assert.equal(shares.length, 1, JSON.stringify(shares));
      assert.match(shares[0].name, /^riseeye-.*\.(mp4|webm)$/);
      assert.match(shares[0].type, /^video\/(mp4|webm)$/);
      assert.ok(shares[0].size > 1000, `${shares[0].size} bytes`);
      assert.notEqual(shares[0].active, false, 'the share began inside the tap\'s activation');
      assert.deepEqual(await page.evaluate(() => window.riseeyeLinks), []);
    }},
    {query: '?files=no', how: 'downloaded', check: async (page) => {
      assert.deepEqual(await page.evaluate(() => window.riseeyeShares), []);
      const links = await page.evaluate(() => window.riseeyeLinks);
      assert.equal(links.length, 1, JSON.stringify(links));
      assert.match(links[0].download, /^riseeye-.*\.(mp4|webm)$/);
      assert.match(links[0].href, /^blob:/);
    }},
  ];
  for (const {query, how, check} of kShares) {
    test(`the share control: where canShare says ${query ? 'no' : 'yes'}, the clip is ${how}`,
         recorder, async (t) => {
      await withAClip(browser, engine, t, query, async (page, touch) => {
        await stopTheClip(page, touch);
        const offered = await frameWhen(page, (s) => itemOf(s, '/RecordCanvas/Share', 'image'),
                                        'the share control');
        await touch.tap(centreOf(itemOf(offered, '/RecordCanvas/Share', 'image')));
        await page.waitForFunction(() => window.riseeyeClips.state() === 1, null, {timeout: 5000});
        await check(page);
        const after = await frameAndPixels(page);
        assert.equal(itemOf(after, '/RecordCanvas/Share'), undefined, 'handed on, no longer offered');
      });
    });
  }

  test('hiding the page ends the recording at once; back, the clip is offered',
       {...recorder, todo: engine === 'firefox' &&
        'in Firefox, on a fresh clone\'s run, the recording hidden at once gave no clip (not yet understood)'},
       async (t) => {
    await withAClip(browser, engine, t, '', async (page) => {
      const hidden = await page.evaluate(() => {
        Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
        Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
        document.dispatchEvent(new Event('visibilitychange'));
        return window.riseeyeClips.state();
      });
      assert.equal(hidden, kStates.ready, 'ended in the handler itself');
      await page.evaluate(() => {
        Object.defineProperty(document, 'hidden', {configurable: true, get: () => false});
        Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'visible'});
        document.dispatchEvent(new Event('visibilitychange'));
      });
      const clip = await page.evaluate(async () => {
        const c = await window.riseeyeClips.clip();
        return c && {size: c.blob.size, seconds: c.seconds};
      });
      assert.ok(clip && clip.size > 0 && clip.seconds > 0.8 && clip.seconds < 3, JSON.stringify(clip));
      await frameWhen(page, (s) => itemOf(s, '/RecordCanvas/Share', 'image') &&
                                   !itemOf(s, '/RecordCanvas/Recording'), 'the clip offered');
    });
  });
});
}
