// The page's sounds and videos: what is fetched before the first frame and what after it,
// that a file is fetched once and then plays with the network gone, that each engine
// (browsers.mjs) decodes the MP3s with their first sample exactly where media.json says, and
// plays the MP4s.
// RISEEYE_WEB_SITE names the page's folder and RISEEYE_HOST_APP the host build's app (whose
// Resources folder holds the WAV files the MP3s are compared with).
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {can, centreOf, enginesToTest, fingers, frameWhen, kBlankPath, kCannot, matchPicture,
        openPhonePage, openTheDevice, serve, startBrowser, waitForState} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const site = process.env.RISEEYE_WEB_SITE || path.join(repo, 'build/web/site');
const hostApp = process.env.RISEEYE_HOST_APP || path.join(repo, 'build/dev/App/riseeye');
const hostResources = path.resolve(path.dirname(hostApp), '../Resources');

const kTestTimeout = {timeout: 120000};
const kSuiteTimeout = {timeout: 400000};

const list = JSON.parse(readFileSync(path.join(site, 'media.json'), 'utf8')).media;
const byFile = new Map(list.map((entry) => [entry.file, entry]));
const app = (relative) => `/app/Resources/${relative}`;

let server, served, origin;

before(async () => {
  // Nothing is kept by the browser's HTTP cache, so that every fetch the page makes reaches
  // the server and is counted.
  ({server, served, origin} = await serve({'/wav/': hostResources, '/': site},
                                          {headers: () => ({'Cache-Control': 'no-store'})}));
}, kTestTimeout);

after(async () => {
  server?.close();
});

// A phone page whose media requests are counted (at the server), and whose every fetch is
// noted with the page's state when it was asked for ('loading' until the first frame).
// The page's own fetching, with no service worker between it and the network. `route(path)`
// may answer a media request itself (serve's route).
async function openCounted(browser, {route} = {}) {
  const requests = new Map();  // path -> times asked over the network
  served.route = (request, pathname) => {
    if (!/^\/media(\.json|\/)/.test(pathname)) return null;
    const url = pathname.slice(1);
    requests.set(url, (requests.get(url) || 0) + 1);
    return route ? route(url) : null;
  };
  const page = await browser.newPage({serviceWorkers: 'block', initScripts: [() => {
    performance.setResourceTimingBufferSize(5000);
    window.riseeyeFetches = [];
    const original = window.fetch;
    window.fetch = function (resource, ...rest) {
      window.riseeyeFetches.push({url: String(resource),
                                  state: window.riseeyePage ? window.riseeyePage.state : 'none'});
      return original.call(this, resource, ...rest);
    };
  }]});
  const lines = page.lines;
  await page.goto(`${origin}/`);
  const state = await waitForState(page, ['running', 'failed']);
  assert.equal(state.state, 'running', `${state.error}\n${lines.join('\n')}`);
  const close = page.close;
  page.close = async () => {
    served.route = null;
    await close();
  };
  return {page, lines, requests};
}

for (const engine of enginesToTest()) {
describe(`the page's sounds and videos (${engine})`, kSuiteTimeout, () => {
  let browser;
  before(async () => { browser = await startBrowser(engine); }, kTestTimeout);
  after(async () => { await browser?.close(); });

  test('nothing of media.json holds up the first frame; the first group comes at it, the rest after, each once',
       kTestTimeout, async () => {
    // The first screen's sounds come slowly, as on a phone's network: the first frame does
    // not wait for them.
    const firstUrls = new Set(list.filter((entry) => entry.first).map((entry) => entry.url));
    const {page, requests} = await openCounted(browser, {
      route: async (url) => {
        if (firstUrls.has(url)) await new Promise((resolve) => setTimeout(resolve, 1500));
        return null;
      },
    });
    // media-order.txt's first group: the 27 voice lines, the first music, the device's own
    // sounds (start, press, touch, open, close, move), the first form and the ring's 5 icons.
    const first = list.filter((entry) => entry.first);
    assert.equal(first.length, 27 + 1 + 6 + 1 + 5);
    for (const [file, wanted] of [['Audio/Trans/Kaelo.wav', true], ['Audio/start.wav', true],
                                  ['Audio/Voices/main/1.wav', true],
                                  ['Audio/Trans/Kaelored.wav', false],
                                  ['Audio/BGM/HeroMarch.wav', false], ['Video/Kaelo.webm', false]]) {
      assert.equal(byFile.get(app(file))?.first, wanted, file);
    }
    // The figures and the cards are left out of the package: every one of them, by the host
    // build's index, is a file of media.json.
    const indexed = JSON.parse(readFileSync(path.join(hostResources, 'index.json'), 'utf8'));
    const later = indexed.resources.filter((r) => r.kind === 'sprite' && /^Image\/(Figure|Card)\//.test(r.path));
    assert.ok(later.length > 0);
    for (const r of later) assert.equal(byFile.get(app(r.file))?.first, false, r.path);

    // Before the first frame, only what the scene itself asked for as it started, all of it
    // of the first group (the voice lines it loads).
    const fetches = await page.evaluate(() => window.riseeyeFetches);
    const beforeFirstFrame = fetches.filter((f) => f.state === 'loading' && /^media\//.test(f.url))
                                 .map((f) => f.url);
    assert.deepEqual(beforeFirstFrame.filter((url) => !firstUrls.has(url)), []);
    const arrivedBefore = await page.evaluate((urls) => {
      const firstFrame = window.riseeyePage.firstFrameMs;
      return urls.filter((url) => {
        const timing = performance.getEntriesByName(new URL(url, location.href).href)[0];
        return timing && timing.responseEnd <= firstFrame;
      });
    }, first.map((entry) => entry.url));
    assert.deepEqual(arrivedBefore, [], 'the first frame waited for a sound');

    // Shortly after it, every sound is in hand (the later pictures come among them, the videos
    // follow).
    const sounds = list.filter((entry) => /\.mp3$/.test(entry.url));
    // Every sound the content has (423 today), by the host build's index.
    assert.equal(sounds.length, indexed.resources.filter((r) => r.kind === 'audio').length);
    await page.waitForFunction((urls) => urls.every(
        (url) => performance.getEntriesByName(new URL(url, location.href).href)[0]?.responseEnd > 0),
        sounds.map((entry) => entry.url), {timeout: 60000});
    await page.waitForFunction(() => {
      const p = window.riseeyeMedia.progress();
      return p.inHand === p.files;
    }, null, {timeout: 60000});

    // Background fetches go in the list's order: the figures' pictures before the other
    // forms' sounds, sounds before videos.
    const order = (await page.evaluate(() => window.riseeyeFetches))
                      .filter((f) => /^media\//.test(f.url)).map((f) => f.url);
    const lastSound = Math.max(...order.map((url, i) => (/\.mp3$/.test(url) ? i : -1)));
    const firstVideo = order.findIndex((url) => /\.mp4$/.test(url));
    assert.ok(lastSound < firstVideo, 'a video was fetched before every sound was');
    const lastFigure = Math.max(...order.map((url, i) => (/^media\/Image\/Figure\//.test(url) ? i : -1)));
    assert.ok(lastFigure < order.indexOf('media/Audio/Trans/Kaelored.mp3'),
              'a later form\'s sound was fetched before the figures were');

    // Asked for again, nothing is fetched twice.
    const again = [app('Audio/Trans/Kaelo.wav'), app('Audio/BGM/HeroMarch.wav'), app('Video/Kaelo.webm')];
    await page.evaluate((files) => Promise.all(files.map((f) => window.riseeyeMedia.bytes(f))), again);
    for (const entry of list) assert.equal(requests.get(entry.url), 1, entry.url);
    assert.equal(requests.get('media.json'), 1);

    // With the network gone, every sound still comes at once, whole.
    served.route = (request, pathname) => (pathname.startsWith('/media/') ? 'abort' : null);
    const sizes = await page.evaluate((files) => Promise.all(files.map(
        (f) => window.riseeyeMedia.bytes(f).then((b) => b.byteLength, (e) => e.message))),
        sounds.map((entry) => entry.file));
    assert.deepEqual(sizes, sounds.map((entry) => entry.bytes));
    await page.close();
  });

  // The page's background fetches (those it makes at low priority) never arrive: whatever a
  // press needs that the first frame did not must come ahead of them.
  test('a press before the later pictures arrive plays its sound and shows its figure',
       {...kTestTimeout, skip: !can(engine, 'touchedSound') && kCannot[engine].touchedSound},
       async () => {
    served.route = null;
    const {page} = await openPhonePage(browser, `${origin}/`, {serviceWorkers: 'block', initScripts: [() => {
      window.riseeyeHeld = [];
      const original = window.fetch;
      window.fetch = function (resource, init, ...rest) {
        if (init && init.priority === 'low') {
          window.riseeyeHeld.push(String(resource));
          return new Promise(() => {});
        }
        return original.call(this, resource, init, ...rest);
      };
    }]});
    try {
      const touch = await fingers(page);
      const button = await openTheDevice(page, touch);
      await page.evaluate(() => {
        const sounds = window.riseeyeAudio;
        const start = sounds.start;
        window.riseeyeStarted = [];
        sounds.start = (...args) => {
          window.riseeyeStarted.push(args[1]);
          return start(...args);
        };
      });
      await touch.tap(button);
      const figureOf = (s) => s.items.find((item) => item.kind === 'sprite' &&
                                                     /^\/World\/Device\/CharPos\/[^/]+$/.test(item.object));
      const snapshot = await frameWhen(page, (s) => figureOf(s)?.color[3] >= 0.999 &&
                                                    figureOf(s).mask === 'none' &&
                                                    !s.items.some((item) => item.object.endsWith('/Shine')),
                                       'the whole figure', 15000);
      const figure = figureOf(snapshot);
      assert.match(figure.sprite, /^Image\/Figure\//);
      const drawn = await matchPicture(page, snapshot, figure.object, `/media/${figure.sprite}.png`);
      assert.ok(drawn.compared >= 30, JSON.stringify(drawn));
      assert.ok(drawn.matched / drawn.compared >= 0.95, `figure: ${JSON.stringify(drawn)}`);
      const started = await page.evaluate(() => window.riseeyeStarted);
      assert.ok(started.some((file) => /\/Audio\/Trans\/Kaelo\.(wav|mp3)$/.test(file)), started.join(', '));
      // The background did stall: its first fetches, the first form's figure among them,
      // never came; the press fetched the figure again ahead of them.
      const held = await page.evaluate(() => window.riseeyeHeld);
      assert.ok(held.includes(`media/${figure.sprite}.png`), held.join(', '));
      assert.ok(held.every((url) => /^media\/Image\/Figure\//.test(url)), held.join(', '));
    } finally {
      await page.close();
    }
  });

  test('url and lead answer from media.json, for the app\'s file or the page\'s; a file the page lacks has neither', kTestTimeout,
       async () => {
    const {page} = await openCounted(browser);
    const answers = await page.evaluate((files) => files.map((f) => [
      window.riseeyeMedia.url(f), window.riseeyeMedia.lead(f)]), [
      app('Audio/touch.wav'), app('Video/Kaelo.webm'), app('Audio/Trans/Kaelo.mp3'),
      app('Audio/Skill/8Circle.wav'),
      '/app/Assets/Scenes/Main.scene.json', app('../fonts/DejaVuSans.ttf'), 42]);
    assert.deepEqual(answers, [
      ['media/Audio/touch.mp3', 1105 / 22050],  // LAME's 576 samples and the decoder's 529
      ['media/Video/Kaelo.mp4', 0],             // the MP4's edit list skips AAC's lead-in
      ['media/Audio/Trans/Kaelo.mp3', 1105 / 22050],  // the page's own file's path
      ['', 0],                                  // left out of the content on purpose
      ['', 0], ['', 0], ['', 0]]);
    const refused = await page.evaluate(
        () => window.riseeyeMedia.bytes('/app/Resources/Audio/none.wav').then(() => 'fetched', (e) => e.message));
    assert.match(refused, /not a media file of the page/);
    await page.close();
  });

  test('without media.json the toy starts, silent, after one message', kTestTimeout, async () => {
    const {page, lines} = await openCounted(browser, {
      route: (url) => (url === 'media.json' ? {status: 404} : null),
    });
    assert.equal(lines.filter((l) => /cannot read media\.json/.test(l)).length, 1, lines.join('\n'));
    assert.equal(await page.evaluate(() => window.riseeyeMedia.url('/app/Resources/Audio/touch.wav')), '');
    await page.close();
  });

  test(`${engine} decodes each MP3 with its first sample where media.json says, and plays the MP4s`,
       kTestTimeout, async () => {
    const page = await browser.newPage({serviceWorkers: 'block'});
    await page.goto(`${origin}${kBlankPath}`);
    const sounds = ['Audio/touch', 'Audio/Trans/Kaelo', 'Audio/BGM/Sunrise', 'Audio/Voices/main/1',
                    'Audio/Skill/MaridBrantSorel', 'Audio/wait/wait1'];
    // The browser decodes; the search for where the WAV lies in the MP3 runs here (in WebKit's
    // page it outlasted two minutes on a loaded machine).
    const decoded = await page.evaluate(async (names) => {
      const out = [];
      for (const name of names) {
        // At the files' own rate, so nothing is resampled.
        const context = new OfflineAudioContext(1, 1, 22050);
        const decode = async (url) => context.decodeAudioData(await (await fetch(url)).arrayBuffer());
        const mp3 = (await decode(`/media/${name}.mp3`)).getChannelData(0);
        const wav = (await decode(`/wav/${name}.wav`)).getChannelData(0);
        // The WAV's first loud stretch, and the MP3 from there to as far as it may lie.
        let start = 0;
        while (start < wav.length && Math.abs(wav[start]) <= 0.05) ++start;
        const end = Math.min(wav.length, start + 4096);
        out.push({name, mp3: mp3.length, wav: wav.length,
                  loud: Array.from(wav.subarray(start, end)),
                  heard: Array.from(mp3.subarray(start, end + 2400))});
      }
      return out;
    }, sounds);
    const measured = decoded.map(({name, mp3, wav, loud, heard}) => {
      let best = -1, bestResidue = Infinity, energy = 0;
      for (const v of loud) energy += v * v;
      for (let lag = 0; lag <= 2400; ++lag) {
        let residue = 0;
        for (let i = 0; i < loud.length; ++i) {
          const d = (heard[i + lag] || 0) - loud[i];
          residue += d * d;
        }
        if (residue < bestResidue) [best, bestResidue] = [lag, residue];
      }
      return {name, lag: best, residue: bestResidue / energy, mp3, wav};
    });
    for (const m of measured) {
      const entry = byFile.get(app(`${m.name}.wav`));
      assert.equal(m.lag, Math.round(entry.lead * 22050), m.name);
      assert.equal(m.lag, 1105, m.name);
      assert.ok(m.residue < 0.4, `${m.name} sounds unlike its WAV (${m.residue})`);
      assert.ok(m.mp3 >= m.lag + m.wav, `${m.name} decodes shorter than its WAV`);
      assert.ok(Math.abs(m.wav / 22050 - entry.length) < 1e-9, m.name);
    }

    // Each video plays muted: its length, size and pictures moving.
    const videos = [['Video/Kaelo', 3], ['Video/MaridQuill', 2], ['Video/marid', 2.5]];
    const played = await page.evaluate(async (names) => {
      const out = [];
      for (const [name] of names) {
        const video = document.createElement('video');
        video.muted = true;
        video.playsInline = true;
        video.src = `/media/${name}.mp4`;
        document.body.appendChild(video);
        const error = await video.play().then(() => '', (e) => e.message);
        await new Promise((resolve) => setTimeout(resolve, 300));
        out.push({name, error, duration: video.duration, width: video.videoWidth,
                  height: video.videoHeight, time: video.currentTime,
                  type: video.canPlayType('video/mp4; codecs="avc1.4d401e, mp4a.40.2"')});
        video.remove();
      }
      return out;
    }, videos);
    for (const [i, [name, seconds]] of videos.entries()) {
      const p = played[i];
      assert.equal(p.error, '', name);
      assert.ok(Math.abs(p.duration - seconds) < 0.01, `${name} lasts ${p.duration}`);
      assert.deepEqual([p.width, p.height], [360, 640], name);
      assert.ok(p.time > 0, `${name} did not move`);
      assert.equal(p.type, 'probably');
    }
    await page.close();
  });
});
}
