// What `riseeye render` writes plays in Debian's chromium: a clip rendered here from a short
// script plays in a video element (its length, its size, pictures that move, its sound track),
// and the build's moving picture for the README (demo-clip.webp) shows in an image.
// RISEEYE_HOST_APP names the host build's app (default build/dev).
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {enginesToTest, kBlankPath, launch, serve} from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const hostApp = process.env.RISEEYE_HOST_APP || path.join(repo, 'build/dev/App/riseeye');
const buildClipPreview = path.resolve(path.dirname(hostApp), '../demo-clip.webp');

const kTimeout = {timeout: 180000};
const kFrames = 61;  // the script's 60 and the one in which it ends
const kFps = 30;

let scratch, server, origin, browser;
// The check is chromium's (RISEEYE_WEB_ENGINES may leave it out); the other engines play the
// page's own MP4s in media.test.mjs.
const skip = enginesToTest().includes('chromium') ? false : 'chromium is not among RISEEYE_WEB_ENGINES';

before(async () => {
  if (skip) return;
  scratch = mkdtempSync(path.join(os.tmpdir(), 'riseeye-render-'));
  writeFileSync(path.join(scratch, 'clip.txt'),
                'click /Canvas/OpenDevice\nwait 1\npress /World/Device/Img/Button\nrelease\nwait 0.9\n');
  // The debug builds' app keeps Mesa's allocations to its end, which its leak check would count.
  execFileSync(hostApp, ['render', path.join(scratch, 'clip.txt'), path.join(scratch, 'clip.mp4'),
                         '--screen', '360x640', '--fps', String(kFps), '--data-dir',
                         path.join(scratch, 'data')],
               {env: {...process.env, ASAN_OPTIONS: 'detect_leaks=0'}, stdio: 'pipe'});
  ({server, origin} = await serve({'/build/': path.dirname(buildClipPreview), '/': scratch}));
  browser = await launch();
}, kTimeout);

after(async () => {
  await browser?.close();
  server?.close();
  if (scratch) rmSync(scratch, {recursive: true, force: true});
});

test('a rendered clip plays in chromium\'s video element with its length, size and sound', {...kTimeout, skip}, async () => {
  const page = await browser.newPage();
  await page.goto(origin + kBlankPath);
  const played = await page.evaluate(async (src) => {
    const video = document.createElement('video');
    video.muted = true;  // no gesture here; the sound track is counted below, not heard
    video.src = src;
    document.body.append(video);
    const failed = new Promise((resolve) => video.addEventListener('error', () => resolve(
        {error: video.error ? `${video.error.code} ${video.error.message}` : 'error'})));
    const loaded = new Promise((resolve) => video.addEventListener('loadedmetadata', resolve));
    const first = await Promise.race([loaded.then(() => null), failed]);
    if (first) return first;
    const metadata = {duration: video.duration, width: video.videoWidth, height: video.videoHeight};
    await video.play();
    // Two pictures at least a third of a second apart differ: the device's lens moves.
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    const grab = () => {
      context.drawImage(video, 0, 0);
      return context.getImageData(0, 0, canvas.width, canvas.height).data;
    };
    const until = (t) => new Promise((resolve) => {
      const check = () => (video.currentTime >= t || video.ended ? resolve() : setTimeout(check, 20));
      check();
    });
    await until(1.0);
    const a = grab();
    await until(1.6);
    const b = grab();
    let differing = 0, lit = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 30) ++differing;
      if (a[i] + a[i + 1] + a[i + 2] > 60) ++lit;
    }
    await new Promise((resolve) => (video.ended ? resolve() : video.addEventListener('ended', resolve)));
    return {...metadata, differing, lit, pixels: a.length / 4, audioBytes: video.webkitAudioDecodedByteCount,
            frames: video.getVideoPlaybackQuality().totalVideoFrames};
  }, `${origin}/clip.mp4`);
  assert.equal(played.error, undefined, `the video element refused the file: ${played.error}`);
  assert.equal(played.width, 360);
  assert.equal(played.height, 640);
  assert.ok(Math.abs(played.duration - kFrames / kFps) < 1.5 / kFps, `duration ${played.duration}`);
  assert.ok(played.lit > played.pixels / 2, 'the picture is drawn, not black');
  assert.ok(played.differing > 100, 'the pictures move');
  assert.ok(played.audioBytes > 0, 'its sound track was decoded');
  assert.ok(played.frames > kFrames / 2, `${played.frames} pictures presented`);
  await page.close();
});

test('the build\'s moving picture for the README shows as an animated image', {...kTimeout, skip}, async (t) => {
  if (!existsSync(buildClipPreview)) return t.skip(`no ${buildClipPreview}: build the demo_clip target`);
  const page = await browser.newPage();
  await page.goto(origin + kBlankPath);
  const shown = await page.evaluate(async (src) => {
    const image = new Image();
    image.src = src;
    try {
      await image.decode();
    } catch (error) {
      return {error: String(error)};
    }
    return {width: image.naturalWidth, height: image.naturalHeight};
  }, `${origin}/build/demo-clip.webp`);
  assert.equal(shown.error, undefined, shown.error);
  assert.equal(shown.width, 270);
  assert.equal(shown.height, 480);
  await page.close();
});
