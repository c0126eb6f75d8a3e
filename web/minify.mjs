// A file of the page as it is sent: its scripts and style sheet without comments and
// needless spaces, names inside functions shortened (terser; clean-css for the style
// sheet), because on a slow link every byte before the first picture is waited for. The
// readable file stays in the tree; no source map is written.
//
//   node web/minify.mjs IN OUT     (OUT may be IN: the file is replaced)
//
// Top-level names are kept (the files share them as globals: orbifluxControls,
// orbifluxProgram), and so are property names, which the program and the page look up
// by name. The output is written to a temporary name and renamed.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import process from 'node:process';

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  process.stderr.write('usage: node web/minify.mjs IN OUT\n');
  process.exit(1);
}

// Debian's node modules (node-terser, node-clean-css): the build names their folder,
// /usr/share/nodejs, in NODE_PATH, which a require (not an import) follows, also when
// node itself does not come from Debian.
const load = createRequire(import.meta.url);

async function minified(file, source) {
  if (file.endsWith('.js')) {
    const { minify } = load('terser');
    const result = await minify(source, {
      ecma: 2020,
      module: false,
      toplevel: false,
      compress: { passes: 2 },
      mangle: true,
      format: { comments: false },
    });
    return result.code;
  }
  if (file.endsWith('.css')) {
    const CleanCSS = load('clean-css');
    const result = new CleanCSS({ level: 1 }).minify(source);
    if (result.errors.length > 0) throw new Error(result.errors.join('; '));
    return result.styles;
  }
  throw new Error('only .js and .css files are minified');
}

try {
  const code = await minified(input, fs.readFileSync(input, 'utf8'));
  const temporary = `${output}.${process.pid}.tmp`;
  fs.writeFileSync(temporary, `${code}\n`);
  fs.renameSync(temporary, output);
} catch (e) {
  process.stderr.write(`minify: ${input}: ${e.message}\n`);
  process.exit(1);
}
