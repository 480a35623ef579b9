// The page's service worker: the toy plays with no network once it has been opened.
//
// Each build of the site is kept whole in a cache of its own, named by the build's version
// (a hash over every file of the folder, written below by the build with the list of files
// and the hash of each). Every file is answered from that cache first, then the network.
//
// A new build is installed whole before it takes over: each of its files is fetched (or,
// when its content did not change, copied from the build before) and checked against its
// hash, so a server in the middle of an update, or a stale copy from the browser's HTTP
// cache, can never put the files of two builds in one cache; one bad file and the new build
// is not kept (the page says so once), and the old one goes on serving. The new build takes
// over at the next visit (the next time a page is opened): the old worker answers that page
// and every file it asks for from the new build's cache, and once the page has started it
// makes the new worker active, which deletes the old caches. A page of the old build still
// open elsewhere is told which build the new worker serves once it has taken the page over,
// and reloads itself (offline.js), so no page goes on with the wasm of one build and the media of
// another.
//
// Media elements ask for byte ranges; those are answered from the cache with 206 and the
// slice asked for.
'use strict';

// Written by the build (App/Web/offline-list.py): {version, files: [{path, sha256}]}, the
// paths relative to the site's folder.
const kBuild = {"version": "", "files": []};

const kPrefix = 'riseeye ' + self.registration.scope + ' ';
const kCache = kPrefix + kBuild.version;
const kScope = new URL(self.registration.scope);
const kHashes = new Map(kBuild.files.map((f) => [f.path, f.sha256]));
// Downloads at once while installing: a phone's connection is not served faster by more.
const kParallel = 4;

// The site's path of a URL (the page itself for the folder's own address), or null outside
// the site or for an address that does not decode.
function sitePath(url) {
  const u = new URL(url);
  if (u.origin !== kScope.origin || !u.pathname.startsWith(kScope.pathname)) return null;
  let relative;
  try {
    relative = decodeURIComponent(u.pathname.slice(kScope.pathname.length));
  } catch {
    return null;
  }
  return relative === '' ? 'index.html' : relative;
}

// The URL of a path of the site, each part of it encoded (a name may hold '#' or '?').
function urlOf(path) {
  return new URL(path.split('/').map(encodeURIComponent).join('/'), kScope).href;
}

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Tells the pages of the site (every one, or only those this worker answers), so that one
// of them says it on its console, or each follows it.
async function tellPages(message, {uncontrolled = true} = {}) {
  const pages = await self.clients.matchAll({includeUncontrolled: uncontrolled, type: 'window'});
  for (const page of pages) page.postMessage({riseeyeOffline: message});
}

// The file's content from an older build's cache, when it is the same content.
async function unchangedCopy(path, hash, oldCaches) {
  for (const cache of oldCaches) {
    const response = await cache.match(urlOf(path));
    if (!response) continue;
    const body = await response.clone().arrayBuffer();
    if (await sha256(body) === hash) return response;
  }
  return null;
}

// The file fetched and checked: the browser's HTTP cache may answer first; a copy that is not
// this build's is fetched again from the server itself.
async function fetchChecked(path, hash) {
  const url = urlOf(path);
  let why = '';
  for (const cache of ['default', 'reload']) {
    let response;
    try {
      response = await fetch(url, {cache});
    } catch (error) {
      throw new Error(`${path}: ${error.message}`);
    }
    if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
    const body = await response.arrayBuffer();
    if (await sha256(body) === hash) {
      // The body as it is kept: no longer compressed, whatever the server sent. And never
      // reused by the browser without asking this worker: a page's scripts may otherwise be
      // taken from the browser's memory of the page before, of another build.
      const headers = new Headers(response.headers);
      headers.delete('Content-Encoding');
      headers.set('Content-Length', String(body.byteLength));
      headers.set('Cache-Control', 'no-cache');
      return new Response(body, {status: 200, statusText: 'OK', headers});
    }
    why = `${path} is not the file of this build`;
  }
  throw new Error(why);
}

async function install() {
  if (!kBuild.version || kBuild.files.length === 0) throw new Error('the build wrote no list of files');
  const names = (await caches.keys()).filter((name) => name.startsWith(kPrefix) && name !== kCache);
  const oldCaches = await Promise.all(names.map((name) => caches.open(name)));
  // A cache left half-filled by an install that stopped is filled up, not started over.
  const cache = await caches.open(kCache);
  const queue = kBuild.files.slice();
  const worker = async () => {
    for (let file = queue.shift(); file; file = queue.shift()) {
      const url = urlOf(file.path);
      if (await cache.match(url)) continue;
      const response = await unchangedCopy(file.path, file.sha256, oldCaches) ||
                       await fetchChecked(file.path, file.sha256);
      await cache.put(url, response);
    }
  };
  try {
    await Promise.all(Array.from({length: kParallel}, worker));
  } catch (error) {
    await caches.delete(kCache);
    // Said by the pages (one line each), not here as well.
    await tellPages({failed: `the new version of the toy was not kept for offline play: ${error.message}`});
    throw error;
  }
}

self.addEventListener('install', (event) => event.waitUntil(install()));

self.addEventListener('activate', (event) => event.waitUntil((async () => {
  for (const name of await caches.keys()) {
    if (name.startsWith(kPrefix) && name !== kCache) await caches.delete(name);
  }
  // The first visit's page too: what it fetches later comes from this build's cache.
  await self.clients.claim();
  // A page of another build, still open, loads itself again (offline.js).
  await tellPages({serving: kBuild.version}, {uncontrolled: false});
})()));

// The pages this worker answers from a newer build's cache (by client id): those it handed
// over at their navigation. Every other page gets this worker's own build.
const handedOver = new Map();

// Another worker (or a page of an older build) asks which build this worker serves; a page
// asks it, installed and waiting, to take over, which it does for a page of its own build.
self.addEventListener('message', (event) => {
  const data = event.data;
  if (data === 'riseeye-version' && event.ports[0]) event.ports[0].postMessage(kBuild.version);
  if (data && data.riseeyeTakeOver && data.riseeyeTakeOver === kBuild.version) self.skipWaiting();
});

// The version a worker serves, or '' if it does not say within a moment.
function versionOf(worker) {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = (event) => resolve(typeof event.data === 'string' ? event.data : '');
    setTimeout(() => resolve(''), 2000);
    worker.postMessage('riseeye-version', [channel.port2]);
  });
}

// A new build installed whole and waiting: the page this navigation opens, and every file it
// asks for, is answered from its cache (its name; this worker's own when there is none). The
// new build's page asks its worker to take over once it has started (offline.js): until then
// this worker serves it, since a page whose worker changes while it loads would fetch the
// rest of its files past any worker.
async function handOver(waiting, clientId) {
  const version = waiting ? await versionOf(waiting) : '';
  if (!version || !clientId || !(await caches.has(kPrefix + version))) return kCache;
  handedOver.set(clientId, kPrefix + version);
  return kPrefix + version;
}

// A range of the cached body as a media element asks for it ("bytes=start-end", one range).
async function rangeOf(response, header) {
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  const body = await response.blob();
  const size = body.size;
  let start, end;
  if (m && m[1] !== '') {
    start = Number(m[1]);
    end = m[2] !== '' ? Math.min(Number(m[2]), size - 1) : size - 1;
  } else if (m && m[2] !== '') {
    start = Math.max(0, size - Number(m[2]));
    end = size - 1;
  }
  if (start === undefined || start > end || start >= size) {
    return new Response(null, {status: 416, headers: {'Content-Range': `bytes */${size}`}});
  }
  const headers = new Headers(response.headers);
  headers.set('Content-Range', `bytes ${start}-${end}/${size}`);
  headers.set('Content-Length', String(end - start + 1));
  headers.set('Accept-Ranges', 'bytes');
  return new Response(body.slice(start, end + 1), {status: 206, statusText: 'Partial Content', headers});
}

async function answer(event, path) {
  const request = event.request;
  const name = request.mode === 'navigate'
                   ? await handOver(self.registration.waiting, event.resultingClientId)
                   : handedOver.get(event.clientId) || kCache;
  const cache = await caches.open(name);
  // Found by its path: a page's address may carry options (index.html?script=...), and a
  // browser may encode a name otherwise than the build's list.
  const cached = await cache.match(urlOf(path));
  if (!cached) return fetch(request);
  const range = request.headers.get('Range');
  return range ? rangeOf(cached, range) : cached;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const path = sitePath(request.url);
  // Only the build's own files: anything else (a script a test serves, another site) goes
  // to the network as if there were no worker.
  if (path === null || !kHashes.has(path)) return;
  event.respondWith(answer(event, path));
});
