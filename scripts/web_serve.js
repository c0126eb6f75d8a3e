#!/usr/bin/env node
// orbiflux-serve: serves the web page's folder on 127.0.0.1 and prints its address.
//
//   node scripts/web_serve.js DIR [--port N]     (N = 0 picks a free port; default 8080)
//
// Only regular files inside DIR are served, judged by where a name really leads (links
// resolved), never by how the request spells it; a name that tries to leave the folder
// is refused before the file system is asked. A build folder (one holding CMakeCache.txt)
// is refused outright: its page lives in its site/ folder.
//
// A file is sent as its precompressed copy beside it (NAME.br, NAME.gz, which make web
// writes) where the browser takes that encoding, with Vary: Accept-Encoding. Every answer
// has a strong ETag (a hash of the bytes sent) and Last-Modified, so a browser's copy is
// confirmed with a 304; a Range of bytes gets a 206 of the file itself.
//
// Before it prints the address, the server asks that address for a random token that
// only it knows, so the address printed is certainly answered by this server and not by
// another one listening there too. A port in use ends it with one line and status 1.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');

const HOST = '127.0.0.1';
const TOKEN_PATH = '/.orbiflux-serve-token';
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
  '.svg': 'image/svg+xml',
};
// The encodings a file may have a copy in, the best first.
const ENCODINGS = [['br', '.br'], ['gzip', '.gz']];
const REASONS = {
  400: 'bad request: name a file in the folder, without dot segments, encoded separators or NUL',
  403: 'forbidden: not a regular file inside the folder',
  404: 'not found',
  405: 'method not allowed: only GET and HEAD',
  416: 'range not satisfiable',
  500: 'the file could not be read',
};
// Open without waiting for a writer (a FIFO) and without following a link that appeared
// after the name was resolved.
const OPEN_FLAGS = fs.constants.O_RDONLY | (fs.constants.O_NONBLOCK ?? 0) | (fs.constants.O_NOFOLLOW ?? 0);

function fail(message) {
  process.stderr.write(`orbiflux-serve: ${message}\n`);
  process.exit(1);
}

function parse(argv) {
  const usage = 'usage: node scripts/web_serve.js DIR [--port N]';
  let dir = null;
  let port = 8080;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--help' || arg === '-h') {
      process.stdout.write(`${usage}\nServes the web page's folder DIR on ${HOST}; --port 0 picks a free port.\n`);
      process.exit(0);
    } else if (arg === '--port') {
      const text = argv[++i];
      if (text === undefined || !/^\d+$/.test(text) || Number(text) > 65535) {
        fail(`--port takes a port number from 0 to 65535, not '${text ?? ''}' (${usage})`);
      }
      port = Number(text);
    } else if (dir === null && !arg.startsWith('-')) {
      dir = arg;
    } else {
      fail(`unexpected argument '${arg}' (${usage})`);
    }
  }
  if (dir === null) fail(`name the folder to serve (${usage})`);
  return { dir: path.resolve(dir), port };
}

// The names a request target asks for, inside the folder, or the status that refuses it.
// Only the origin form ("/a/b?q") is taken; each segment is decoded on its own, so an
// encoded "/" or "\" cannot join or split names, and "." and ".." are refused however
// they are spelt. A trailing "/" asks for that folder's index.html. Names starting with
// "." (editor and tool files) are not part of a page.
function requestedNames(target) {
  if (!target.startsWith('/')) return { status: 400 };
  const raw = target.split('?', 1)[0].slice(1).split('/');
  const names = [];
  for (let i = 0; i < raw.length; i++) {
    let name;
    try {
      name = decodeURIComponent(raw[i]);
    } catch {
      return { status: 400 };
    }
    if (name === '') {
      if (i !== raw.length - 1) return { status: 400 };
      name = 'index.html';
    }
    if (name === '.' || name === '..' || /[/\\\0]/.test(name)) return { status: 400 };
    if (name.startsWith('.')) return { status: 404 };
    names.push(name);
  }
  return { names };
}

function statusOf(err) {
  if (err.code === 'ENOENT' || err.code === 'ENOTDIR') return 404;
  if (err.code === 'EACCES' || err.code === 'EPERM' || err.code === 'ELOOP') return 403;
  return 500;
}

const inside = (root, file) => file.startsWith(root + path.sep);

// Where an open descriptor really is, where the system can tell (Linux): a name swapped
// for a link between resolving and opening it is caught here.
async function openedPath(fd) {
  try {
    return await fs.promises.readlink(`/proc/self/fd/${fd}`);
  } catch {
    return null;
  }
}

// Reads the regular file the names lead to inside root (a real path), or throws an
// error with the status that refuses it.
async function readInside(root, names) {
  const refuse = (status) => Object.assign(new Error(REASONS[status]), { status });
  let real;
  try {
    real = await fs.promises.realpath(path.join(root, ...names));
  } catch (err) {
    throw refuse(statusOf(err));
  }
  if (!inside(root, real)) throw refuse(403);
  let handle;
  try {
    handle = await fs.promises.open(real, OPEN_FLAGS);
  } catch (err) {
    throw refuse(statusOf(err));
  }
  try {
    const opened = await openedPath(handle.fd);
    if (opened !== null && !inside(root, opened)) throw refuse(403);
    const info = await handle.stat();
    if (!info.isFile()) throw refuse(403);
    return { file: real, data: await handle.readFile(), modified: info.mtime };
  } catch (err) {
    throw err.status ? err : refuse(statusOf(err));
  } finally {
    await handle.close();
  }
}

// The encodings the request's Accept-Encoding takes (q=0 refuses one).
function accepted(header) {
  const taken = new Set();
  for (const part of (header ?? '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) taken.add(name);
  }
  return taken;
}

// The one range of bytes asked for in a file of `size` bytes: {start, end} (end
// included), 'unsatisfiable', or null to send it all (no range, or more than one).
function byteRange(header, size) {
  const m = /^bytes=(\d*)-(\d*)$/.exec((header ?? '').trim());
  if (!m || (m[1] === '' && m[2] === '')) return null;
  let start;
  let end;
  if (m[1] === '') {
    start = Math.max(0, size - Number(m[2]));
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  }
  if (start >= size || start > end) return 'unsatisfiable';
  return { start, end };
}

const etagOf = (data) => `"${crypto.createHash('sha256').update(data).digest('base64url').slice(0, 27)}"`;

// Whether an If-None-Match names this ETag (or is *).
function matches(header, etag) {
  if (!header) return false;
  return header.split(',').map((t) => t.trim().replace(/^W\//, '')).some((t) => t === '*' || t === etag);
}

function serve(root, token) {
  return http.createServer(async (req, res) => {
    const send = (status, type, body, headers = {}) => {
      res.writeHead(status, {
        'Content-Type': type,
        'Content-Length': Buffer.byteLength(body),
        'Cache-Control': 'no-cache',
        'X-Content-Type-Options': 'nosniff',
        ...headers,
      });
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    const refuse = (status, headers) => send(status, 'text/plain; charset=utf-8', `${status} ${REASONS[status]}\n`, headers);
    if (req.method !== 'GET' && req.method !== 'HEAD') return refuse(405, { Allow: 'GET, HEAD' });
    if (req.url === TOKEN_PATH) return send(200, 'text/plain; charset=utf-8', token);
    const { status, names } = requestedNames(req.url);
    if (status) return refuse(status);
    let found;
    try {
      found = await readInside(root, names);
    } catch (err) {
      return refuse(err.status ?? 500);
    }
    const { file, modified } = found;
    let { data } = found;
    const type = TYPES[path.extname(file)] || 'application/octet-stream';
    const headers = { 'Accept-Ranges': 'bytes', 'Last-Modified': modified.toUTCString() };
    const range = req.headers.range === undefined ? null : byteRange(req.headers.range, data.length);
    // The precompressed copy, where the browser takes its encoding: never for a range,
    // which counts the file's own bytes.
    const last = names[names.length - 1];
    if (!/\.(br|gz)$/.test(last)) {
      headers.Vary = 'Accept-Encoding';
      if (range === null) {
        const taken = accepted(req.headers['accept-encoding']);
        for (const [encoding, ending] of ENCODINGS) {
          if (!taken.has(encoding)) continue;
          let copy = null;
          try {
            copy = await readInside(root, [...names.slice(0, -1), `${last}${ending}`]);
          } catch {
            // no copy in this encoding
          }
          if (copy !== null) {
            data = copy.data;
            headers['Content-Encoding'] = encoding;
            break;
          }
        }
      }
    }
    headers.ETag = etagOf(data);
    const inm = req.headers['if-none-match'];
    const ims = Date.parse(req.headers['if-modified-since'] ?? '');
    if (matches(inm, headers.ETag)
        || (inm === undefined && !Number.isNaN(ims) && Math.floor(modified.getTime() / 1000) * 1000 <= ims)) {
      res.writeHead(304, { ETag: headers.ETag, 'Last-Modified': headers['Last-Modified'], 'Cache-Control': 'no-cache',
        ...(headers.Vary ? { Vary: headers.Vary } : {}) });
      return res.end();
    }
    // If-Range: the range only of the version the browser has.
    const ifRange = req.headers['if-range'];
    if (range === 'unsatisfiable' && (ifRange === undefined || ifRange === headers.ETag)) {
      return refuse(416, { 'Content-Range': `bytes */${data.length}` });
    }
    if (range !== null && range !== 'unsatisfiable' && (ifRange === undefined || ifRange === headers.ETag)) {
      return send(206, type, data.subarray(range.start, range.end + 1),
        { ...headers, 'Content-Range': `bytes ${range.start}-${range.end}/${data.length}` });
    }
    send(200, type, data, headers);
  });
}

// Asks the address for the token; resolves to what answered there.
function answer(port) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host: HOST, port, path: TOKEN_PATH, timeout: 5000 }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { body += chunk; });
      res.on('end', () => resolve(res.statusCode === 200 ? body : null));
    });
    req.on('timeout', () => req.destroy(new Error('no answer within 5 s')));
    req.on('error', reject);
  });
}

// The folder to serve as a real path, after checking that it holds a page and is not a
// whole build folder, whose cache and compile database name local paths.
function siteFolder(dir) {
  let root;
  try {
    root = fs.realpathSync(dir);
  } catch {
    fail(`no web build in ${dir}: build it with 'make web' first`);
  }
  if (fs.existsSync(path.join(root, 'CMakeCache.txt'))) {
    fail(`${dir} is a build folder, which is not served: serve the page's folder ${path.join(dir, 'site')} instead`);
  }
  if (!fs.existsSync(path.join(root, 'index.html'))) fail(`no web build in ${dir}: build it with 'make web' first`);
  return root;
}

function main() {
  const { dir, port } = parse(process.argv.slice(2));
  const root = siteFolder(dir);
  const token = crypto.randomBytes(16).toString('hex');
  const server = serve(root, token);
  server.on('error', (err) => {
    if (err.code === 'EADDRINUSE') {
      fail(`${HOST}:${port} is already in use: stop what listens there or pick another port (make serve PORT=N)`);
    }
    fail(`cannot listen on ${HOST}:${port}: ${err.message}`);
  });
  // Nobody reading the address is no reason to stop serving.
  process.stdout.on('error', () => {});
  server.listen({ host: HOST, port, exclusive: true }, async () => {
    const bound = server.address().port;
    let got = null;
    try {
      got = await answer(bound);
    } catch (err) {
      fail(`${HOST}:${bound} does not answer: ${err.message}`);
    }
    if (got !== token) fail(`another server answers on ${HOST}:${bound}: pick another port (make serve PORT=N)`);
    process.stdout.write(`Orbiflux: http://${HOST}:${bound}/\n`);
  });
  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
}

main();
