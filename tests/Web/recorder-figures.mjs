// The page's clip figures for the README: while the device transforms (its button pressed
// every 1.5 s), the frames the page draws a second, the longest gap between two, and the main
// thread's CPU time per frame, without a clip, with the clip's copy of the picture alone (no
// recorder) and while one records; then the clip's size a second. Headless chromium as a phone. Not a test: it prints what it measured.
//   node tests/Web/recorder-figures.mjs [SITE]       (SITE: default build/web/site)
import {centreOf, figureSite, frameAndPixels, frameWhen, itemOf, launch, openTransformingPage,
        serve} from './harness.mjs';

const site = figureSite();
const {server, origin} = await serve({'/': site});
const browser = await launch();
const {page, touch, button, cdp} = await openTransformingPage(browser, origin);

async function measure(what) {
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics
                               .find((m) => m.name === 'TaskDuration').value;
  const frames = () => page.evaluate(() => Module.ccall('riseeye_web_frames', 'number'));
  await page.evaluate(() => {
    window.riseeyeGaps = [];
    let last = 0;
    const tick = (now) => {
      if (last) window.riseeyeGaps.push(now - last);
      last = now;
      if (window.riseeyeGaps) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const [task0, frames0, t0] = [await task(), await frames(), Date.now()];
  for (let i = 0; i < 6; ++i) {
    await touch.tap(button);
    await page.waitForTimeout(1500);
  }
  const [task1, frames1, t1] = [await task(), await frames(), Date.now()];
  const gaps = await page.evaluate(() => {
    const g = window.riseeyeGaps;
    window.riseeyeGaps = null;
    return g;
  });
  const drawn = frames1 - frames0;
  console.log(`${what}: ${(drawn * 1000 / (t1 - t0)).toFixed(1)} frames a second, longest gap ` +
              `${Math.max(...gaps).toFixed(1)} ms, ${((task1 - task0) * 1000 / drawn).toFixed(2)} ms ` +
              `main-thread tasks a frame, over ${drawn} frames`);
}

await measure('no clip');
// The copy alone: the app told that a clip records (so it draws its frames in two parts and
// hands the picture over), the picture copied as the recorder copies it, and no recorder.
await page.evaluate(() => {
  const clips = window.riseeyeClips;
  window.riseeyeFigures = {state: clips.state, frame: clips.frame};
  const copy = document.createElement('canvas');
  const source = Module.canvas;
  const scale = Math.min(1, 960 / Math.max(source.width, source.height));
  copy.width = Math.floor(source.width * scale / 2) * 2;
  copy.height = Math.floor(source.height * scale / 2) * 2;
  const context = copy.getContext('2d', {alpha: false});
  let last = -Infinity;
  clips.state = () => 2;
  clips.frame = (from) => {
    const now = performance.now();
    if (now - last < 1000 / 30 - 2) return;
    last = now;
    context.drawImage(from, 0, 0, copy.width, copy.height);
  };
});
await measure('the copy alone');
await page.evaluate(() => Object.assign(window.riseeyeClips, window.riseeyeFigures));
const snapshot = await frameAndPixels(page);
await touch.tap(centreOf(itemOf(snapshot, '/Canvas/SettingsButton', 'image')));
const sheet = await frameWhen(page, (s) => itemOf(s, '/RecordCanvas/Record', 'image'), 'the control');
await touch.tap(centreOf(itemOf(sheet, '/RecordCanvas/Record', 'image')));
await measure('recording');
await page.evaluate(() => window.riseeyeClips.stop());
const clip = await page.evaluate(async () => {
  const c = await window.riseeyeClips.clip();
  return {type: window.riseeyeClips.type, size: c.blob.size, seconds: c.seconds};
});
console.log(`the clip: ${clip.type}, ${(clip.size / 1024 / clip.seconds).toFixed(0)} KiB a second ` +
            `(${(clip.size / 1024).toFixed(0)} KiB for ${clip.seconds.toFixed(1)} s)`);
await browser.close();
server.close();
