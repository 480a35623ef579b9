// The page for everyone, in chromium (the tools below drive chromium only): the accessibility
// tree lists exactly the controls shown in each state, by their names; a keyboard alone
// (Tab, Enter) plays a transformation to the trace of the tap script; axe-core finds no
// serious or critical fault; Lighthouse's accessibility audit scores 95 or more on a phone;
// with the system asking for less motion the lens flashes at most three times a second and
// the camera never jolts, counted from the page's trace. Run by scripts/test after the web
// build (RISEEYE_WEB_SITE, RISEEYE_HOST_APP as in page.test.mjs).
import assert from 'node:assert/strict';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import AxeBuilder from '@axe-core/playwright';
import lighthouse from 'lighthouse';
import {chromium} from 'playwright-core';

import {browserArgs, centreOf, findChromium, frameAndPixels, itemOf, openPhonePage, serve,
        startBrowser, waitForState} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = process.env.RISEEYE_WEB_SITE || path.join(repo, 'build/web/site');
const scratch = mkdtempSync(path.join(os.tmpdir(), 'riseeye-access-'));
const kTestTimeout = {timeout: 180000};

let server, origin, browser;

before(async () => {
  ({server, origin} = await serve({'/test/': scratch, '/': site}));
  browser = await startBrowser('chromium');
}, kTestTimeout);

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(scratch, {recursive: true, force: true});
});

// The cards by the roster's keys, in the wall's order, as the scene names them.
const roster = JSON.parse(readFileSync(path.join(repo, 'Assets/Data/roster.json'), 'utf8'));
const kCards = roster.groups.flat().map((c) => c.key[0].toUpperCase() + c.key.slice(1));
const kDevice = ['Open the device', 'Close the device', 'Open the ring', 'Open the card wall',
                 'Video mode'];
const kRows = ['Skills', 'Speak a line'];

// The controls the accessibility tree offers, as "role name", in the page's order.
async function treeControls(page) {
  const yaml = await page.raw.locator('body').ariaSnapshot();
  // A line whose name holds ": " is quoted whole by the YAML.
  return yaml.split('\n').map((line) => /^\s*- '?(button|switch|slider) "([^"]*)"/.exec(line))
      .filter(Boolean).map((m) => m[2]);
}

async function focusedName(page) {
  return page.raw.evaluate(() => document.activeElement?.getAttribute('aria-label') || '');
}

// Tab until the control of that name has the focus.
async function tabTo(page, name) {
  for (let i = 0; i < 120; ++i) {
    if (await focusedName(page) === name) return;
    await page.raw.keyboard.press('Tab');
  }
  throw new Error(`no control named "${name}" could be reached with Tab`);
}

async function pressByKeyboard(page, name, key = 'Enter') {
  await tabTo(page, name);
  await page.raw.keyboard.press(key);
}

// Waits until the tree lists `names`, or says what it listed.
async function treeBecomes(page, names, what) {
  const end = Date.now() + 10000;
  let listed;
  for (;;) {
    listed = await treeControls(page);
    if (JSON.stringify(listed) === JSON.stringify(names)) return;
    if (Date.now() > end) break;
    await page.waitForTimeout(200);
  }
  assert.equal(listed.join(', '), names.join(', '), what);
}

describe('the page for everyone (chromium)', {timeout: 900000}, () => {
  test('the accessibility tree lists exactly the shown controls in each state, reached by keyboard',
       kTestTimeout, async () => {
    const {page} = await openPhonePage(browser, `${origin}/`);
    try {
      const canvas = await page.raw.locator('#canvas').ariaSnapshot();
      assert.match(canvas, /img "The rise-eye device toy/, 'the canvas has a name');
      await treeBecomes(page, ['Open the device', 'Video mode', ...kRows, 'Settings'], 'start');

      await pressByKeyboard(page, 'Open the device');
      const open = ['Device button', 'Eye button', ...kDevice, ...kRows, 'Settings'];
      await treeBecomes(page, open, 'open');

      await pressByKeyboard(page, 'Open the card wall');
      await treeBecomes(page, [...kCards, ...kDevice, 'Close the card wall', ...kRows,
                               'Settings'], 'wall');
      await pressByKeyboard(page, 'Close the card wall');
      await page.waitForTimeout(3000);

      await pressByKeyboard(page, 'Settings');
      await treeBecomes(page, [
        ...kDevice, ...kRows, 'Settings', 'Background: dawn', 'Background: city',
        'Background: night sky', 'Volume', 'Reset the volume', 'Music: Sunrise',
        'Music: Night Patrol', 'Music: Hero March', 'Play or pause the music', 'Music position',
        'Loop', 'Web page', 'Forget video mode', 'Gentle lights', 'Vibration', 'Device size',
        'Figure size', 'Reset both sizes', 'Record a clip'], 'settings');
      assert.equal(await focusedName(page), 'Settings', 'the focus stays where it was');
      // A switch says its state; a slider moves by its keys.
      const gentle = page.raw.getByRole('switch', {name: 'Gentle lights'});
      assert.equal(await gentle.getAttribute('aria-checked'), 'false');
      const volume = page.raw.getByRole('slider', {name: 'Volume'});
      const before = Number(await volume.getAttribute('aria-valuenow'));
      await tabTo(page, 'Volume');
      await page.raw.keyboard.press('ArrowLeft');
      await page.raw.waitForFunction(
          (v) => Number(document.querySelector('[aria-label="Volume"]')
                            .getAttribute('aria-valuenow')) < v - 0.05, before);
      await pressByKeyboard(page, 'Settings');
      await treeBecomes(page, open, 'the settings closed');

      // A clip by keyboard: the record control closes the sheet and becomes the stop; once
      // stopped, the clip is offered beside it.
      await pressByKeyboard(page, 'Settings');
      await pressByKeyboard(page, 'Record a clip');
      await treeBecomes(page, [...open, 'Stop recording'], 'recording');
      await pressByKeyboard(page, 'Stop recording');
      await treeBecomes(page, [...open, 'Record a clip', 'Share the clip'], 'a clip offered');
      await pressByKeyboard(page, 'Share the clip');
      await treeBecomes(page, open, 'the clip handed on');

      // The device rises out of sight while the ring is up, and the settings stay away.
      await pressByKeyboard(page, 'Open the ring');
      await treeBecomes(page, ['Ring form 1', 'Ring form 2', 'Ring form 3', 'Ring form 4',
                               'Ring form 5', 'Open the device', 'Close the device',
                               'Open the card wall', 'Video mode', ...kRows], 'ring');
      await pressByKeyboard(page, 'Close the device');
      await page.waitForTimeout(1500);

      await pressByKeyboard(page, 'Video mode');
      await page.raw.waitForFunction(() => document.querySelector('[aria-label="Video mode"]')
                                               ?.getAttribute('aria-checked') === 'true');
      await pressByKeyboard(page, 'Open the device');
      await page.waitForTimeout(1500);
      await pressByKeyboard(page, 'Device button');
      await treeBecomes(page, ['Skip the video'], 'video');
      // The focus was on the device button, gone with the video: it is on the skip control.
      assert.equal(await focusedName(page), 'Skip the video');
      await page.raw.keyboard.press('Enter');
      await page.raw.waitForFunction(() => {
        const names = [...document.querySelectorAll('#controls > *')].map((e) => e.ariaLabel);
        return !names.includes('Skip the video') && names.includes('Device button');
      }, null, {timeout: 10000});

      // The focus ring shows where the keyboard is.
      const ring = await page.raw.evaluate(() => {
        const style = getComputedStyle(document.activeElement);
        return {style: style.outlineStyle, width: parseFloat(style.outlineWidth)};
      });
      assert.equal(ring.style, 'solid');
      assert.ok(ring.width >= 3, `a focus ring of ${ring.width} px`);
      await page.screenshot(path.join(scratch, 'focus.png'));
    } finally {
      await page.close();
    }
  });

  test('the mirrored controls take no touch, and Space on one is one press, not two',
       kTestTimeout, async () => {
    const {page} = await openPhonePage(browser, `${origin}/`);
    try {
      const hit = await page.raw.evaluate(() => {
        const el = document.querySelector('#controls [aria-label="Open the device"]');
        const r = el.getBoundingClientRect();
        return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.id;
      });
      assert.equal(hit, 'canvas', 'a finger on the control reaches the canvas');
      await pressByKeyboard(page, 'Open the device', ' ');
      await page.waitForTimeout(1500);
      // Space is also the scene's own key for the device button: on the focused opener it
      // must not press the device button as well (that would transform).
      await pressByKeyboard(page, 'Close the device', ' ');
      await page.waitForTimeout(1500);
      const form = await page.raw.evaluate(() => JSON.parse(Module.ccall(
          'riseeye_web_snapshot', 'string', [], [])).items.some(
          (i) => /^\/World\/Device\/CharPos\/[^/]+$/.test(i.object)));
      assert.equal(form, false, 'no figure: the device button was never pressed');
      await treeBecomes(page, ['Open the device', 'Video mode', ...kRows, 'Settings'],
                        'the device closed once');
    } finally {
      await page.close();
    }
  });

  test('a keyboard alone plays a transformation to the tap script\'s trace', kTestTimeout,
       async () => {
    // The same inputs at the same frames: by finger in a script, then by Tab and Enter while
    // a script of waits plays.
    // The device button's middle, from a page opened as the script does.
    const probe = await openPhonePage(browser, `${origin}/`);
    const snapshot0 = await frameAndPixels(probe.page);
    const opener = centreOf(itemOf(snapshot0, '/Canvas/OpenDevice', 'image'), 1);
    await probe.page.close();
    const open = {x: Math.round(opener.x), y: Math.round(opener.y)};
    const tapLines = ['frames 30', `touch ${open.x} ${open.y}`, 'frames 1', `lift 0 ${open.x} ${open.y}`,
                  'frames 90', 'touch BX BY', 'frames 1', 'lift 0 BX BY', 'wait 5', 'echo end'];
    const traceOf = async (script, drive) => {
      const name = `script-${Math.random().toString(36).slice(2)}.txt`;
      writeFileSync(path.join(scratch, name), script.join('\n') + '\n');
      const {page, lines} = await openPhonePage(browser, `${origin}/?script=/test/${name}`);
      try {
        if (drive) await drive(page);
        const state = await waitForState(page, ['done', 'failed'], 60000);
        assert.equal(state.state, 'done', state.error);
        return lines.filter((l) => l.startsWith('log: {')).map((l) => {
          const event = JSON.parse(l.slice(5));
          delete event.t;
          delete event.frame;
          return JSON.stringify(event);
        });
      } finally {
        await page.close();
      }
    };
    const atFrame = (page, n) => page.raw.waitForFunction(
        (f) => Module._riseeye_web_frames() >= f, n, {polling: 'raf'});
    // The button's place once the device is open, from a run of the opening alone.
    let button;
    await traceOf(['frames 30', `touch ${open.x} ${open.y}`, 'frames 1',
                   `lift 0 ${open.x} ${open.y}`, 'frames 95'], async (page) => {
      await atFrame(page, 120);
      button = centreOf(itemOf(await frameAndPixels(page), '/World/Device/Img/Button'), 1);
    });
    const tapScript = tapLines.map((l) => l.replaceAll('BX', Math.round(button.x))
                                       .replaceAll('BY', Math.round(button.y)));
    const byTouch = await traceOf(tapScript);
    const byKeys = await traceOf(['frames 600'], async (page) => {
      await tabTo(page, 'Open the device');
      await atFrame(page, 30);
      await page.raw.keyboard.press('Enter');
      await tabTo(page, 'Device button');
      await atFrame(page, 122);
      await page.raw.keyboard.press('Enter');
    });
    // Up to the taps' end (the keyboard's run goes on waiting after it).
    const taps = byTouch.slice(0, byTouch.findIndex((e) => e.includes('"ev":"mark"')));
    assert.ok(taps.some((e) => e.includes('"ev":"sound"')), 'the taps transformed');
    assert.deepEqual(byKeys.slice(0, taps.length), taps);
  });

  test('axe-core finds no serious or critical fault in any state', kTestTimeout, async () => {
    const {page} = await openPhonePage(browser, `${origin}/`);
    try {
      const faults = [];
      const check = async (state) => {
        const result = await new AxeBuilder({page: page.raw}).analyze();
        for (const v of result.violations) {
          if (v.impact === 'serious' || v.impact === 'critical') faults.push(`${state}: ${v.id} (${v.impact}): ${v.help}`);
        }
        return result;
      };
      const start = await check('start');
      writeFileSync(path.join(scratch, 'axe-start.json'), JSON.stringify(start.violations));
      await pressByKeyboard(page, 'Open the device');
      await page.waitForTimeout(1500);
      await check('open');
      await pressByKeyboard(page, 'Settings');
      await page.waitForTimeout(300);
      await check('settings');
      assert.deepEqual(faults, []);
      console.log(`axe-core ${start.testEngine.version}: ${start.passes.length} rules pass, ` +
                  `${start.violations.length} violations at the start`);
    } finally {
      await page.close();
    }
  });

  test('Lighthouse\'s accessibility audit of the page on a phone scores 95 or more',
       kTestTimeout, async () => {
    const port = await new Promise((resolve) => {
      const s = createServer().listen(0, '127.0.0.1', () => {
        const {port: p} = s.address();
        s.close(() => resolve(p));
      });
    });
    const chrome = await chromium.launch({executablePath: findChromium(),
                                          args: [...browserArgs(), `--remote-debugging-port=${port}`]});
    try {
      const result = await lighthouse(`${origin}/`, {port, onlyCategories: ['accessibility'],
                                                    formFactor: 'mobile', logLevel: 'error'});
      const score = Math.round(result.lhr.categories.accessibility.score * 100);
      const failed = Object.values(result.lhr.audits)
          .filter((a) => a.score === 0 && a.scoreDisplayMode === 'binary').map((a) => a.id);
      console.log(`Lighthouse ${result.lhr.lighthouseVersion} accessibility: ${score}` +
                  (failed.length ? ` (failed: ${failed.join(', ')})` : ''));
      assert.ok(score >= 95, `score ${score}, failed audits: ${failed.join(', ')}`);
    } finally {
      await chrome.close();
    }
  });

  test('with reduced motion asked for, the lens flashes at most three times a second and the camera never jolts',
       kTestTimeout, async () => {
    // A strobe (white and black swapped ten times a second), then a transformation.
    const script = [
      'set @LightEyeAnimator LightEyeAnimator.presetColors [[1,1,1,1],[0,0,0,1]]',
      'call @LightEyeAnimator LightEyeAnimator.PlayPreset 0 0 false false 0 0.1 [1,1,1,1] false false',
      'wait 2', 'click /Canvas/OpenDevice', 'wait 1.5', 'click /World/Device/Img/Button', 'wait 6'];
    const name = 'strobe.txt';
    writeFileSync(path.join(scratch, name), script.join('\n') + '\n');
    const run = async (reducedMotion) => {
      const page = await browser.newPage({});
      try {
        await page.raw.emulateMedia({reducedMotion});
        await page.goto(`${origin}/?script=/test/${name}&trace-material=/World/Device/Img/Lens` +
                        '&trace-watch=@CameraShake.isShaking');
        const state = await waitForState(page, ['done', 'failed'], 90000);
        assert.equal(state.state, 'done', state.error);
        return page.lines.filter((l) => l.startsWith('log: {')).map((l) => JSON.parse(l.slice(5)));
      } finally {
        await page.close();
      }
    };
    const gentle = await run('reduce');
    const plain = await run('no-preference');
    const plainFlashes = mostFlashesInASecond(plain);
    const gentleFlashes = mostFlashesInASecond(gentle);
    console.log(`most lens flashes in a second: ${plainFlashes} as authored, ${gentleFlashes} ` +
                'with reduced motion');
    assert.equal(plainFlashes, 5, 'the counter sees the strobe');
    assert.ok(gentleFlashes <= 3, `${gentleFlashes} flashes in a second`);
    const jolts = (trace) => trace.filter((e) => e.ev === 'watch' && e.value === true).length;
    assert.ok(jolts(plain) > 0, 'a press jolts the camera as authored');
    assert.equal(jolts(gentle), 0);
  });
});

// --- counting flashes (WCAG 2.3.1, general flash) from the trace's lens samples

const linear = (c) => {
  const v = Math.min(Math.max(c, 0), 1);
  return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
};
// A colour as the lens draws it: clamped, its alpha over the dark screen.
const luminance = ([r, g, b, a]) => (0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)) *
    Math.min(Math.max(a, 0), 1);

// The lens's bottom (colour A), top (colour B) and halo (the glow's ring) luminance at each
// material event's time.
function lensSeries(trace) {
  const now = {a: [0, 0, 0, 0], b: [0, 0, 0, 0], glow: 0};
  const series = {times: [], parts: [[], [], []]};
  for (const e of trace) {
    if (e.ev !== 'material') continue;
    const v = e.values || {};
    if (v._GradientColorA) now.a = v._GradientColorA;
    if (v._GradientColorB) now.b = v._GradientColorB;
    if (v._GlowIntensity !== undefined) now.glow = v._GlowIntensity;
    const bottom = luminance(now.a), top = luminance(now.b);
    const halo = (1 - Math.exp(-Math.max(now.glow, 0) * 0.35)) * (bottom + top) / 2;
    series.times.push(e.t);
    [bottom, top, halo].forEach((x, i) => series.parts[i].push(x));
  }
  return series;
}

// A change is a run one way of at least 0.1 between turning points whose darker end is below
// 0.8; two make a flash.
function flashesIn(times, values) {
  const ends = [];
  if (!values.length) return 0;
  let start = values[0], extreme = values[0], extremeAt = times[0], direction = 0;
  const record = () => { if (Math.min(start, extreme) < 0.8) ends.push(extremeAt); };
  for (let i = 1; i < values.length; ++i) {
    const v = values[i];
    if (direction === 0) {
      if (Math.abs(v - start) >= 0.1) [direction, extreme, extremeAt] = [v > start ? 1 : -1, v, times[i]];
    } else if ((v - extreme) * direction > 0) {
      [extreme, extremeAt] = [v, times[i]];
    } else if ((extreme - v) * direction >= 0.1) {
      record();
      [start, direction, extreme, extremeAt] = [extreme, -direction, v, times[i]];
    }
  }
  if (direction !== 0) record();
  let most = 0;
  for (let i = 0; i < ends.length; ++i) {
    let j = i;
    while (j < ends.length && ends[j] - ends[i] <= 1) ++j;
    most = Math.max(most, Math.floor((j - i) / 2));
  }
  return most;
}

function mostFlashesInASecond(trace) {
  const {times, parts} = lensSeries(trace);
  return Math.max(...parts.map((p) => flashesIn(times, p)));
}
