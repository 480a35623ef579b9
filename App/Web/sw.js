// The page's service worker: the toy plays with no network once it has been opened.
//
// What it keeps is keyed by each file's content: one cache holds every kept file under its
// SHA-256 (the build's list of files with the hash of each is written below by the build),
// and a build is kept whole once every hash of its list is there, which a record of the build
// says. Every file of the build is answered from there first, then the network.
//
// Filling it never slows the page: it begins only once the page has drawn its first frame
// (the page registers the worker then), and it fetches a few files at a time, at low priority,
// only while a page says it is idle (no video playing, no touch just made) and pauses while
// none does. An update fetches only the files whose hash is new: an unchanged file is already
// there under its hash, so nothing of the old build is read or hashed again. Each fetched file
// is checked against its hash before it is kept, so a server in the middle of an update, or a
// stale copy from the browser's HTTP cache, can never put another build's file under this
// build's hash; one bad file and the new build is not kept (the page says so once), and the
// old one goes on serving. What was fetched and checked stays for the next try.
//
// The new build takes over at the next visit (the next time a page is opened): the old worker
// answers that page and every file it asks for by the new build's list, and once the page has
// started it makes the new worker active, which forgets the old builds and every file no kept
// build lists. A page of the old build still open elsewhere is told which build the new
// worker serves once it has taken the page over, and reloads itself (offline.js), so no page
// goes on with the wasm of one build and the media of another.
//
// Media elements ask for byte ranges; those are answered from the cache with 206 and the
// slice asked for.
'use strict';

// Written by the build (App/Web/offline-list.py): {version, files: [{path, sha256}]}, the
// paths relative to the site's folder.
const kBuild = {"version": "", "files": []};

const kPrefix = 'riseeye ' + self.registration.scope + ' ';
const kFiles = kPrefix + 'files';    // every kept file, under its hash
const kBuilds = kPrefix + 'builds';  // a record of each build kept whole: its list
const kScope = new URL(self.registration.scope);
const kHashes = new Map(kBuild.files.map((f) => [f.path, f.sha256]));
// Downloads at once while filling, each only while a page is idle.
const kParallel = 2;
// How long a page's word that it is idle holds.
const kIdleMs = 1500;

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

// Where a file's content is kept: its hash, with its name's extension for its type's sake.
function keyOf(path, hash) {
  const dot = path.lastIndexOf('.');
  const extension = dot > path.lastIndexOf('/') ? path.slice(dot) : '';
  return new URL(`__riseeye-files/${hash}${extension}`, kScope).href;
}

function recordOf(version) {
  return new URL(`__riseeye-builds/${encodeURIComponent(version)}`, kScope).href;
}

// The list of a build kept whole ({path: hash}), or null.
const lists = new Map([[kBuild.version, kHashes]]);
async function listOf(version) {
  if (lists.has(version)) return lists.get(version);
  const record = await (await caches.open(kBuilds)).match(recordOf(version));
  if (!record) return null;
  const list = new Map(Object.entries(await record.json()));
  lists.set(version, list);
  return list;
}

// A page said it is idle (no video playing, no touch just now): the fill goes on until then.
let idleUntil = 0;
let idleWaiters = [];
function idle() {
  if (Date.now() < idleUntil) return Promise.resolve();
  return new Promise((resolve) => idleWaiters.push(resolve));
}

// The file fetched and checked: the browser's HTTP cache may answer first; a copy that is not
// this build's is fetched again from the server itself.
async function fetchChecked(path, hash) {
  const url = urlOf(path);
  let why = '';
  for (const cache of ['default', 'reload']) {
    let response;
    try {
      response = await fetch(url, {cache, priority: 'low'});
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

// Puts every file of the build that is not kept yet among the files, each checked; with
// `whenIdle`, only while a page says it is idle.
async function fill({whenIdle}) {
  const files = await caches.open(kFiles);
  const queue = kBuild.files.slice();
  const worker = async () => {
    for (let file = queue.shift(); file; file = queue.shift()) {
      const key = keyOf(file.path, file.sha256);
      if (await files.match(key)) continue;
      if (whenIdle) await idle();
      await files.put(key, await fetchChecked(file.path, file.sha256));
    }
  };
  await Promise.all(Array.from({length: kParallel}, worker));
}

async function install() {
  if (!kBuild.version || kBuild.files.length === 0) throw new Error('the build wrote no list of files');
  try {
    await fill({whenIdle: true});
  } catch (error) {
    // Said by the pages (one line each), not here as well.
    await tellPages({failed: `the new version of the toy was not kept for offline play: ${error.message}`});
    throw error;
  }
  const list = Object.fromEntries(kBuild.files.map((f) => [f.path, f.sha256]));
  await (await caches.open(kBuilds)).put(recordOf(kBuild.version), new Response(JSON.stringify(list),
      {headers: {'Content-Type': 'application/json'}}));
}

self.addEventListener('install', (event) => event.waitUntil(install()));

// This build's record and files stay; every other build, and every file no longer listed, go
// (and the caches of the worker before files were kept by their hash).
async function forgetOthers() {
  for (const name of await caches.keys()) {
    if (name.startsWith(kPrefix) && name !== kFiles && name !== kBuilds) await caches.delete(name);
  }
  const builds = await caches.open(kBuilds);
  for (const request of await builds.keys()) {
    if (request.url !== recordOf(kBuild.version)) await builds.delete(request);
  }
  const kept = new Set(kBuild.files.map((f) => keyOf(f.path, f.sha256)));
  const files = await caches.open(kFiles);
  for (const request of await files.keys()) {
    if (!kept.has(request.url)) await files.delete(request);
  }
}

self.addEventListener('activate', (event) => event.waitUntil((async () => {
  await forgetOthers();
  // The first visit's page too: what it fetches later comes from this build's cache.
  await self.clients.claim();
  // A page of another build, still open, loads itself again (offline.js).
  await tellPages({serving: kBuild.version}, {uncontrolled: false});
})()));

// The pages this worker answers by a newer build's list (by client id): those it handed
// over at their navigation. Every other page gets this worker's own build.
const handedOver = new Map();

// Another worker (or a page of an older build) asks which build this worker serves; a page
// asks it, installed and waiting, to take over, which it does for a page of its own build.
self.addEventListener('message', (event) => {
  const data = event.data;
  if (data === 'riseeye-version' && event.ports[0]) event.ports[0].postMessage(kBuild.version);
  if (data && data.riseeyeTakeOver && data.riseeyeTakeOver === kBuild.version) self.skipWaiting();
  if (data && data.riseeyeIdle) {
    idleUntil = Date.now() + kIdleMs;
    for (const wake of idleWaiters.splice(0)) wake();
  }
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
// asks for, is answered by its list (its version; this worker's own when it has none kept). The
// new build's page asks its worker to take over once it has started (offline.js): until then
// this worker serves it, since a page whose worker changes while it loads would fetch the
// rest of its files past any worker.
async function handOver(waiting, clientId) {
  const version = waiting ? await versionOf(waiting) : '';
  if (!version || !clientId || !(await listOf(version))) return kBuild.version;
  handedOver.set(clientId, version);
  return version;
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

// The browser may drop entries of the cache on its own (short of space, a damaged profile). A
// page opened while its build lacks any of its files would fetch those from the network, which
// may serve another build by then: such a page, and everything it asks for, comes from the
// network instead, and the missing files are fetched again meanwhile.
const fromNetwork = new Set();  // client ids
async function lacksFiles(version) {
  const list = await listOf(version);
  if (!list) return false;
  const have = new Set((await (await caches.open(kFiles)).keys()).map((r) => r.url));
  return [...list].some(([path, hash]) => !have.has(keyOf(path, hash)));
}
// Only the files the browser dropped, and only pages of the active build tell it when they
// are idle: it does not wait for that.
function mend() {
  return fill({whenIdle: false}).catch((error) => {
    tellPages({failed: `the offline copy could not be mended: ${error.message}`});
  });
}
// Past the browser's HTTP cache too, which may still hold files of the build before (a
// navigation's own request cannot be sent with options: its address is), and kept by the
// browser only as the kept files are, never reused by a later page without asking.
async function fromServer(request) {
  const response = request.mode === 'navigate' ? await fetch(request.url, {cache: 'no-cache'})
                                               : await fetch(request, {cache: 'no-cache'});
  const headers = new Headers(response.headers);
  headers.set('Cache-Control', 'no-cache');
  return new Response(response.body, {status: response.status, statusText: response.statusText,
                                      headers});
}

async function answer(event, path) {
  const request = event.request;
  // (A navigation's clientId is the page it leaves.)
  if (request.mode !== 'navigate' && fromNetwork.has(event.clientId)) return fromServer(request);
  const version = request.mode === 'navigate'
                      ? await handOver(self.registration.waiting, event.resultingClientId)
                      : handedOver.get(event.clientId) || kBuild.version;
  if (request.mode === 'navigate' && await lacksFiles(version)) {
    if (event.resultingClientId) fromNetwork.add(event.resultingClientId);
    if (version === kBuild.version) event.waitUntil(mend());
    return fromServer(request);
  }
  // Found by its path in the build's list: a page's address may carry options
  // (index.html?script=...), and a browser may encode a name otherwise than the list.
  const list = await listOf(version);
  const hash = list && list.get(path);
  const cached = hash && await (await caches.open(kFiles)).match(keyOf(path, hash));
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
