#!/usr/bin/env node
// orbiflux-serve: serves the web build (one folder) on 127.0.0.1 and prints its address.
//
//   node tools/web_serve.js DIR [--port N]     (N = 0 picks a free port; default 8080)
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
};

function fail(message) {
  process.stderr.write(`orbiflux-serve: ${message}\n`);
  process.exit(1);
}

function parse(argv) {
  const usage = 'usage: node tools/web_serve.js DIR [--port N]';
  let dir = null;
  let port = 8080;
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--help' || arg === '-h') {
      process.stdout.write(`${usage}\nServes the web build in DIR on ${HOST}; --port 0 picks a free port.\n`);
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

function serve(root, token) {
  return http.createServer((req, res) => {
    const send = (status, type, body) => {
      res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-cache', 'Content-Length': Buffer.byteLength(body) });
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') return send(405, 'text/plain', 'only GET and HEAD\n');
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      return send(400, 'text/plain', 'bad path\n');
    }
    if (pathname === TOKEN_PATH) return send(200, 'text/plain', token);
    if (pathname.endsWith('/')) pathname += 'index.html';
    const file = path.resolve(root, `.${pathname}`);
    if (!file.startsWith(root + path.sep) || pathname.includes('\0')) return send(404, 'text/plain', 'not found\n');
    fs.readFile(file, (err, data) => {
      if (err) return send(404, 'text/plain', 'not found\n');
      send(200, TYPES[path.extname(file)] || 'application/octet-stream', data);
    });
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

function main() {
  const { dir, port } = parse(process.argv.slice(2));
  if (!fs.existsSync(path.join(dir, 'index.html'))) fail(`no web build in ${dir}: build it with 'make web' first`);
  const token = crypto.randomBytes(16).toString('hex');
  const server = serve(dir, token);
  server.on('error', (err) => {
    if (err.code === 'EADDRINUSE') {
      fail(`${HOST}:${port} is already in use: stop what listens there or pick another port (make serve PORT=N)`);
    }
    fail(`cannot listen on ${HOST}:${port}: ${err.message}`);
  });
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
