// The page's video figure for the README: from the app's play of a form's video (the device's
// play call, 0.7 s after the press) to the frame that draws the clip's first picture, and to
// the first picture the playing clip moved on to, in headless chromium as a phone; on a first
// visit (a new context: an empty cache) and again after a reload (the HTTP cache warm). Not
// a test: it prints what it measured.
//   node tests/Web/video-figures.mjs [SITE] [RUNS]      (SITE: default build/web/site; RUNS: 5)
import {figureSite, kPhone, launch, median, pressForAVideo, serve,
        waitForState} from './harness.mjs';

const site = figureSite();
const runs = Number(process.argv[3] || 5);

const {server, origin} = await serve({'/': site});
const browser = await launch();

// A form's video played as a person plays it; the play's timing once the clip moves.
async function playOnce(page) {
  await page.goto(`${origin}/`);
  await waitForState(page, ['running']);
  await pressForAVideo(page);
  await page.waitForFunction(() => window.riseeyeVideo.plays[0]?.toMotion != null, null,
                             {timeout: 15000});
  return page.evaluate(() => window.riseeyeVideo.plays[0]);
}

const said = (values) => `${median(values).toFixed(1)} ms (median of ${values.length}; ` +
                         `${values.map((v) => v.toFixed(1)).join(', ')})`;
const cold = [], warm = [];
for (let run = 0; run < runs; ++run) {
  const context = await browser.newContext(kPhone);
  const page = await context.newPage();
  cold.push(await playOnce(page));
  warm.push(await playOnce(page));  // the same context: the clip in the HTTP cache
  await context.close();
}
for (const [name, plays] of [['cold', cold], ['warm', warm]]) {
  console.log(`${name}: play to the first picture drawn ${said(plays.map((p) => p.toPicture))}`);
  console.log(`${name}: play to the first picture the clip moved on to ` +
              `${said(plays.map((p) => p.toMotion))}`);
}
await browser.close();
server.close();
