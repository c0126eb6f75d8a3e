// The last step of make web, once every file of the page is in the site folder: the
// service worker that keeps them for offline use, listed with their hashes (so that a
// new build is a new version, and every file is checked as it is kept), then each file
// that compresses beside it as NAME.br and NAME.gz, which a server may send in its place.
//
//   node web/make_site.mjs SITE_DIR SW_TEMPLATE
//
// Outputs appear whole or not at all: each is written to a temporary name and renamed.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [site, template] = process.argv.slice(2);
if (!site || !template) {
  process.stderr.write('usage: node web/make_site.mjs SITE_DIR SW_TEMPLATE\n');
  process.exit(1);
}
const COMPRESSED = /\.(br|gz)$/;
const COMPRESSIBLE = /\.(html|js|css|wasm|webmanifest|svg|json)$/;
const WORKER = 'sw.js';

function writeWhole(file, data) {
  const temporary = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(temporary, data);
  fs.renameSync(temporary, file);
}

// The page's own files: everything in the folder but the worker and the compressed
// copies (of files the worker keeps already).
const files = fs.readdirSync(site)
  .filter((name) => name !== WORKER && !COMPRESSED.test(name) && !name.endsWith('.tmp')
    && fs.statSync(path.join(site, name)).isFile())
  .sort();
const integrity = Object.fromEntries(files.map((name) => [name,
  `sha256-${crypto.createHash('sha256').update(fs.readFileSync(path.join(site, name))).digest('base64')}`]));
const version = crypto.createHash('sha256').update(JSON.stringify(integrity)).digest('hex').slice(0, 16);
const worker = fs.readFileSync(template, 'utf8')
  .replace('@VERSION@', version)
  .replace('{ /* @FILES@ */ }', JSON.stringify(integrity, null, 2));
writeWhole(path.join(site, WORKER), worker);

// Old compressed copies of files that are no longer there go.
for (const name of fs.readdirSync(site)) {
  if (COMPRESSED.test(name) && !fs.existsSync(path.join(site, name.replace(COMPRESSED, '')))) {
    fs.rmSync(path.join(site, name));
  }
}
for (const name of [...files, WORKER].filter((n) => COMPRESSIBLE.test(n))) {
  const data = fs.readFileSync(path.join(site, name));
  const copies = {
    br: zlib.brotliCompressSync(data, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length } }),
    gz: zlib.gzipSync(data, { level: 9 }),
  };
  for (const [ending, copy] of Object.entries(copies)) {
    const file = path.join(site, `${name}.${ending}`);
    // A copy no smaller than the file is of no use to anyone.
    if (copy.length < data.length) writeWhole(file, copy);
    else fs.rmSync(file, { force: true });
  }
}
