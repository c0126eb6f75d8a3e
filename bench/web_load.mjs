// The page on a slow link (make bench-web-load): chromium's network emulation adds 2 s of
// latency to every request and carries 400 kbit/s each way. From navigation: when the
// page's HTML has come, when the loading sign is first on view (the first paint), and
// when the show's first picture is on the canvas; then what came over the link, with the
// server's compression and, from the files themselves, without it.
//
//   node bench/web_load.mjs [WEB_BUILD] [--runs N]
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';

import { launchChromium, startServer } from '../tests/web/harness.mjs';
import { benchSetup } from './web_bench.mjs';

const { webBuild, site, values: { runs }, chromiumPath, playwright } =
  await benchSetup('bench-web-load', { runs: { value: 3, min: 1, max: 20 } });

const LINK = { offline: false, latency: 2000, downloadThroughput: 400000 / 8, uploadThroughput: 400000 / 8 };

const server = await startServer(site);
const browser = await launchChromium(playwright, chromiumPath);
try {
  process.stdout.write(`chromium ${browser.version()}, ${webBuild}: 2 s latency, 400 kbit/s\n`);
  process.stdout.write('run  HTML in    sign on view  first picture  bytes over the link\n');
  let transferred = null;
  for (let run = 1; run <= runs; run++) {
    // A new context each run: nothing kept from the one before, no service worker.
    const context = await browser.newContext({ viewport: { width: 1300, height: 1000 }, serviceWorkers: 'block' });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', LINK);
    await page.goto(server.url, { waitUntil: 'commit', timeout: 60000 });
    await page.waitForFunction(() => window.orbifluxPage?.timing.shownMs != null, null, { timeout: 60000, polling: 50 });
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const paint = performance.getEntriesByName('first-contentful-paint')[0] ?? performance.getEntriesByName('first-paint')[0];
      const files = [nav, ...performance.getEntriesByType('resource')]
        .map((e) => ({ name: new URL(e.name).pathname.slice(1) || 'index.html', bytes: e.transferSize, decoded: e.decodedBodySize }));
      return { htmlMs: nav.responseEnd, signMs: paint?.startTime ?? null, pictureMs: window.orbifluxPage.timing.shownMs, files };
    });
    const bytes = t.files.reduce((sum, f) => sum + f.bytes, 0);
    transferred = t.files;
    const s = (ms) => (ms === null ? 'none' : `${(ms / 1000).toFixed(2)} s`);
    process.stdout.write(`${String(run).padEnd(5)}${s(t.htmlMs).padEnd(11)}${s(t.signMs).padEnd(14)}${s(t.pictureMs).padEnd(15)}` +
      `${bytes.toLocaleString('en')}\n`);
    await context.close();
  }

  // Each file the page asked for: as it came (headers too), and its sizes on disk, as it
  // is and compressed ahead by make web.
  process.stdout.write('\nfile                  over the link  as it is   .br        .gz\n');
  const size = (f) => (fs.existsSync(f) ? fs.statSync(f).size : null);
  const totals = [0, 0, 0, 0];
  for (const f of transferred) {
    const file = path.join(site, f.name.split('?')[0]);
    const sizes = [f.bytes, size(file), size(`${file}.br`) ?? size(file), size(`${file}.gz`) ?? size(file)];
    sizes.forEach((v, i) => { totals[i] += v ?? 0; });
    process.stdout.write(`${f.name.padEnd(22)}${sizes.map((v) => String(v?.toLocaleString('en') ?? '-').padEnd(11)).join('')}\n`);
  }
  process.stdout.write(`${'all'.padEnd(22)}${totals.map((v) => v.toLocaleString('en').padEnd(11)).join('')}\n`);
} finally {
  await browser.close();
  await server.stop();
}
