// What the page's thread does before the first frame, from chromium's own performance trace:
// the toy (or any page of the site) opened cold in headless chromium as a phone, served by the
// compressing host (host.mjs), traced until its `riseeye-first-frame` mark. Not a test: it
// prints what it found.
//
//   node bench/web/first-frame-trace.mjs [SITE] [PAGE] [--warm] [--trace FILE]
//     SITE: default build/web/site; PAGE: default /index.html (the blank WebGL page the
//     figure measures against: /blank-webgl.html); --warm: the figure of a
//     reload (the browser's cache); --trace FILE: the whole trace kept as JSON, for
//     DevTools' performance panel.
//
// It prints the slices of the page's main thread longer than 4 ms up to the mark, in order,
// nested two deep (a task, what ran in it), with the script or function each ran, and then
// the functions that took the most of the thread by the trace's CPU samples.
import {writeFileSync} from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {kPhone, launch} from '../../tests/Web/harness.mjs';
import {kBlank, kBlankPath} from './blank-page.mjs';
import {startHost} from './host.mjs';

const argv = process.argv.slice(2);
const flag = (name) => {
  const at = argv.indexOf(name);
  if (at < 0) return null;
  const value = argv[at + 1];
  argv.splice(at, 2);
  return value;
};
const warm = argv.includes('--warm');
if (warm) argv.splice(argv.indexOf('--warm'), 1);
const keep = flag('--trace');
const site = argv[0] ? path.resolve(argv[0])
                     : path.join(path.dirname(fileURLToPath(import.meta.url)), '../../build/web/site');
const pagePath = argv[1] || '/index.html';

const kCategories = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute',
                     'blink.user_timing', 'loading', 'toplevel', 'v8', 'blink',
                     'disabled-by-default-v8.cpu_profiler', 'gpu', 'webaudio', 'audio'];

const host = await startHost(site, {extra: {[kBlankPath]: kBlank}});
const browser = await launch();
const url = host.origin + pagePath;
const waitMark = (page) => page.waitForFunction(
    () => performance.getEntriesByName('riseeye-first-frame').length > 0 ||
          window.riseeyePage?.state === 'failed', null, {timeout: 60000, polling: 20});
// The browser's first WebGL context starts its GPU side, which later contexts find running:
// the blank page opened once first, as in the figure's rounds, so that the trace shows what
// the page does and not the browser's start.
{
  const context = await browser.newContext(kPhone);
  const page = await context.newPage();
  await page.goto(host.origin + kBlankPath);
  await waitMark(page);
  await context.close();
}
const context = await browser.newContext({...kPhone, serviceWorkers: 'block'});
const page = await context.newPage();
if (warm) {
  await page.goto(url);
  await waitMark(page);
  await page.waitForLoadState('networkidle', {timeout: 60000}).catch(() => {});
}
await browser.startTracing(page, {categories: kCategories});
if (warm) await page.reload();
else await page.goto(url);
await waitMark(page);
const mark = await page.evaluate(() => performance.getEntriesByName('riseeye-first-frame')[0].startTime);
await page.waitForTimeout(200);
const buffer = await browser.stopTracing();
await context.close();
await browser.close();
await host.close();
if (keep) writeFileSync(keep, buffer);

const events = JSON.parse(buffer.toString()).traceEvents ?? JSON.parse(buffer.toString());

// The page's renderer and its main thread: where the first-frame mark was set.
const markEvent = events.find((e) => e.name === 'riseeye-first-frame' && e.cat?.includes('user_timing'));
if (!markEvent) throw new Error('the trace has no riseeye-first-frame mark');
const pid = markEvent.pid, tid = markEvent.tid;
const navStart = events.filter((e) => e.pid === pid && e.name === 'navigationStart')
                     .map((e) => e.ts).filter((ts) => ts <= markEvent.ts).sort((a, b) => b - a)[0];
const origin = navStart ?? markEvent.ts - mark * 1000;
const end = markEvent.ts;
const ms = (us) => (us / 1000).toFixed(1);

function detail(e) {
  const d = e.args?.data ?? e.args ?? {};
  const where = d.url ? path.basename(String(d.url).split('?')[0]) : '';
  const what = d.functionName || d.stackTrace?.[0]?.functionName || '';
  return [where, what].filter(Boolean).join(' ');
}

// Complete slices on the main thread (X events, and B/E pairs matched), within the load.
const slices = [];
const open = [];
for (const e of events.filter((x) => x.pid === pid && x.tid === tid).sort((a, b) => a.ts - b.ts)) {
  if (e.ph === 'X' && e.dur !== undefined) slices.push({name: e.name, ts: e.ts, dur: e.dur, e});
  else if (e.ph === 'B') open.push(e);
  else if (e.ph === 'E') {
    const b = open.pop();
    if (b) slices.push({name: b.name, ts: b.ts, dur: e.ts - b.ts, e: b});
  }
}
const inLoad = slices.filter((s) => s.ts >= origin && s.ts < end).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
// A task is traced under two names, one inside the other: the outer one counts.
const named = inLoad.filter((s) => s.name === 'ThreadControllerImpl::RunTask' || s.name === 'RunTask');
const tasks = named.filter((s) => !named.some((o) => o !== s && o.ts <= s.ts && o.ts + o.dur >= s.ts + s.dur &&
                                                    (o.ts < s.ts || o.dur > s.dur || o.name < s.name)));
let busy = 0;
console.log(`${pagePath}${warm ? ' (reload)' : ''}: first frame at ${mark.toFixed(0)} ms; ` +
            `main thread slices over 4 ms (start ms, length ms, what)`);
for (const task of tasks) {
  busy += task.dur;
  if (task.dur < 4000) continue;
  console.log(`${ms(task.ts - origin).padStart(8)} ${ms(task.dur).padStart(7)}  task`);
  const inside = inLoad.filter((s) => s !== task && s.ts >= task.ts && s.ts + s.dur <= task.ts + task.dur &&
                                      s.dur >= 4000 && !/RunTask/.test(s.name));
  const shown = [];
  for (const s of inside) {
    const depth = shown.filter((p) => s.ts >= p.ts && s.ts + s.dur <= p.ts + p.dur).length;
    if (depth > 1) continue;
    shown.push(s);
    console.log(`${ms(s.ts - origin).padStart(8)} ${ms(s.dur).padStart(7)}  ${'  '.repeat(depth + 1)}${s.name} ${detail(s.e)}`);
  }
}
console.log(`main thread busy ${ms(busy)} ms of ${mark.toFixed(0)}`);

// The sampling profiler's chunks: nodes (with their call frames) and samples with time deltas.
const nodes = new Map();
const samples = [];
for (const e of events) {
  if (e.pid !== pid || e.name !== 'ProfileChunk') continue;
  const chunk = e.args?.data?.cpuProfile;
  if (!chunk) continue;
  for (const node of chunk.nodes ?? []) nodes.set(node.id, node);
  const deltas = e.args.data.timeDeltas ?? [];
  (chunk.samples ?? []).forEach((id, i) => samples.push({id, delta: deltas[i] ?? 0}));
}
const profileStart = events.find((e) => e.pid === pid && e.name === 'Profile')?.args?.data?.startTime;
// Each sample's time and the function it was in.
const timed = [];
if (profileStart !== undefined) {
  let t = profileStart;
  for (let i = 0; i < samples.length; ++i) {
    t += samples[i].delta;
    const frame = nodes.get(samples[i].id)?.callFrame ?? {};
    const name = `${frame.functionName || '(' + (frame.codeType || 'anonymous') + ')'} ${
                  frame.url ? path.basename(frame.url) : ''}`.trim();
    timed.push({t, us: i + 1 < samples.length ? samples[i + 1].delta : 0, name});
  }
}
function topFunctions(from, to, count) {
  const self = new Map();
  for (const {t, us, name} of timed) {
    if (t >= from && t <= to && name !== '(idle)') self.set(name, (self.get(name) ?? 0) + us);
  }
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, count);
}
if (timed.length) {
  console.log('the tasks of 50 ms or more, by the functions that took the most of each (ms)');
  for (const task of tasks.filter((x) => x.dur >= 50000)) {
    console.log(`${ms(task.ts - origin).padStart(8)} ${ms(task.dur).padStart(7)}  ` +
                topFunctions(task.ts, task.ts + task.dur, 6).map(([n, us]) => `${n} ${ms(us)}`).join(', '));
  }
  console.log('functions by self time up to the mark (ms)');
  for (const [name, us] of topFunctions(origin, end, 25)) console.log(`${ms(us).padStart(8)}  ${name}`);
}
