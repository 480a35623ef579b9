// A static host as a phone meets one: every file that compresses is kept precompressed
// (brotli 11 and gzip -9, made once at start) and sent in the best encoding the browser
// accepts; MP3, MP4 and PNG go as they are. Responses carry an ETag and a short max-age, so a
// reload revalidates the page itself and takes the rest from the browser's cache, and a
// single byte range is answered with 206 for media elements.
//   const host = await startHost(folder, {extra: {'/blank.html': html}});
//   host.origin, host.close()
import {createHash} from 'node:crypto';
import {readdirSync, readFileSync, statSync} from 'node:fs';
import {createServer} from 'node:http';
import path from 'node:path';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.json': 'application/json', '.txt': 'text/plain; charset=utf-8',
  '.webmanifest': 'application/manifest+json', '.data': 'application/octet-stream',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.mp3': 'audio/mpeg', '.mp4': 'video/mp4',
  '.ttf': 'font/ttf',
};
const kCompressedAlready = /\.(mp3|mp4|png)$/;

function filesOf(folder, prefix = '') {
  return readdirSync(folder).flatMap((name) => {
    const full = path.join(folder, name);
    return statSync(full).isDirectory() ? filesOf(full, `${prefix}${name}/`) : [`${prefix}${name}`];
  });
}

function entryOf(name, bytes) {
  const entry = {type: kTypes[path.extname(name)] || 'application/octet-stream', identity: bytes,
                 etag: `"${createHash('sha256').update(bytes).digest('hex').slice(0, 20)}"`};
  if (!kCompressedAlready.test(name)) {
    entry.br = brotliCompressSync(bytes, {params: {[constants.BROTLI_PARAM_QUALITY]: 11,
                                                   [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length}});
    entry.gzip = gzipSync(bytes, {level: 9});
  }
  return entry;
}

function encodingFor(entry, accepted) {
  const taken = new Set();
  for (const part of accepted.split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => /^\s*q=([0-9.]+)\s*$/.exec(p)).find(Boolean);
    if (!q || Number(q[1]) > 0) taken.add(name.trim());
  }
  if (entry.br && taken.has('br')) return 'br';
  if (entry.gzip && taken.has('gzip')) return 'gzip';
  return 'identity';
}

// `extra`: paths answered with the given text (a page of the figure's own), as the folder's
// files are. `onRequest(pathname)` sees every request (the figures count what a load asked for).
export async function startHost(folder, {extra = {}, onRequest = () => {}} = {}) {
  const files = new Map();
  for (const name of filesOf(folder)) files.set('/' + name, entryOf(name, readFileSync(path.join(folder, name))));
  for (const [name, text] of Object.entries(extra)) files.set(name, entryOf(name, Buffer.from(text)));
  const server = createServer((request, response) => {
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (pathname.endsWith('/')) pathname += 'index.html';
    onRequest(pathname);
    const entry = files.get(pathname);
    if (!entry || (request.method !== 'GET' && request.method !== 'HEAD')) {
      response.writeHead(404).end();
      return;
    }
    const headers = {'Content-Type': entry.type, 'ETag': entry.etag, 'Vary': 'Accept-Encoding',
                     'Cache-Control': 'max-age=600', 'Accept-Ranges': 'bytes'};
    if (request.headers['if-none-match'] === entry.etag) {
      response.writeHead(304, headers).end();
      return;
    }
    const range = /^bytes=(\d*)-(\d*)$/.exec(request.headers.range || '');
    if (range && !entry.br) {
      const size = entry.identity.length;
      let start = range[1] === '' ? size - Number(range[2]) : Number(range[1]);
      let end = range[1] !== '' && range[2] !== '' ? Math.min(Number(range[2]), size - 1) : size - 1;
      start = Math.max(0, start);
      if (start > end) {
        response.writeHead(416, {'Content-Range': `bytes */${size}`}).end();
        return;
      }
      response.writeHead(206, {...headers, 'Content-Range': `bytes ${start}-${end}/${size}`,
                               'Content-Length': end - start + 1});
      response.end(request.method === 'HEAD' ? undefined : entry.identity.subarray(start, end + 1));
      return;
    }
    const encoding = encodingFor(entry, request.headers['accept-encoding'] || '');
    const body = entry[encoding === 'identity' ? 'identity' : encoding];
    if (encoding !== 'identity') headers['Content-Encoding'] = encoding;
    response.writeHead(200, {...headers, 'Content-Length': body.length});
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    files,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}
