// scripts/web_serve.js: serves the page's folder on 127.0.0.1 with the types a browser
// needs, only regular files really inside it, and says clearly when it cannot.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import zlib from 'node:zlib';

import { sourceDir, startServer, tempDir } from './harness.mjs';

const serveScript = path.join(sourceDir, 'scripts/web_serve.js');
const webBuild = path.resolve(process.env.ORBIFLUX_WEB_BUILD ?? path.join(sourceDir, 'web-build'));
const PAGE_FILES = ['controls.js', 'index.html', 'orbiflux.js', 'orbiflux.wasm', 'page.css', 'page.js'];
const TYPES = {
  'controls.js': 'text/javascript; charset=utf-8',
  'index.html': 'text/html; charset=utf-8',
  'orbiflux.js': 'text/javascript; charset=utf-8',
  'orbiflux.wasm': 'application/wasm',
  'page.css': 'text/css; charset=utf-8',
  'page.js': 'text/javascript; charset=utf-8',
};
const SECRET = 'not for the browser';

// A web build in miniature: the build's own files beside the page's folder, and in that
// folder what must not be served.
const build = tempDir('orbiflux-serve-test-');
const site = path.join(build, 'site');
const outside = tempDir('orbiflux-serve-outside-');
// Beside the folder, with a name that starts with the folder's own.
const besideSite = `${site}-private`;

// Sends the request target exactly as written (no normalising of dot segments).
function request(target, { method = 'GET', port, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.setTimeout(5000, () => req.destroy(new Error(`no answer to ${target} within 5 s`)));
    req.on('error', reject);
    req.end();
  });
}

// Runs the server to its end; resolves to its status and what it wrote on stderr.
function runToEnd(args) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [serveScript, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (c) => { stderr += c; });
    const guard = setTimeout(() => child.kill('SIGKILL'), 10000);
    child.on('exit', (code) => {
      clearTimeout(guard);
      resolve({ code, stderr });
    });
  });
}

let server;
let port;
before(async () => {
  for (const name of ['CMakeCache.txt', 'compile_commands.json', 'Makefile', 'secret.txt']) {
    fs.writeFileSync(path.join(build, name), SECRET);
  }
  fs.mkdirSync(path.join(build, 'CMakeFiles'));
  fs.writeFileSync(path.join(build, 'CMakeFiles/CMakeOutput.log'), SECRET);
  fs.mkdirSync(site);
  for (const name of PAGE_FILES) fs.writeFileSync(path.join(site, name), `the page's ${name}`);
  fs.writeFileSync(path.join(site, '.hidden'), SECRET);
  fs.writeFileSync(path.join(outside, 'secret.txt'), SECRET);
  fs.mkdirSync(besideSite);
  fs.writeFileSync(path.join(besideSite, 'secret.txt'), SECRET);
  fs.mkdirSync(path.join(site, 'folder'));
  fs.writeFileSync(path.join(site, 'folder/inner.js'), 'inside a folder');
  fs.symlinkSync('/etc/passwd', path.join(site, 'passwd.txt'));
  fs.symlinkSync('../CMakeCache.txt', path.join(site, 'cache.txt'));
  fs.symlinkSync(outside, path.join(site, 'away'));
  fs.symlinkSync(besideSite, path.join(site, 'private'));
  fs.symlinkSync('.', path.join(site, 'self'));
  fs.symlinkSync('page.js', path.join(site, 'alias.js'));
  fs.symlinkSync('nowhere.js', path.join(site, 'dangling.js'));
  execFileSync('mkfifo', [path.join(site, 'fifo.js')]);
  server = await startServer(site);
  port = Number(new URL(server.url).port);
});
after(async () => {
  await server?.stop();
  fs.rmSync(build, { recursive: true, force: true });
  fs.rmSync(outside, { recursive: true, force: true });
});

test("serves the page's files with the types a browser needs", async () => {
  const cases = [
    { target: '/', file: 'index.html' },
    ...PAGE_FILES.map((file) => ({ target: `/${file}`, file })),
    { target: '/page.js?v=2', file: 'page.js' },
    { target: '/%70age.js', file: 'page.js' },
    // A link that stays inside the folder is followed.
    { target: '/alias.js', file: 'page.js' },
    { target: '/folder/inner.js', body: 'inside a folder', type: TYPES['page.js'] },
  ];
  for (const c of cases) {
    const res = await request(c.target, { port });
    assert.equal(res.status, 200, c.target);
    assert.equal(res.headers['content-type'], c.type ?? TYPES[c.file], c.target);
    assert.equal(res.body.toString(), c.body ?? `the page's ${c.file}`, c.target);
    assert.equal(Number(res.headers['content-length']), res.body.length, c.target);
  }
  const head = await request('/orbiflux.wasm', { method: 'HEAD', port });
  assert.equal(head.status, 200);
  assert.equal(head.headers['content-type'], 'application/wasm');
  assert.equal(Number(head.headers['content-length']), "the page's orbiflux.wasm".length);
  assert.equal(head.body.length, 0);
});

test('refuses everything else with the status that says why, and shows nothing of it', async () => {
  const cases = [
    // The build's own files, beside the folder and never in it.
    { target: '/CMakeCache.txt', status: 404 },
    { target: '/compile_commands.json', status: 404 },
    { target: '/Makefile', status: 404 },
    { target: '/CMakeFiles/CMakeOutput.log', status: 404 },
    { target: '/secret.txt', status: 404 },
    // Links out of the folder, judged by where they lead.
    { target: '/passwd.txt', status: 403 },
    { target: '/cache.txt', status: 403 },
    { target: '/away/secret.txt', status: 403 },
    { target: '/private/secret.txt', status: 403 },  // beside it, its name begun with the folder's
    { target: '/dangling.js', status: 404 },
    // Dot segments and separators however they are spelt, NUL, bad encodings.
    { target: '/../CMakeCache.txt', status: 400 },
    { target: '/folder/../../CMakeCache.txt', status: 400 },
    { target: '/%2e%2e/CMakeCache.txt', status: 400 },
    { target: '/%2E%2E/CMakeCache.txt', status: 400 },
    { target: '/.%2e/CMakeCache.txt', status: 400 },
    { target: '/..%2fCMakeCache.txt', status: 400 },
    { target: '/%2e%2e%2fCMakeCache.txt', status: 400 },
    { target: '/..%5cCMakeCache.txt', status: 400 },
    { target: '/./index.html', status: 400 },
    { target: '//etc/passwd', status: 400 },
    { target: '/index.html%00.js', status: 400 },
    { target: '/%zz', status: 400 },
    { target: '/%c0%ae%c0%ae/CMakeCache.txt', status: 400 },
    // Decoded once only: this names a file called %2e%2e, which is not there.
    { target: '/%252e%252e/CMakeCache.txt', status: 404 },
    { target: 'http://127.0.0.1/../CMakeCache.txt', status: 400 },
    // Not regular files: a folder, the folder itself through a link, a FIFO (which
    // must not keep the answer waiting for a writer).
    { target: '/folder', status: 403 },
    { target: '/self', status: 403 },
    { target: '/fifo.js', status: 403 },
    { target: '/folder/', status: 404 },
    { target: '/.hidden', status: 404 },
    { target: '/missing.js', status: 404 },
    { target: '/index.html', method: 'POST', status: 405 },
    { target: '/index.html', method: 'DELETE', status: 405 },
  ];
  // One line per request, compared as a whole, so that a failure lists every request
  // answered wrongly: its status, and whatever else is wrong with the answer.
  const answered = [];
  for (const c of cases) {
    const name = `${c.method ?? 'GET'} ${c.target}`;
    let res;
    try {
      res = await request(c.target, { method: c.method, port });
    } catch (err) {
      answered.push(`${name}: ${err.message}`);
      continue;
    }
    const body = res.body.toString();
    const wrong = [];
    if (res.headers['content-type'] !== 'text/plain; charset=utf-8') wrong.push(`type ${res.headers['content-type']}`);
    if (!body.startsWith(`${res.status} `)) wrong.push('no reason given');
    if (body.includes(SECRET) || body.includes('root:')) wrong.push('shows what it must not');
    if (res.status === 405 && res.headers.allow !== 'GET, HEAD') wrong.push(`Allow: ${res.headers.allow}`);
    answered.push(`${name}: ${res.status}${wrong.map((w) => `, ${w}`).join('')}`);
  }
  assert.deepEqual(answered, cases.map((c) => `${c.method ?? 'GET'} ${c.target}: ${c.status}`));
});

test("make web puts the page's files, and only those, in the folder it serves", { skip: !fs.existsSync(webBuild) && `no web build in ${webBuild} (make web)` }, async () => {
  const built = path.join(webBuild, 'site');
  assert.ok(fs.existsSync(built), `no site/ in ${webBuild}: build it again with make web`);
  // The page's files, the panel's (its script, the show's sources and the program built
  // for it), the service worker, the icons, and copies compressed ahead.
  const site = fs.readdirSync(built).sort();
  assert.deepEqual(site.filter((f) => !/\.(br|gz)$/.test(f)),
    [...PAGE_FILES, 'icon-192.png', 'icon-512.png', 'icon-64.png', 'manifest.webmanifest', 'orbiflux-explain.js',
      'orbiflux-explain.wasm', 'panel.css', 'panel.js', 'sources.json', 'sw.js'].sort());
  for (const copy of site.filter((f) => /\.(br|gz)$/.test(f))) {
    const data = fs.readFileSync(path.join(built, copy));
    const original = fs.readFileSync(path.join(built, copy.replace(/\.(br|gz)$/, '')));
    assert.deepEqual(copy.endsWith('.br') ? zlib.brotliDecompressSync(data) : zlib.gunzipSync(data), original, copy);
    assert.ok(data.length < original.length, `${copy} is smaller`);
  }
  for (const f of ['orbiflux.wasm', 'orbiflux.js', 'orbiflux-explain.wasm', 'orbiflux-explain.js', 'index.html']) {
    assert.ok(site.includes(`${f}.br`) && site.includes(`${f}.gz`), `${f} compressed`);
  }
  // The worker keeps every file of the page, each with its hash.
  const worker = fs.readFileSync(path.join(built, 'sw.js'), 'utf8');
  const listed = JSON.parse(/const FILES = (\{[^}]*\});/.exec(worker)[1]);
  assert.deepEqual(Object.keys(listed), site.filter((f) => !/\.(br|gz)$/.test(f) && f !== 'sw.js'));
  for (const [f, integrity] of Object.entries(listed)) {
    const hash = crypto.createHash('sha256').update(fs.readFileSync(path.join(built, f))).digest('base64');
    assert.equal(integrity, `sha256-${hash}`, f);
  }
  const real = await startServer(built);
  try {
    const realPort = Number(new URL(real.url).port);
    for (const file of PAGE_FILES) {
      const res = await request(`/${file}`, { port: realPort });
      assert.equal(res.status, 200, file);
      assert.equal(res.headers['content-type'], TYPES[file], file);
      assert.deepEqual(res.body, fs.readFileSync(path.join(built, file)), file);
    }
    for (const target of ['/CMakeCache.txt', '/compile_commands.json', '/Makefile', '/CMakeFiles/', '/../CMakeCache.txt']) {
      assert.notEqual((await request(target, { port: realPort })).status, 200, target);
    }
  } finally {
    await real.stop();
  }
});

test('sends a compressed copy where the browser takes it, confirms a kept copy with 304, and sends ranges', async () => {
  const original = "the page's page.js";
  const br = zlib.brotliCompressSync(Buffer.from(original));
  const gz = zlib.gzipSync(Buffer.from(original));
  fs.writeFileSync(path.join(site, 'page.js.br'), br);
  fs.writeFileSync(path.join(site, 'page.js.gz'), gz);
  try {
    const cases = [
      // Accept-Encoding, then what comes
      { accept: undefined, encoding: undefined, body: Buffer.from(original) },
      { accept: 'gzip, deflate, br', encoding: 'br', body: br },
      { accept: 'gzip', encoding: 'gzip', body: gz },
      { accept: 'br;q=0, gzip', encoding: 'gzip', body: gz },
      { accept: 'identity', encoding: undefined, body: Buffer.from(original) },
    ];
    const etags = new Set();
    for (const c of cases) {
      const headers = c.accept === undefined ? {} : { 'Accept-Encoding': c.accept };
      const res = await request('/page.js', { port, headers });
      const what = `Accept-Encoding: ${c.accept}`;
      assert.equal(res.status, 200, what);
      assert.equal(res.headers['content-encoding'], c.encoding, what);
      assert.equal(res.headers.vary, 'Accept-Encoding', what);
      assert.equal(res.headers['content-type'], TYPES['page.js'], what);
      assert.deepEqual(res.body, c.body, what);
      assert.match(res.headers.etag, /^"[^"]+"$/, `${what}: a strong ETag`);
      assert.ok(res.headers['last-modified'], what);
      etags.add(`${c.encoding}:${res.headers.etag}`);
      // The browser's copy, confirmed: no body.
      const again = await request('/page.js', { port, headers: { ...headers, 'If-None-Match': res.headers.etag } });
      assert.equal(again.status, 304, `${what}: If-None-Match`);
      assert.equal(again.body.length, 0);
      assert.equal(again.headers.etag, res.headers.etag);
      const since = await request('/page.js', { port, headers: { ...headers, 'If-Modified-Since': res.headers['last-modified'] } });
      assert.equal(since.status, 304, `${what}: If-Modified-Since`);
    }
    assert.equal(new Set([...etags].map((e) => e.split(':')[1])).size, 3, 'one ETag for each encoding');
    const stale = await request('/page.js', { port, headers: { 'If-None-Match': '"something else"' } });
    assert.equal(stale.status, 200, 'another ETag gets the file');
    // A compressed copy is not a page of its own.
    assert.equal((await request('/page.js.br', { port })).headers['content-encoding'], undefined);

    const ranges = [
      { range: 'bytes=0-2', status: 206, body: original.slice(0, 3), contentRange: `bytes 0-2/${original.length}` },
      { range: 'bytes=4-', status: 206, body: original.slice(4), contentRange: `bytes 4-${original.length - 1}/${original.length}` },
      { range: 'bytes=-3', status: 206, body: original.slice(-3), contentRange: `bytes ${original.length - 3}-${original.length - 1}/${original.length}` },
      { range: 'bytes=5-1000', status: 206, body: original.slice(5), contentRange: `bytes 5-${original.length - 1}/${original.length}` },
      { range: 'bytes=1000-', status: 416, contentRange: `bytes */${original.length}` },
      { range: 'bytes=0-1,4-5', status: 200, body: original },  // several: the whole file
      { range: 'lines=1-2', status: 200, body: original },
    ];
    for (const r of ranges) {
      // A range is of the file's own bytes, whatever the browser takes.
      const accept = r.status === 200 ? {} : { 'Accept-Encoding': 'br, gzip' };
      const res = await request('/page.js', { port, headers: { Range: r.range, ...accept } });
      assert.equal(res.status, r.status, r.range);
      assert.equal(res.headers['content-range'], r.contentRange, r.range);
      if (r.body !== undefined) assert.equal(res.body.toString(), r.body, r.range);
      if (r.status === 206) assert.equal(res.headers['content-encoding'], undefined, `${r.range}: the file's own bytes`);
    }
    const full = await request('/page.js', { port });
    const current = await request('/page.js', { port, headers: { Range: 'bytes=0-2', 'If-Range': full.headers.etag } });
    assert.equal(current.status, 206, 'If-Range of this version');
    const old = await request('/page.js', { port, headers: { Range: 'bytes=0-2', 'If-Range': '"old"' } });
    assert.equal(old.status, 200, 'If-Range of another version: the whole file');
  } finally {
    fs.rmSync(path.join(site, 'page.js.br'));
    fs.rmSync(path.join(site, 'page.js.gz'));
  }
});

test('a port in use, a folder with no page, a build folder and a bad port end it with one clear line', async () => {
  const taken = net.createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  const takenPort = taken.address().port;
  try {
    const cases = [
      { args: [site, '--port', String(takenPort)], says: `127.0.0.1:${takenPort} is already in use` },
      { args: [path.join(build, 'nothing')], says: 'no web build in' },
      { args: [path.join(site, 'folder')], says: 'no web build in' },
      { args: [build], says: `${build} is a build folder, which is not served: serve the page's folder ${site} instead` },
      { args: [site, '--port', '70000'], says: '--port takes a port number' },
      { args: [], says: 'name the folder to serve' },
    ];
    for (const c of cases) {
      const { code, stderr } = await runToEnd(c.args);
      assert.equal(code, 1, c.says);
      assert.match(stderr, new RegExp(`^orbiflux-serve: .*${c.says.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`), c.says);
      assert.equal(stderr.trim().split('\n').length, 1, `${c.says}: one line`);
    }
  } finally {
    taken.close();
  }
});

test('ends at once on SIGTERM, also after being asked for a FIFO', async () => {
  assert.equal((await request('/fifo.js', { port })).status, 403);
  assert.deepEqual(await server.stop(), { code: 0, signal: null });
});
