// The page's first frame beside a blank WebGL page's, both served by one compressing host
// (host.mjs), in headless chromium as a phone. Not a test: it prints what it measured.
//
//   node bench/web/first-frame.mjs [SITE] [ROUNDS]      (SITE: default build/web/site)
//
// A page's first frame is the `riseeye-first-frame` mark, read from the navigation's start:
// the page sets it in the animation frame after the one that first drew the scene, which is
// when the browser has presented that drawing; the blank page draws one cleared frame of a
// WebGL canvas and sets the mark the same way. Each round measures both pages in each way
// (the order of the two pages alternating by round, so that neither always goes first):
//   cold      a new browser context (an empty cache, no worker), the page opened;
//   warm      the same context, the page reloaded (the browser's cache, revalidated);
//   worker    the toy in a context whose offline worker has kept the whole build, reloaded
//             (the blank page has no worker: its warm figure stands beside it);
//   4G cold, 4G warm   as cold and warm, with the network throttled through the DevTools
//             protocol to DevTools' "Fast 4G" preset (below).
// Then the median of the rounds, the range, and the toy's median over the blank's.
import path from 'node:path';

import {figureSite, kPhone, launch, median} from '../../tests/Web/harness.mjs';
import {kBlank, kBlankPath} from './blank-page.mjs';
import {startHost} from './host.mjs';

// DevTools' "Fast 4G": 9 Mbit/s down and 1.5 Mbit/s up, each times 0.9, and 60 ms of
// round trip times 2.75 (DevTools' own factors for request-level throttling).
const kFast4G = {offline: false, downloadThroughput: 9e6 / 8 * 0.9,
                        uploadThroughput: 1.5e6 / 8 * 0.9, latency: 60 * 2.75};


const site = figureSite();
const rounds = Number(process.argv[3]) || 7;
const kPages = {blank: kBlankPath, toy: '/index.html'};
const kWays = ['cold', 'warm', 'worker', '4G cold', '4G warm'];

async function firstFrame(page) {
  await page.waitForFunction(() => performance.getEntriesByName('riseeye-first-frame').length > 0 ||
                                   window.riseeyePage?.state === 'failed',
                             null, {timeout: 60000, polling: 20});
  return page.evaluate(() => {
    if (window.riseeyePage?.state === 'failed') throw new Error(window.riseeyePage.error);
    const at = performance.getEntriesByName('riseeye-first-frame')[0].startTime;
    const entries = [performance.getEntriesByType('navigation')[0],
                     ...performance.getEntriesByType('resource')];
    const bytes = entries.filter((e) => e.responseEnd <= at).reduce((a, e) => a + e.transferSize, 0);
    return {ms: at, bytes};
  });
}

// The page settled (its late files in, the network quiet), as a person who reloads finds it.
async function settle(page) {
  await page.waitForLoadState('networkidle', {timeout: 60000}).catch(() => {});
}

async function throttled(context, page) {
  const session = await context.newCDPSession(page);
  await session.send('Network.enable');
  await session.send('Network.emulateNetworkConditions', kFast4G);
  return session;
}

async function measure(browser, origin, which, way) {
  const url = origin + kPages[which];
  if (way === 'worker') {
    const context = await browser.newContext(kPhone);
    const page = await context.newPage();
    await page.goto(url);
    await firstFrame(page);
    if (which === 'toy') {
      await page.waitForFunction(() => navigator.serviceWorker.controller?.state === 'activated',
                                 null, {timeout: 300000, polling: 100});
    }
    await settle(page);
    await page.reload();
    const result = await firstFrame(page);
    await context.close();
    return result;
  }
  const context = await browser.newContext({...kPhone, serviceWorkers: 'block'});
  const page = await context.newPage();
  if (way.startsWith('4G')) await throttled(context, page);
  await page.goto(url);
  let result = await firstFrame(page);
  if (way.endsWith('warm')) {
    await settle(page);
    await page.reload();
    result = await firstFrame(page);
  }
  await context.close();
  return result;
}

const host = await startHost(site, {extra: {[kPages.blank]: kBlank}});
const browser = await launch();
const figures = {};
for (const way of kWays) figures[way] = {blank: [], toy: [], bytes: []};
for (let round = 0; round < rounds; ++round) {
  const order = round % 2 ? ['toy', 'blank'] : ['blank', 'toy'];
  for (const way of kWays) {
    for (const which of order) {
      const {ms, bytes} = await measure(browser, host.origin, which, way);
      figures[way][which].push(ms);
      if (which === 'toy') figures[way].bytes.push(bytes);
    }
  }
  process.stderr.write(`round ${round + 1} of ${rounds}\n`);
}
await browser.close();
await host.close();

const spread = (values) => `${Math.round(Math.min(...values))}–${Math.round(Math.max(...values))}`;
console.log(`first frame, median of ${rounds} rounds (range), ${path.relative(process.cwd(), site) || site}`);
console.log('| load | blank WebGL page | the toy | toy / blank (per round: median, range) | toy\'s bytes before it |');
console.log('|---|---|---|---|---|');
for (const way of kWays) {
  const {blank, toy, bytes} = figures[way];
  const ratios = toy.map((t, i) => t / blank[i]);
  console.log(`| ${way} | ${Math.round(median(blank))} ms (${spread(blank)}) | ` +
              `${Math.round(median(toy))} ms (${spread(toy)}) | ` +
              `${median(ratios).toFixed(2)}× (${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}) | ` +
              `${Math.round(median(bytes) / 1024)} KiB |`);
}
