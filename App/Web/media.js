// The page's sounds and videos, and the pictures only later screens draw. None is in the
// packaged files (riseeye.data): each is served at its own URL under media/, the sounds and
// videos in a format every phone browser plays (MP3 sounds, H.264/AAC MP4 videos), and listed
// in media.json with its size and the lead-in a decoder puts before its first sample.
//
// Loading order: media.json lists the files in the order the page fetches them. Nothing of it
// holds up the first frame: the page starts once the list is in and the package and wasm are
// there. At the first frame the first group (what the first screen can play, marked "first")
// is fetched at once, then the rest a few at a time at low priority, in the list's order: the
// pictures of the figures and cards (each put into the app's file system as it arrives), the
// other sounds, the videos. A file asked for before its turn (a sound the app plays, a picture
// the renderer has to draw) is fetched at once at high priority, and never twice; the offline
// copy, when it serves the page, answers all of them from the device.
//
// A scripted page (?script=) is a record of a run, the same as the headless app's: it starts
// only once the first group and every picture are in hand (scriptedStart).
//
// The app names a clip by its path in the virtual file system (/app/Resources/Audio/x.wav,
// or the page's own /app/Resources/Audio/x.mp3) and a picture by its file
// (/app/Resources/Image/Figure/x.png); the devices ask url(file), bytes(file) and lead(file),
// and the renderer pictureOnItsWay(file).
const kBackgroundAtOnce = 4;  // fetches in flight after the first frame
const byFile = new Map();     // app path -> {file, url, bytes, lead, first, picture, inHand}
const order = [];             // the entries, in fetch order
const fetched = new Map();    // url -> {bytes: promise of an ArrayBuffer, priority, picture}
let listed = false;
const first = {done: 0, total: 0, ready: false};
let progressListener = null;
let placePicture = null;      // (file, bytes): put into the app's file system
// A page being left ends its fetches: not a failure to report. WebKit and Firefox end them
// as the navigation starts, right after beforeunload and before pagehide; and a navigation
// that beforeunload announced may still not happen (a download, one called off). So what
// fails after beforeunload is said only if the page is still here a while later.
const kStillHereMs = 20000;
let leaving = false;
let maybeLeaving = false;
addEventListener('beforeunload', () => { maybeLeaving = true; });
addEventListener('pagehide', () => { leaving = true; });
addEventListener('pageshow', () => { leaving = maybeLeaving = false; });

function say(text) { console.error('riseeye: ' + text); }

// A fetch's failure, said unless the page is being left.
function sayFetchFailure(text) {
  if (leaving) return;
  if (!maybeLeaving) {
    say(text);
    return;
  }
  setTimeout(() => {
    maybeLeaving = false;
    if (!leaving) say(text);
  }, kStillHereMs);
}

function report() {
  if (progressListener) progressListener(first.done, first.total);
}

function entryOf(file) { return typeof file === 'string' ? byFile.get(file) : undefined; }

function request(url, priority) {
  return fetch(url, {priority}).then((response) => {
    if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
    return response.arrayBuffer();
  });
}

// A picture asked for now while its background fetch is still on its way is fetched again at
// high priority (a slow background fetch may be far from done); the first to arrive counts.
function fetchOnce(url, priority = 'high') {
  const known = fetched.get(url);
  if (known && (priority === 'low' || known.priority === 'high' || !known.picture)) return known.bytes;
  const picture = order.some((entry) => entry.url === url && entry.picture);
  const now = request(url, priority);
  const bytes = known ? Promise.any([known.bytes, now]).catch(() => now) : now;
  fetched.set(url, {bytes, priority, picture});
  bytes.then((body) => {
    if (fetched.get(url)?.bytes !== bytes) return;
    for (const entry of order) {
      if (entry.url !== url) continue;
      if (entry.picture) place(entry, body);
      entry.inHand = true;
    }
  }, (error) => {
    if (fetched.get(url)?.bytes !== bytes) return;
    fetched.delete(url);
    for (const entry of order) {
      if (entry.url === url && entry.picture) {
        entry.failed = true;
        sayFetchFailure('picture not fetched: ' + error.message);
      }
    }
  });
  return bytes;
}

function place(entry, body) {
  if (!placePicture) return;
  try {
    placePicture(entry.file, new Uint8Array(body));
  } catch (error) {
    entry.failed = true;
    say('picture not kept: ' + entry.file + ': ' + error.message);
  }
}

export const media = {
  // The URL the page serves the file at; '' for a file the page does not have.
  url(file) {
    const entry = entryOf(file);
    return entry ? entry.url : '';
  },
  // A promise of the file's bytes (an ArrayBuffer), fetched once and kept; a failed fetch
  // is forgotten, so the next ask tries again.
  bytes(file) {
    const url = media.url(file);
    if (!url) return Promise.reject(new Error('not a media file of the page: ' + file));
    return fetchOnce(url);
  },
  // Seconds a decoder gives before the sound's first sample (the MP3 encoder's lead-in and
  // the decoder's delay), which a player skips so that the sound starts, and loops, where
  // it should. 0 for a file the page does not have.
  lead(file) {
    const entry = entryOf(file);
    return entry ? entry.lead : 0;
  },
  // The renderer cannot read the picture's file: true while the page is fetching it (asked
  // for now, ahead of its turn), false for a file the page does not fetch, one it has put in
  // place, or one whose fetch failed (the renderer then gives it up, saying so once).
  pictureOnItsWay(file) {
    const entry = entryOf(file);
    if (!entry || !entry.picture || entry.inHand || entry.failed) return false;
    fetchOnce(entry.url);
    return true;
  },
  // How the page puts a picture into the app's file system, given before the app starts.
  placePictures(put) { placePicture = put; },
  // Called by the page after its first frame: the first group at once, then the rest in
  // order, a few at a time, in the background. Not when the offline copy serves the page: its
  // worker has every file on the device, each comes from it in a moment when asked for (a
  // picture by the renderer as it first draws it), and a flood of fetches through it would
  // only hold up a newer build's worker taking over (chromium lets it take over only once the
  // old one has no fetch in hand).
  background() {
    if (media.backgroundStarted) return;
    media.backgroundStarted = true;
    beginFirstScreen();
    if (navigator.serviceWorker && navigator.serviceWorker.controller) return;
    whenListed.then(() => {
      const rest = order.filter((entry) => !entry.first);
      let next = 0;
      const one = () => {
        while (next < rest.length && fetched.has(rest[next].url)) ++next;
        if (next >= rest.length) return Promise.resolve();
        return fetchOnce(rest[next++].url, 'low').catch(() => {}).then(one);
      };
      for (let i = 0; i < kBackgroundAtOnce; ++i) one();
    });
  },
  backgroundStarted: false,
  // How far the loading has come, for the page's tests and people: the first group's
  // bytes, and how many of all the files are in hand.
  progress() {
    const inHand = order.filter((entry) => entry.inHand).length;
    return {listed, firstDone: first.done, firstTotal: first.total, firstReady: first.ready,
            inHand, files: order.length};
  },
};

// The first group's bytes arrived and expected, (done, total), each time they change.
export function onFirstScreenProgress(listener) {
  progressListener = listener;
  if (first.total) report();
}

// The list, then the first group; both settle (a failure is said once, and the app starts
// without what is missing: a sound it cannot fetch stays silent).
const whenListed = fetch('media.json').then((response) => {
  if (!response.ok) throw new Error('HTTP ' + response.status);
  return response.json();
}).then((list) => {
  const entries = list && Array.isArray(list.media) ? list.media : null;
  if (!entries) throw new Error('not a list of media');
  for (const e of entries) {
    if (!e || typeof e.file !== 'string' || typeof e.url !== 'string' || !e.url) continue;
    const entry = {file: e.file, url: e.url, bytes: Number(e.bytes) || 0,
                   lead: Number(e.lead) > 0 ? Number(e.lead) : 0,
                   first: e.first === true, picture: /^media\/Image\//.test(e.url),
                   inHand: false, failed: false};
    // The app names the desktop's file (x.wav); the page's own (x.mp3) is answered too.
    byFile.set(e.file, entry);
    byFile.set('/app/Resources/' + e.url.replace(/^media\//, ''), entry);
    order.push(entry);
  }
  listed = true;
}).catch((error) => {
  say('cannot read media.json (' + error.message + '): the toy plays without sound and video');
});

// Every file of the list, {file, url}, in the order the page fetches them (none when the list
// could not be read).
export const mediaInOrder = whenListed.then(() => order.map((entry) => ({file: entry.file, url: entry.url})));

// Settles once the first screen's files are in hand (or given up on), with the group's
// {file, url} (a file given up on is fetched again by whoever asks for it). Its fetches
// begin at the first frame (or, for a scripted page, before the app starts).
let beginFirstScreen;
const firstBegun = new Promise((resolve) => { beginFirstScreen = resolve; });
export const firstScreen = Promise.all([whenListed, firstBegun]).then(() => {
  const group = order.filter((entry) => entry.first);
  for (const entry of group) first.total += entry.bytes;
  report();
  let failed = 0;
  return Promise.all(group.map((entry) => fetchOnce(entry.url).then(() => {
    first.done += entry.bytes;
    report();
  }, () => { ++failed; }))).then(() => {
    if (failed) sayFetchFailure(failed + ' of the first screen\'s sounds could not be fetched; they will be tried again when played');
    first.ready = true;
    return group.map((entry) => ({file: entry.file, url: entry.url}));
  });
});

// The list is in: the app may start (a sound it asks for is found by its file).
export const listedReady = whenListed;

// For a scripted page: settles once the first group and every picture are in hand.
export function scriptedStart() {
  beginFirstScreen();
  return Promise.all([firstScreen, whenListed.then(() => Promise.all(
      order.filter((entry) => entry.picture).map((entry) => fetchOnce(entry.url).catch(() => {}))))]);
}
