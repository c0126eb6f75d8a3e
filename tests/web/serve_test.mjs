// tools/web_serve.js: serves one folder on 127.0.0.1 with the types a browser needs,
// nothing outside it, and says clearly when it cannot.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

import { sourceDir, startServer, tempDir } from './harness.mjs';

const serveScript = path.join(sourceDir, 'tools/web_serve.js');
const root = tempDir('orbiflux-serve-test-');
const site = path.join(root, 'site');

function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(chunks) }));
    }).on('error', reject);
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
before(async () => {
  fs.mkdirSync(site);
  fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html><title>t</title>');
  fs.writeFileSync(path.join(site, 'orbiflux.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  fs.writeFileSync(path.join(site, 'orbiflux.js'), '// js');
  fs.writeFileSync(path.join(root, 'secret.txt'), 'outside the folder');
  server = await startServer(site);
});
after(() => {
  server?.stop();
  fs.rmSync(root, { recursive: true, force: true });
});

test('serves the folder with the types a browser needs, and nothing outside it', async () => {
  const cases = [
    { path: '', status: 200, type: 'text/html; charset=utf-8' },
    { path: 'index.html', status: 200, type: 'text/html; charset=utf-8' },
    { path: 'orbiflux.wasm', status: 200, type: 'application/wasm' },
    { path: 'orbiflux.js', status: 200, type: 'text/javascript; charset=utf-8' },
    { path: 'missing.js', status: 404 },
    { path: '../secret.txt', status: 404 },
    { path: '%2e%2e/secret.txt', status: 404 },
    { path: '..%2fsecret.txt', status: 404 },
  ];
  for (const c of cases) {
    const res = await get(server.url + c.path);
    assert.equal(res.status, c.status, c.path);
    if (c.type) assert.equal(res.type, c.type, c.path);
    assert.ok(!res.body.toString().includes('outside the folder'), c.path);
  }
  const wasm = await get(`${server.url}orbiflux.wasm`);
  assert.deepEqual([...wasm.body], [0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
});

test('a port in use, a missing build and a bad port end it with one clear line', async () => {
  const taken = net.createServer();
  await new Promise((resolve) => taken.listen(0, '127.0.0.1', resolve));
  const port = taken.address().port;
  try {
    const cases = [
      { args: [site, '--port', String(port)], says: `127.0.0.1:${port} is already in use` },
      { args: [path.join(root, 'nothing')], says: 'no web build in' },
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
