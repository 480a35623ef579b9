// The page's sound figures for the README: press to sound in the page's audio output (by touch
// and by the mouse, the browser's delivery of the lift told apart from the page's own part),
// and the first sound after the page's load with a cold and a warm cache. Not a test: it
// prints what it measured. Times are on the page's clock; a sound counts as heard at its first
// sample above 0.01 in what reaches the audio context's destination, at the time the browser
// says that sample is heard (AudioContext.getOutputTimestamp, its output latency included).
//   node tests/Web/audio-figures.mjs [SITE] [PRESSES]   (SITE: default build/web/site)
import {installProbe} from './audio-probe.mjs';
import {centreOf, figureSite, fingers, frameAndPixels, itemOf, kPhone, launch, median, mouseTap,
        openTheDevice, serve, waitForState} from './harness.mjs';

const site = figureSite();
const presses = Number(process.argv[3] || 10);
const worst = (values) => Math.max(...values);
const ms = (values) => values.map((v) => Math.round(v)).join(', ');

const {server, origin} = await serve({'/': site});
const browser = await launch();

// When the page got each lift (its event's time stamp, when the page's first listener ran, and
// the frames drawn by then), and when the page's device asked for each clip and started each
// sound (with the frames drawn by then: the app plays before it draws its frame).
const watchDevice = () => {
  const audio = window.riseeyeAudio;
  const framesDrawn = () => Module._riseeye_web_frames();
  window.riseeyeDeviceCalls = [];
  window.riseeyeLifts = [];
  for (const name of ['touchend', 'mouseup']) {
    window.addEventListener(name, (e) => window.riseeyeLifts.push(
        {stamp: e.timeStamp, ms: performance.now(), frames: framesDrawn()}), {capture: true});
  }
  for (const name of ['prepare', 'start']) {
    const call = audio[name];
    audio[name] = function (...args) {
      window.riseeyeDeviceCalls.push({name, ms: performance.now(), frames: framesDrawn()});
      return call.apply(this, args);
    };
  }
};

async function heardAfter(page, fromMs) {
  for (let tries = 0; tries < 40; ++tries) {
    const onset = await page.evaluate((from) => riseeyeProbe.onset(from), fromMs);
    if (onset) return onset.ms;
    await page.waitForTimeout(50);
  }
  return NaN;
}

// The first sound: the opening's, from a tap as soon as the first frame is up (the test's
// own steps to find the button and send the touch come in between).
const first = {cold: [], warm: [], coldTap: [], warmTap: [], coldFrame: [], warmFrame: []};
for (let run = 0; run < 5; ++run) {
  const context = await browser.newContext(kPhone);  // a new context: an empty cache
  await installProbe(context);
  const page = await context.newPage();
  for (const kind of ['cold', 'warm']) {
    if (kind === 'cold') await page.goto(`${origin}/`);
    else await page.reload();
    first[`${kind}Frame`].push((await waitForState(page, ['running'])).firstFrameMs);
    await page.evaluate(() => riseeyeProbe.recording);
    const touch = await fingers(page);
    const snapshot = await frameAndPixels(page);
    await touch.tap(centreOf(itemOf(snapshot, '/Canvas/OpenDevice', 'image')));
    const lift = await page.evaluate(() => riseeyeProbe.touches[1].ms);
    const heard = await heardAfter(page, lift);
    first[kind].push(heard);  // the page's clock starts at the navigation
    first[`${kind}Tap`].push(heard - lift);
  }
  await context.close();
}
for (const kind of ['cold', 'warm']) {
  console.log(`first sound after navigation, ${kind} cache (median of 5): first frame ` +
              `${median(first[`${kind}Frame`]).toFixed(0)} ms (${ms(first[`${kind}Frame`])}); ` +
              `tap to sound ${median(first[`${kind}Tap`]).toFixed(0)} ms ` +
              `(${ms(first[`${kind}Tap`])}); navigation to sound ` +
              `${median(first[kind]).toFixed(0)} ms (${ms(first[kind])})`);
}

// Press to sound: each short press of the device's button transforms and plays the form's
// sound, heard on the lift that ends the press. A form's first press fetches and decodes its
// clip; later ones find it decoded.
const context = await browser.newContext(kPhone);
await installProbe(context);
const page = await context.newPage();
await page.goto(`${origin}/`);
await waitForState(page, ['running']);
await page.evaluate(() => riseeyeProbe.recording);
await page.evaluate(watchDevice);
const touch = await fingers(page);
const button = await openTheDevice(page, touch);
const framesAt = async () => ({frames: await page.evaluate(() => Module._riseeye_web_frames()),
                               at: Date.now()});
// Each press: lift (the event's time stamp) to heard, split into the browser's delivery of the
// lift to the page and the page's own part up to the device's play call, with the frames the
// page drew in between.
async function pressesBy(tap) {
  const decoded = [], fetched = [], delivery = [], toPlay = [], framesBetween = [];
  const framesBefore = await framesAt();
  for (let i = 0; i < presses; ++i) {
    const callsBefore = await page.evaluate(() => riseeyeDeviceCalls.length);
    const liftsBefore = await page.evaluate(() => riseeyeLifts.length);
    await tap(button);
    await page.waitForFunction((n) => riseeyeLifts.length > n, liftsBefore);
    const lift = await page.evaluate(() => riseeyeLifts.at(-1));
    const heard = await heardAfter(page, lift.stamp);
    const calls = await page.evaluate((n) => riseeyeDeviceCalls.slice(n), callsBefore);
    const start = calls.find((c) => c.name === 'start');
    const prepare = calls.find((c) => c.name === 'prepare');
    (prepare && start && start.ms - prepare.ms > 1 ? fetched : decoded).push(heard - lift.stamp);
    delivery.push(lift.ms - lift.stamp);
    if (prepare) {
      toPlay.push(prepare.ms - lift.ms);
      framesBetween.push(prepare.frames - lift.frames);
    }
    await page.waitForTimeout(3600);  // the form's 3.2 s sound ends
  }
  const framesAfter = await framesAt();
  const fps = (framesAfter.frames - framesBefore.frames) /
              ((framesAfter.at - framesBefore.at) / 1000);
  return {decoded, fetched, delivery, toPlay, framesBetween, fps};
}
const report = (what, r) => {
  console.log(`${what}: ${r.fps.toFixed(1)} frames a second drawn during the presses`);
  console.log(`  press to sound (lift to heard), clip decoded: median ` +
              `${median(r.decoded).toFixed(0)} ms, worst ${worst(r.decoded).toFixed(0)} ms over ` +
              `${r.decoded.length} (${ms(r.decoded)}); clip fetched and decoded on the press: ` +
              `${ms(r.fetched)}`);
  console.log(`  of it: the lift's time stamp to the page getting the event (the browser's ` +
              `delivery): median ${median(r.delivery).toFixed(0)} ms (${ms(r.delivery)}); ` +
              `the page getting it to the device's play call: median ` +
              `${median(r.toPlay).toFixed(0)} ms (${ms(r.toPlay)}), frames drawn in between: ` +
              `${r.framesBetween.join(', ')}`);
};
report('touch presses', await pressesBy((at) => touch.tap(at)));
report('mouse presses', await pressesBy((at) => mouseTap(page, at)));
console.log(`output latency the browser reports: ` +
            `${(await page.evaluate(() => (riseeyeAudio.context.baseLatency + riseeyeAudio.context.outputLatency) * 1000)).toFixed(0)} ms`);
await browser.close();
server.close();
