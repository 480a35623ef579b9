// The page's sounds and videos. They are not in the packaged files (riseeye.data): each is
// served at its own URL under media/, in a format every phone browser plays (MP3 sounds,
// H.264/AAC MP4 videos), and listed in media.json with its size and the lead-in a decoder
// puts before its first sample.
//
// Loading order: media.json lists the files in the order the page fetches them. Those marked
// "first" (what the first screen can play) are fetched with the package, and the app starts
// only once they are in hand (firstScreen); the rest are fetched one after another after the
// first frame, sounds before videos, so that a press never waits on the network (unless the
// offline copy serves the page: it has them all). A file asked for before its turn is
// fetched at once, and never twice.
//
// The app names a clip by its path in the virtual file system (/app/Resources/Audio/x.wav,
// or the page's own /app/Resources/Audio/x.mp3); the devices ask url(file), bytes(file) and
// lead(file) for it.
const kBackgroundAtOnce = 4;  // fetches in flight after the first frame
const byFile = new Map();     // app path -> {file, url, bytes, lead, first, inHand}
const order = [];             // the entries, in fetch order
const fetched = new Map();    // url -> promise of an ArrayBuffer
let listed = false;
const first = {done: 0, total: 0, ready: false};
let progressListener = null;

function say(text) { console.error('riseeye: ' + text); }

function report() {
  if (progressListener) progressListener(first.done, first.total);
}

function entryOf(file) { return typeof file === 'string' ? byFile.get(file) : undefined; }

function fetchOnce(url) {
  if (!fetched.has(url)) {
    const bytes = fetch(url).then((response) => {
      if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
      return response.arrayBuffer();
    });
    fetched.set(url, bytes);
    bytes.then(() => {
      for (const entry of order) if (entry.url === url) entry.inHand = true;
    }, () => fetched.delete(url));
  }
  return fetched.get(url);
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
  // Called by the page after its first frame: the rest, in order, in the background. Not
  // when the offline copy serves the page: its worker has every file of the build on the
  // device already, and a flood of fetches through it would only hold up a newer build's
  // worker taking over.
  background() {
    if (media.backgroundStarted) return;
    if (navigator.serviceWorker && navigator.serviceWorker.controller) return;
    media.backgroundStarted = true;
    let next = 0;
    const one = () => {
      while (next < order.length && fetched.has(order[next].url)) ++next;
      if (next >= order.length) return Promise.resolve();
      return fetchOnce(order[next++].url).catch(() => {}).then(one);
    };
    whenListed.then(() => {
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
                   first: e.first === true, inHand: false};
    // The app names the desktop's file (x.wav); the page's own (x.mp3) is answered too.
    byFile.set(e.file, entry);
    byFile.set('/app/Resources/' + e.url.replace(/^media\//, ''), entry);
    order.push(entry);
  }
  listed = true;
}).catch((error) => {
  say('cannot read media.json (' + error.message + '): the toy plays without sound and video');
});

// Settles once the first screen's files are in hand (or given up on), with the group's
// {file, url} (a file given up on is fetched again by whoever asks for it).
export const firstScreen = whenListed.then(() => {
  const group = order.filter((entry) => entry.first);
  for (const entry of group) first.total += entry.bytes;
  report();
  let failed = 0;
  return Promise.all(group.map((entry) => fetchOnce(entry.url).then(() => {
    first.done += entry.bytes;
    report();
  }, () => { ++failed; }))).then(() => {
    if (failed) say(failed + ' of the first screen\'s sounds could not be fetched; they will be tried again when played');
    first.ready = true;
    return group.map((entry) => ({file: entry.file, url: entry.url}));
  });
});
