// What the page's benchmarks share: their command line (the web build, and whole-number
// options each with its default and range) and, found as the browser tests find them,
// chromium and playwright-core. A wrong option or a missing need ends the benchmark with
// one line that names it, and status 1.
//
//   const { webBuild, site, values, fail, chromiumPath, playwright } =
//     await benchSetup('bench-web-x', { runs: { value: 3, min: 1, max: 20 } });
import path from 'node:path';
import process from 'node:process';

import { pageNeeds, sourceDir } from '../tests/web/harness.mjs';

export async function benchSetup(name, options) {
  const fail = (message) => {
    process.stderr.write(`${name}: ${message}\n`);
    process.exit(1);
  };
  const values = Object.fromEntries(Object.entries(options).map(([key, o]) => [key, o.value]));
  let webBuild = path.join(sourceDir, 'web-build');
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i++) {
    if (!args[i].startsWith('--')) {
      webBuild = path.resolve(args[i]);
      continue;
    }
    const key = args[i].slice(2);
    const o = Object.hasOwn(options, key) ? options[key] : null;
    if (o === null) fail(`unknown option '${args[i]}'; it takes ${Object.keys(options).map((k) => `--${k}`).join(', ')}`);
    const v = Number(args[++i]);
    if (!Number.isInteger(v) || v < o.min || v > o.max) fail(`--${key} takes a whole number from ${o.min} to ${o.max}`);
    values[key] = v;
  }
  const site = path.join(webBuild, 'site');
  const { chromiumPath, playwright } = await pageNeeds(site, webBuild, fail);
  return { webBuild, site, values, fail, chromiumPath, playwright };
}
