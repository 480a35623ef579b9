// The first frame after the page's load (the page's own performance.now mark, from the start
// of the navigation), with an empty cache, with the browser's HTTP cache, with the service
// worker's copy, and with the server gone. Not a test: it prints what it measured.
//   node tests/Web/offline-figures.mjs [SITE] [RUNS]     (SITE: default build/web/site)
import {figureSite, kPhone, launch, median, serve, waitForState} from './harness.mjs';

const site = figureSite();
const runs = Number(process.argv[3]) || 5;

const browser = await launch();
const firstFrame = async (page, go) => {
  await go();
  const state = await waitForState(page, ['running', 'failed']);
  if (state.state !== 'running') throw new Error(state.error);
  return state.firstFrameMs;
};
const figures = {cold: [], http: [], worker: [], offline: []};
const keeping = [];  // first frame to the page served by the worker, the build kept whole
for (let run = 0; run < runs; ++run) {
  // A server of its own each run: a new origin, so no worker or cache of an earlier run.
  const {server, origin} = await serve({'/': site});
  {
    const context = await browser.newContext({...kPhone, serviceWorkers: 'block'});
    const page = await context.newPage();
    figures.cold.push(await firstFrame(page, () => page.goto(`${origin}/`)));
    figures.http.push(await firstFrame(page, () => page.reload()));
    await context.close();
  }
  const context = await browser.newContext(kPhone);
  const page = await context.newPage();
  await firstFrame(page, () => page.goto(`${origin}/`));
  await page.waitForFunction(() => navigator.serviceWorker.controller?.state === 'activated',
                             null, {timeout: 60000, polling: 10});
  keeping.push(await page.evaluate(() => performance.now() - riseeyePage.firstFrameMs));
  figures.worker.push(await firstFrame(page, () => page.reload()));
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  figures.offline.push(await firstFrame(page, () => page.reload()));
  await context.close();
}
await browser.close();

const names = {cold: 'empty cache', http: 'HTTP cache (no worker)', worker: 'service worker',
               offline: 'service worker, server gone'};
console.log(`the whole build kept by the worker: ${median(keeping).toFixed(0)} ms after the first ` +
            `frame (median of ${runs}; ${keeping.map(Math.round).join(', ')})`);
for (const [key, values] of Object.entries(figures)) {
  console.log(`first frame, ${names[key]}: ${median(values).toFixed(0)} ms ` +
              `(median of ${runs}; ${values.map(Math.round).join(', ')})`);
}
