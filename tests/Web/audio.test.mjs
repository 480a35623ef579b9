// The page's sound, heard where it leaves the page: every frame that reaches the audio
// context's destination is recorded (audio-probe.mjs) and compared with the clip as the same
// browser decodes it from the file the page serves. A window of the recording matches the
// clip at one offset with a normalised correlation near 1, and its gain there is the volume
// the sound plays at. Which clip a press plays, and at what volume, comes from the headless
// app's trace of the same steps.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {probeScript} from './audio-probe.mjs';
import {can, centreOf, enginesToTest, fingers, frameAndPixels, itemOf, kCannot, mouseTap,
        openTheDevice, serve, startBrowser, waitForState} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = process.env.RISEEYE_WEB_SITE || path.join(repo, 'build/web/site');
const hostApp = process.env.RISEEYE_HOST_APP || path.join(repo, 'build/dev/App/riseeye');
const scratch = mkdtempSync(path.join(os.tmpdir(), 'riseeye-audio-'));

const kTestTimeout = {timeout: 120000};
const kMusic = '/Managers/SoundManager/Music';
// A window of the recording is the clip where it matches this well: the clip itself, scaled,
// matches to within rounding; a place where the clip nearly repeats itself, or two sounds
// overlap, matches less.
const kMatch = 0.9995;

let server, served, origin;

before(async () => {
  ({server, served, origin} = await serve({'/test/': scratch, '/': site}));
}, kTestTimeout);

after(async () => {
  server?.close();
  rmSync(scratch, {recursive: true, force: true});
});

// An audio context that starts suspended and starts only when the page resumes it inside a
// user gesture, as a phone's browser does (headless chromium starts one running); and, as some
// phone browsers do, only at the end of a touch.
function startSuspended() {
  const Real = window.AudioContext;
  window.riseeyeResumes = [];
  window.AudioContext = class extends Real {
    constructor(options) {
      super(options);
      super.suspend();
    }
    resume() {
      const allowed = navigator.userActivation.isActive && window.event?.type === 'touchend';
      window.riseeyeResumes.push(allowed);
      return allowed ? super.resume() : Promise.resolve();
    }
  };
}

// An audio context that starts suspended, and whose start takes 1.5 s, as a browser's may
// (Firefox's ran 1.4 s after the touch in one run): every resume settles that much later.
// `riseeyeRan` is the page-clock time it ran.
function startHeldBack() {
  const Real = window.AudioContext;
  window.riseeyeRan = 0;
  window.AudioContext = class extends Real {
    constructor(options) {
      super(options);
      super.suspend();
      this.addEventListener('statechange', () => {
        if (this.state === 'running' && !window.riseeyeRan) window.riseeyeRan = performance.now();
      });
    }
    resume() {
      return new Promise((resolve) => setTimeout(resolve, 1500)).then(() => super.resume());
    }
  };
}

// A page that is never idle: the audio context is made by the first gesture, not after the
// first frame.
function neverIdle() {
  window.requestIdleCallback = () => 0;
}

// `idle: false`: the page is never idle (neverIdle), and the recording of its output begins
// only once a gesture has made the context.
async function openPage(browser, query = '', {suspended = false, start = suspended ? startSuspended : null,
                                              idle = true} = {}) {
  const page = await browser.newPage({
    initScripts: [...(idle ? [] : [neverIdle]), ...(start ? [start] : []), probeScript]});
  const lines = page.lines;
  await page.goto(`${origin}/${query}`);
  const state = await waitForState(page, ['running', 'failed', 'done']);
  assert.notEqual(state.state, 'failed', `${state.error}\n${lines.join('\n')}`);
  if (idle) await page.evaluate(() => riseeyeProbe.recording);
  return {page, lines};
}

// The sound events of the headless app playing `script`.
function headlessSounds(name, script) {
  writeFileSync(path.join(scratch, name), script.join('\n') + '\n');
  const data = mkdtempSync(path.join(scratch, 'data-'));
  return execFileSync(hostApp, ['--headless', '--screen', '780x1688', '--data-dir', data,
                                '--script', path.join(scratch, name), '--trace', '-'])
      .toString().trim().split('\n').map((line) => JSON.parse(line))
      .filter((event) => event.ev === 'sound' || event.ev === 'audio');
}

// The page-clock time the page's copy of the resource `clip` was decoded (0: not yet).
const decodedAt = (page, clip) => page.evaluate((c) => {
  const {readyAt} = riseeyeAudio.decoded();
  const file = Object.keys(readyAt).find((f) => f.replace(/\.[^./]+$/, '').endsWith(`/Resources/${c}`));
  return file ? readyAt[file] : 0;
}, clip);
const scan = (page, ...args) => page.evaluate((a) => riseeyeProbe.scan(...a), args);
const good = (windows) => windows.filter((w) => !w.silent && w.score >= kMatch);
const show = (windows) => windows.map((w) => (w.silent ? '-' : `${w.offset.toFixed(3)}@` +
                                              `${w.score.toFixed(3)}x${w.gain.toFixed(2)}`))
                              .join(' ');

// The clip plays from where it is first heard at `volume`, on at the rate of the clock: every
// matching window is one place further into the clip by the time between them.
function assertPlaysOn(windows, volume, what) {
  const matched = good(windows);
  assert.ok(matched.length >= 5, `${what}: ${show(windows)}`);
  const rate = (matched[matched.length - 1].offset - matched[0].offset) /
               ((matched[matched.length - 1].ms - matched[0].ms) / 1000);
  assert.ok(Math.abs(rate - 1) < 0.01, `${what} plays at ${rate}: ${show(windows)}`);
  for (const w of matched) {
    assert.ok(Math.abs(w.gain - volume) < 0.02, `${what} at ${w.gain}, not ${volume}`);
  }
  return matched;
}

for (const engine of enginesToTest()) {
describe(`the page's sound (${engine})`,
         {timeout: 600000, skip: !can(engine, 'touchedSound') && kCannot[engine].touchedSound}, () => {
  let browser;
  before(async () => { browser = await startBrowser(engine); }, kTestTimeout);
  after(async () => { await browser?.close(); });
  const saysHowItTouches = (t) => { if (!can(engine, 'touch')) t.diagnostic(kCannot[engine].touch); };
  const needsTouch = {skip: !can(engine, 'touch') && kCannot[engine].touch};

  test('the opening and the press sound in the page\'s audio output, at their touches',
       {...kTestTimeout, todo: engine === 'webkit' &&
        'in WebKit, in a fresh clone\'s run, the opening sound was first heard 0.156 s into its clip, at the context\'s start and before its decode was said done (not yet understood)'},
       async (t) => {
    saysHowItTouches(t);
    const [opening, press] = headlessSounds('press.txt', [
      'frames 1', 'click /Canvas/OpenDevice', 'wait 1', 'press /World/Device/Img/Button',
      'release', 'wait 1',
    ]).filter((e) => e.ev === 'sound');
    const {page, lines} = await openPage(browser);
    const touch = await fingers(page);
    const button = await openTheDevice(page, touch);
    await touch.tap(button);
    await page.waitForTimeout(1200);
    const touches = await page.evaluate(() => riseeyeProbe.touches);
    const lifts = touches.filter((t) => t.kind === 'touchend').map((t) => t.ms);
    assert.equal(lifts.length, 2, JSON.stringify(touches));

    // Nothing before the first touch: a page makes no sound of its own.
    assert.ok(await page.evaluate((to) => riseeyeProbe.peak(0, to), touches[0].ms) < 1e-3);
    // The context runs some time after the first touch (Firefox's takes up to 1.5 s here).
    const ran = await page.evaluate(() => riseeyeProbe.ran);
    for (const [sound, lift] of [[opening, lifts[0]], [press, lifts[1]]]) {
      // Both sounds are the clip of a click: the lift plays them, whole, once the context
      // runs and their clip is decoded (the first touch may come before it is fetched).
      const decoded = await decodedAt(page, sound.clip);
      const from = Math.max(lift, ran, decoded);
      const windows = await scan(page, sound.clip, from - 100, from + 1500, 50);
      const matched = assertPlaysOn(windows, sound.volume, sound.clip);
      // The first window that matches is at the clip's start, which is where its sound
      // begins (none of it lost to a late context or clip), after the lift, and heard
      // within a second of the lift, of the context's start or of its decoding (a loaded
      // machine draws the page's frames slowly). The recording's times are the output's
      // estimate, tens of ms off the events' (WebKit's up to about 45 ms early here).
      const heard = matched[0].ms - matched[0].offset * 1000;
      const onset = await page.evaluate((at) => riseeyeProbe.onset(at), lift);
      assert.ok(matched[0].offset < 0.06 && heard >= lift - 60 && onset.ms - heard < 60 &&
                onset.ms < from + 1000,
                `${sound.clip}: lift ${lift}, context ran ${ran}, decoded ${decoded}, clip from ` +
                `${heard} (first window ${matched[0].offset.toFixed(3)} s in), heard at ${onset.ms} ms`);
    }
    assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
    await page.close();
  });

  // The page hands a lift to the app at its next animation frame, and the app plays the
  // press's sound in that frame: no frame is drawn between the page getting the lift and the
  // sound's play call. Counted in frames drawn, not in milliseconds, so a loaded machine's
  // slow frames change nothing.
  for (const pointer of ['touch', 'mouse']) {
    test(`a ${pointer} press's sound is asked for in the frame that takes its lift`,
         {...kTestTimeout, ...(pointer === 'touch' ? needsTouch : {})}, async () => {
      const {page, lines} = await openPage(browser);
      await page.evaluate(() => {
        const steps = window.riseeyeSteps = [];
        const framesDrawn = () => Module._riseeye_web_frames();
        // Capturing on the window: before the app's own listeners take the lift.
        for (const name of ['touchend', 'mouseup']) {
          window.addEventListener(name, () => steps.push({what: 'lift', frames: framesDrawn()}),
                                  {capture: true});
        }
        const prepare = riseeyeAudio.prepare;
        // The app's own calls only (from its WebAssembly), not media.js's early decoding.
        riseeyeAudio.prepare = function (file) {
          if (/wasm/.test(new Error().stack)) {
            steps.push({what: 'play', file, frames: framesDrawn()});
          }
          return prepare.apply(this, arguments);
        };
      });
      const touch = await fingers(page);
      const tap = pointer === 'touch' ? (at) => touch.tap(at) : (at) => mouseTap(page, at);
      await tap(await openTheDevice(page, {tap}));
      await page.waitForTimeout(300);
      const steps = await page.evaluate(() => riseeyeSteps);
      const lifts = steps.filter((s) => s.what === 'lift');
      assert.equal(lifts.length, 2, JSON.stringify(steps));
      // The opening's sound on the first lift, the first form's on the second.
      for (const [lift, clip] of [[lifts[0], 'Audio/start'], [lifts[1], 'Audio/Trans/Kaelo.']]) {
        const play = steps.slice(steps.indexOf(lift)).find((s) => s.what === 'play');
        assert.ok(play?.file.includes(clip), `${clip} after the lift: ${JSON.stringify(steps)}`);
        assert.equal(play.frames, lift.frames,
                     `frames drawn at the lift and at ${play.file}'s play call`);
      }
      assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
      await page.close();
    });
  }

  // Once the first frame is drawn, the other sounds are decoded while the page is idle, and
  // the decoded ones are kept within their budget: past it the sounds used longest ago go
  // (never the first screen's) and are decoded again when next asked for.
  test('sounds are decoded ahead of their play, within a budget that keeps the first screen\'s',
       kTestTimeout, async () => {
    const {page, lines} = await openPage(browser);
    const decoded = () => page.evaluate(() => riseeyeAudio.decoded());
    await page.waitForFunction(() => {
      const d = riseeyeAudio.decoded();
      return d.first.length > 0 && d.ready.length >= d.first.length + 5;
    }, undefined, {timeout: 60000});
    const ahead = await decoded();
    assert.ok(ahead.first.every((file) => ahead.ready.includes(file)), JSON.stringify(ahead));
    const early = ahead.ready.filter((file) => !ahead.first.includes(file));
    assert.ok(early.length >= 5, 'decoded before any play: ' + JSON.stringify(early));

    await page.evaluate(() => { riseeyeAudio.budget = 1; });
    await page.waitForFunction(() => riseeyeAudio.decoded().aheadDone, undefined, {timeout: 60000});
    const sounds = await page.evaluate(() => fetch('media.json').then((r) => r.json()).then(
        (list) => list.media.filter((e) => e.url.startsWith('media/Audio/')).map((e) => e.file)));
    // Not decoded by the time decoding ahead stopped (it may have gone on past `ahead`).
    const stopped = await decoded();
    const notYet = sounds.find((file) => !stopped.ready.includes(file));
    assert.ok(notYet, 'a sound not decoded yet');
    const decodeAndWait = async (file) => {
      await page.evaluate((f) => riseeyeAudio.prepare(f), file);
      await page.waitForFunction((f) => riseeyeAudio.decoded().ready.includes(f), file, {timeout: 30000});
      return decoded();
    };
    let now = await decodeAndWait(notYet);
    assert.deepEqual(now.ready.filter((file) => !now.first.includes(file)), [notYet],
                     'past the budget only the sound just decoded stays beside the first screen\'s');
    assert.ok(now.first.every((file) => now.ready.includes(file)), JSON.stringify(now));
    now = await decodeAndWait(early[0]);
    assert.deepEqual(now.ready.filter((file) => !now.first.includes(file)), [early[0]],
                     'a sound let go is decoded again when asked for');
    assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
    await page.close();
  });

  test('a suspended context: silent until a touch starts it, at its end where its start is refused',
       {...kTestTimeout, ...needsTouch}, async () => {
    const {page, lines} = await openPage(browser, '', {suspended: true});
    const before = await page.evaluate(() => ({state: riseeyeAudio.context.state,
                                               time: riseeyeAudio.context.currentTime}));
    await page.waitForTimeout(300);
    assert.equal(before.state, 'suspended');
    assert.equal(await page.evaluate(() => riseeyeAudio.context.currentTime), before.time,
                 'nothing is rendered before the first touch');
    const touch = await fingers(page);
    await openTheDevice(page, touch);
    const resumes = await page.evaluate(() => window.riseeyeResumes);
    assert.equal(resumes[0], false, 'tried at the touch start, refused');
    assert.ok(resumes.includes(true), `tried at its end too: ${resumes}`);
    assert.equal(await page.evaluate(() => riseeyeAudio.context.state), 'running');
    const lift = (await page.evaluate(() => riseeyeProbe.touches))[1].ms;
    // Heard within a second of the lift, or of the context's own start where that takes long.
    const from = Math.max(lift, await page.evaluate(() => riseeyeProbe.ran));
    const windows = await scan(page, 'Audio/start', lift, from + 1500, 50);
    const matched = assertPlaysOn(windows, 0.7, 'the opening');
    assert.ok(matched[0].ms < from + 1000, `heard at ${matched[0].ms}, lift at ${lift}, ran at ${from}`);
    assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
    await page.close();
  });

  // The first touch's opening sound comes late in two ways: its context takes 1.5 s to start,
  // or its clip is still on its way (the touch came before the page fetched it; here the
  // server holds it back until 1.5 s after the touch). Either way it plays whole, from its
  // start, as soon as both are there: `ready` is the page-clock time the later of them came.
  // The context is made in the first idle moment after the first frame, or by the first touch
  // where that comes first (`idle: false`).
  const heldBack = async (page) => {
    await page.waitForFunction(() => window.riseeyeRan > 0, null, {timeout: 10000});
    return page.evaluate(() => window.riseeyeRan);
  };
  const lateStarts = [
    {how: 'a context that takes 1.5 s to start, made after the first frame', start: startHeldBack,
     idle: true, ready: heldBack},
    {how: 'a context that takes 1.5 s to start, made by the first touch', start: startHeldBack,
     idle: false, ready: heldBack,
     todo: engine === 'webkit' &&
       'in WebKit its file\'s second run once timed out at 120 s (not yet understood)'},
    {how: 'its sound fetched only 1.5 s after the touch', start: null, idle: true,
     held: /^\/media\/Audio\/start\./,
     todo: engine === 'webkit' &&
       'in WebKit, with every file at once, it failed in two fresh runs and passed alone (not yet understood)',
     ready: async (page, release) => {
       await page.waitForTimeout(1500);
       const at = await page.evaluate(() => performance.now());
       release();
       await page.waitForFunction(() => riseeyeAudio.decoded().ready.some((f) => /Audio\/start\./.test(f)),
                                  null, {timeout: 20000});
       return Math.max(at, await page.evaluate(() => riseeyeProbe.ran));
     }},
  ];
  for (const {how, start, idle, held, ready, todo} of lateStarts) {
    test(`${how}: the first touch's opening sound plays whole once it can`, {...kTestTimeout, todo},
         async (t) => {
      saysHowItTouches(t);
      let release = () => {};
      const released = new Promise((resolve) => { release = resolve; });
      let asked = 0;
      served.route = held ? async (request, pathname) => {
        if (!held.test(pathname)) return null;
        ++asked;
        await released;
        return null;
      } : null;
      try {
        const {page, lines} = await openPage(browser, '', {start, idle});
        if (!idle) {
          assert.equal(await page.evaluate(() => riseeyeAudio.context), null,
                       'no audio context before an idle moment or a gesture');
        }
        const touch = await fingers(page);
        const snapshot = await frameAndPixels(page);
        await touch.tap(centreOf(itemOf(snapshot, '/Canvas/OpenDevice', 'image')));
        await page.evaluate(() => riseeyeProbe.recording);
        const since = Math.max(await ready(page, release), await decodedAt(page, 'Audio/start'));
        // The clip came from the server, held (not from a cache).
        if (held) assert.equal(asked, 1, 'the opening\'s clip asked of the server once');
        await page.waitForTimeout(1800);  // the opening's 1.2 s of sound, heard
        const touched = (await page.evaluate(() => riseeyeProbe.touches))[0].ms;
        // Held back from the first resume at the touch's start, or from the touch (a driver's
        // touch may take a few hundred ms from its start to its end).
        assert.ok(since - touched >= 1400, `ready ${since - touched} ms after the touch started`);
        // From its first window on, the clip at its start, heard as soon as it could be (its
        // output's latency later; a fetched clip's decoding besides), and on past its first
        // second: not its tail, not nothing.
        const matched = assertPlaysOn(await scan(page, 'Audio/start', since - 100, since + 2500, 50),
                                      0.7, 'the opening');
        const heard = matched[0].ms - matched[0].offset * 1000;
        const brief = `ready at ${since}, clip from ${heard}, windows at ` +
                      matched.map((w) => `${Math.round(w.ms)}:${w.offset.toFixed(3)}`).join(' ');
        assert.ok(matched[0].offset < 0.06 && matched[matched.length - 1].offset > 1.0, brief);
        assert.ok(heard >= since - 20 && heard < since + 400, brief);
        assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
        await page.close();
      } finally {
        release();
        served.route = null;
      }
    });
  }

  test('sounds the engine started while the context was suspended do not burst out at the touch',
       {...kTestTimeout, ...needsTouch}, async () => {
    writeFileSync(path.join(scratch, 'burst.txt'), [
      'frames 1',
      ...Array.from({length: 5}, () => [
        'call @SoundManager SoundManager.PlaySound "Audio/touch" 1', 'wait 0.2']).flat(),
      // A clip that does not repeat itself, so that where it is can be told.
      `set ${kMusic} AudioSource.clip "\\"Audio/VessaRise\\""`,
      `call ${kMusic} AudioSource.Play`,
      'wait 0.5',
      'echo touch now',
      'wait 3',
    ].join('\n') + '\n');
    const {page, lines} = await openPage(browser, '?script=/test/burst.txt', {suspended: true});
    const marked = () => lines.some((l) => l.includes('"ev":"mark"'));
    for (const end = Date.now() + 30000; !marked() && Date.now() < end;) {
      await page.waitForTimeout(50);
    }
    assert.ok(marked(), lines.join('\n'));
    // The music waits for the context (the touches are too late by now).
    assert.equal(await page.evaluate(() => Module.ccall('riseeye_web_audio_waiting', 'number')), 1);
    const touch = await fingers(page);
    await touch.tap({x: 10, y: 10});
    const state = await waitForState(page, ['done', 'failed'], 30000);
    assert.equal(state.state, 'done', `${state.error}\n${lines.join('\n')}`);
    const trace = lines.filter((l) => l.startsWith('log: {')).map((l) => JSON.parse(l.slice(5)));
    const mark = trace.find((e) => e.ev === 'mark');
    const music = trace.find((e) => e.ev === 'sound' && e.clip === 'Audio/VessaRise');
    const lift = (await page.evaluate(() => riseeyeProbe.touches))[1].ms;

    // After the touch: the music, where the engine's clock says it is (started 0.5 s before
    // the mark, plus what passed since), and none of the one-shots.
    // (From the context's own start where that comes well after the lift, as Firefox's does.)
    const heardFrom = Math.max(lift, await page.evaluate(() => riseeyeProbe.ran));
    const windows = await scan(page, 'Audio/VessaRise', heardFrom, heardFrom + 1500, 100);
    const matched = assertPlaysOn(windows, music.volume, 'the music');
    // Its place where it is first heard. Counted back to the touch instead, the context's
    // start would count as music played, though the scripted page's clock (a fixed step a
    // frame) gains less than the wall clock meanwhile when frames come late under load.
    const onset = await page.evaluate((from) => riseeyeProbe.onset(from), lift);
    assert.ok(onset, 'something is heard after the touch');
    const position = matched[0].offset - (matched[0].ms - onset.ms) / 1000;
    assert.ok(position >= mark.t - music.t - 0.05 && position < mark.t - music.t + 1.0,
              `the music went on at ${position} s where first heard, ${mark.t - music.t} s at the mark`);
    const touches = good(await scan(page, 'Audio/touch', lift, heardFrom + 2000, 100));
    assert.deepEqual(touches, [], 'no one-shot of before the touch sounds after it');
    assert.deepEqual(lines.filter((l) => l.startsWith('pageerror')), []);
    await page.close();
  });

  // The page's hiding signals, as the page receives them (see page.test.mjs).
  const signals = [
    {signal: 'visibilitychange', hide: () => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
      document.dispatchEvent(new Event('visibilitychange'));
    }, show: () => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => false});
      document.dispatchEvent(new Event('visibilitychange'));
    }},
    {signal: 'pagehide', hide: () => {
      window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: true}));
    }, show: () => {
      window.dispatchEvent(new PageTransitionEvent('pageshow', {persisted: true}));
    }},
  ];
  for (const {signal, hide, show: reveal} of signals) {
    // Not yet understood: in Firefox under Xvfb here, one of this test's waits for the context
    // (suspended when hidden, running when shown) passes its 30 s.
    test(`${signal}: a hidden page's context is suspended, the sound holds and goes on after`,
         {...kTestTimeout, todo: (engine === 'firefox' &&
          'in Firefox here a wait for the context to be suspended or run again times out (not yet understood)')},
         async (t) => {
      saysHowItTouches(t);
      const {page} = await openPage(browser);
      const touch = await fingers(page);
      let snapshot = await frameAndPixels(page);
      await touch.tap(centreOf(itemOf(snapshot, '/Canvas/OpenDevice', 'image')));
      // 0.4 s into the 1.2 s of the opening's sound (so that the first window compared before
      // the pause lies wholly inside the sound), in the context's own frames and timed in the
      // page: a driver's round trips (WebKit's take hundreds of milliseconds under load) would
      // reach its end first, and a loaded machine renders sound slower than real time. The
      // sound's start is found in the recording itself (the page is silent until then), not
      // through the page's clock, which WebKit's output stamps can put off by a second.
      await page.evaluate(async (hideCode) => {
        const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
        const context = riseeyeAudio.context;
        const end = performance.now() + 20000;
        let start = null;
        while (start === null) {
          const chunk = riseeyeProbe.chunks.find((c) => c.data.some((v) => Math.abs(v) > 0.01));
          if (chunk) start = chunk.frame;
          else if (performance.now() > end) throw new Error('the opening sound was never heard');
          else await sleep(10);
        }
        while (context.currentTime * context.sampleRate < start + 0.4 * context.sampleRate) {
          if (performance.now() > end) throw new Error('the context never went 0.4 s into the sound');
          await sleep(5);
        }
        new Function(hideCode)();
      }, `(${hide})();`);
      await page.waitForFunction(() => riseeyeAudio.context.state === 'suspended');
      const suspendedAt = await page.evaluate(() => riseeyeAudio.context.currentTime);
      await page.waitForTimeout(500);
      assert.equal(await page.evaluate(() => riseeyeAudio.context.currentTime), suspendedAt,
                   'nothing is rendered while the page is hidden');
      await page.evaluate(reveal);
      await page.waitForFunction(() => riseeyeAudio.context.state === 'running');
      // Until the recording holds 0.4 s past the pause: a loaded machine's audio thread can
      // take more than a second to render again after the context says it runs.
      await page.waitForFunction((at) => {
        const chunks = riseeyeProbe.chunks, rate = riseeyeAudio.context.sampleRate;
        return chunks.length > 0 && chunks.at(-1).frame >= Math.round((at + 0.4) * rate);
      }, suspendedAt, {timeout: 20000});
      // In the context's own frames, the sound is one piece across the pause: the windows
      // before and after it are one place of the clip after the other.
      const {rate, windows} = await page.evaluate(async (at) => {
        const rate = riseeyeAudio.context.sampleRate;
        const frame = Math.round(at * rate);
        const step = Math.round(rate / 10);
        return {rate, windows: await riseeyeProbe.scanFrames('Audio/start', frame - step * 3,
                                                             frame + step * 3, step)};
      }, suspendedAt);
      const matched = good(windows);
      assert.ok(matched.length >= 4, show(windows));
      for (let i = 1; i < matched.length; ++i) {
        const seconds = (matched[i].frame - matched[i - 1].frame) / rate;
        assert.ok(Math.abs(matched[i].offset - matched[i - 1].offset - seconds) < 0.003,
                  show(windows));
      }
      await page.close();
    });
  }

});

// Scripted pages play from their first frame with no touch at all: a browser that lets a page
// start its sound without one (chromium's tests always run so).
describe(`a script's sound (${engine})`, {timeout: 600000}, () => {
  let browser;
  before(async () => { browser = await startBrowser(engine, {autoplay: true}); }, kTestTimeout);
  after(async () => { await browser?.close(); });

  // What a script does to a playing channel, heard: each case's windows of the recording, 0.1 s
  // apart, with the trace of the page's own run.
  const operations = [
    {name: 'a seek moves the playing clip to the engine\'s position', clip: 'Audio/VessaRise',
     script: [
       'frames 1', `set ${kMusic} AudioSource.loop false`,
       `set ${kMusic} AudioSource.clip "\\"Audio/VessaRise\\""`,
       `call ${kMusic} AudioSource.SetVolume 1`, `call ${kMusic} AudioSource.Play`, 'wait 1',
       `call ${kMusic} AudioSource.SetTime 0.5`, 'wait 1'],
     check: (matched, windows) => {
       // Where the clip stops going on with the clock (a script's game time follows its frames,
       // so how far the clip got before the seek depends on the frame rate: on a loaded
       // machine's slow frames, nearly 4 s of the 6.5 s clip; a second of game time is at least
       // a second of sound, so a seek back to 0.5 s is always a jump).
       const since = (i) => (matched[i].frame - matched[i - 1].frame) / matched[i].rate;
       const jump = matched.findIndex(
           (w, i) => i > 0 && Math.abs(w.offset - matched[i - 1].offset - since(i)) > 0.05);
       assert.ok(jump > 3 && matched.length - jump > 3, show(windows));
       // At 0.5 s, no later than the time since the window before it; on from there. (A
       // window's place in the clip is found to within the 3 ms the other checks allow: one
       // run heard the seek at 0.499 s.)
       assert.ok(matched[jump].offset >= 0.5 - 0.003 &&
                 matched[jump].offset < 0.5 + since(jump) + 0.05,
                 show(windows));
       // (The window of the seek may hold some of before it.)
       assertPlaysOn(windows.filter((w) => w.frame > matched[jump].frame), 1, 'after the seek');
     }},
    {name: 'the loop turned on wraps the playing clip, turned off ends it at its end',
     clip: 'Audio/start',
     script: [
       'frames 1', `set ${kMusic} AudioSource.loop false`,
       `set ${kMusic} AudioSource.clip "\\"Audio/start\\""`,
       `call ${kMusic} AudioSource.SetVolume 1`, `call ${kMusic} AudioSource.Play`, 'wait 0.6',
       `call ${kMusic} AudioSource.SetLoop true`, 'wait 2', `call ${kMusic} AudioSource.SetLoop false`,
       'wait 2'],
     check: (matched, windows) => {
       // A scripted page's game time follows its frames, not the output's clock, so how many
       // laps are heard depends on the frame rate: at least one wrap, and an end.
       const wraps = matched.filter((w, i) => i > 0 && w.offset < matched[i - 1].offset - 0.5);
       assert.ok(wraps.length >= 1, `it wraps: ${show(windows)}`);
       const last = windows.findLastIndex((w) => !w.silent);
       assert.ok(last < windows.length - 5, `it ends: ${show(windows)}`);
       // The last lap plays to the clip's end (1.2 s): where it was at its last wrap and how
       // long it sounded since put the last sounding window in the clip's last 0.15 s.
       const lap = wraps[wraps.length - 1];
       const end = lap.offset + (windows[last].frame - lap.frame) / lap.rate;
       assert.ok(end > 1.2 - 0.15 && end < 1.2, `the last lap ends at ${end}: ${show(windows)}`);
     }},
    {name: 'the channel\'s volume reaches a one-shot that is playing', clip: 'Audio/VessaRise',
     script: [
       'frames 1', 'call @SoundManager SoundManager.ChangeVolume 1',
       'call @SoundManager SoundManager.PlaySound "Audio/VessaRise" 1', 'wait 1',
       'call @SoundManager SoundManager.ChangeVolume 0.25', 'wait 1'],
     check: (matched, windows) => {
       const change = matched.findIndex((w) => w.gain < 0.9);
       assert.ok(change > 3 && matched.length - change > 3, show(windows));
       // The window of the change holds some of each volume.
       assertPlaysOn(windows.filter((w) => w.frame < matched[change - 1].frame), 1, 'before');
       assertPlaysOn(windows.filter((w) => w.frame > matched[change].frame), 0.25, 'after');
       // The same sound goes on: no new start.
       assert.ok(Math.abs(matched[change].offset - matched[change - 1].offset -
                          (matched[change].ms - matched[change - 1].ms) / 1000) < 0.003,
                 show(windows));
     }},
  ];
  for (const {name, clip, script, check} of operations) {
    // Open in Firefox: now and then its scan of a playing sound misses where the clip is (one
    // run the volume change on a one-shot, another the seek), which the other engines never do.
    const open = (engine === 'firefox' &&
                  'in Firefox the scan of a playing sound now and then misses its place (not yet understood)') ||
                 (engine === 'webkit' && name.startsWith('the channel\'s volume') &&
                  'in WebKit, with other files at once, this one failed in three runs and passed alone (not yet understood)');
    test(name, {...kTestTimeout, todo: open}, async () => {
      const file = `op-${operations.findIndex((o) => o.name === name)}.txt`;
      writeFileSync(path.join(scratch, file), script.join('\n') + '\n');
      const {page, lines} = await openPage(browser, `?script=/test/${file}`);
      const state = await waitForState(page, ['done', 'failed'], 30000);
      assert.equal(state.state, 'done', `${state.error}\n${lines.join('\n')}`);
      const trace = lines.filter((l) => l.startsWith('log: {')).map((l) => JSON.parse(l.slice(5)));
      const windows = await page.evaluate(async (c) => {
        const {first, data} = riseeyeProbe.samples();
        const step = Math.round(riseeyeAudio.context.sampleRate / 10);
        return riseeyeProbe.scanFrames(c, first, first + data.length, step);
      }, clip);
      check(good(windows), windows, trace);
      await page.close();
    });
  }
});
}
