// The show's source for the page's panel "How it is drawn": one JSON object of each
// file's text by its path relative to the repository, as the trace's sources name them.
//
//   node web/make_sources.mjs ROOT OUT FILE...
//
// Written to a temporary name and renamed, so that it appears whole or not at all.
import fs from 'node:fs';
import path from 'node:path';

const [root, out, ...files] = process.argv.slice(2);
if (!root || !out) {
  process.stderr.write('usage: node web/make_sources.mjs ROOT OUT FILE...\n');
  process.exit(1);
}
const texts = Object.fromEntries(files.sort().map((f) => [path.relative(root, f).split(path.sep).join('/'),
  fs.readFileSync(f, 'utf8')]));
const temporary = `${out}.${process.pid}.tmp`;
fs.writeFileSync(temporary, JSON.stringify(texts));
fs.renameSync(temporary, out);
