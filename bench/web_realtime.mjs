// The whole show in real time in headless chromium (make bench-web): how long it took
// against the sum of its waits, and how late each wait ended against its deadline.
//
//   node bench/web_realtime.mjs [WEB_BUILD] [--runs N]
//
// The page records every picture put on view and how late each wait ended
// (orbifluxPage.timing); the show time runs from start-up (the display opened) to
// shutdown (the display closed), and the sum of the waits is the show's length, as the
// player gives it.
import process from 'node:process';

import { launchChromium, quantile, startServer } from '../tests/web/harness.mjs';
import { benchSetup } from './web_bench.mjs';

const { webBuild, site, values: { runs }, chromiumPath, playwright } =
  await benchSetup('bench-web', { runs: { value: 1, min: 1, max: 20 } });

const server = await startServer(site);
const browser = await launchChromium(playwright, chromiumPath);
try {
  process.stdout.write(`chromium ${browser.version()}, ${webBuild}\n`);
  process.stdout.write('run  waits  sum of waits  wall time    wall/sum  overshoot median  p99      max\n');
  for (let run = 1; run <= runs; run++) {
    const page = await browser.newPage({ viewport: { width: 1300, height: 1000 } });
    await page.goto(server.url);
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 60000 });
    // The longest show there will be, 88 s, plus a margin for a slow machine.
    await page.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: 300000, polling: 250 });
    const t = await page.evaluate(() => window.orbifluxPage.timing);
    const waitedMs = await page.evaluate(() => window.orbifluxPage.player.current.lengthMs);
    await page.close();
    const wall = t.closedMs - t.openedMs;
    const over = t.overshootMs.slice().sort((a, b) => a - b);
    const ms = (v) => `${v.toFixed(2)} ms`;
    process.stdout.write(`${String(run).padEnd(5)}${String(over.length).padEnd(7)}${`${waitedMs} ms`.padEnd(14)}` +
      `${ms(wall).padEnd(13)}${(wall / waitedMs).toFixed(5).padEnd(10)}${ms(quantile(over, 0.5)).padEnd(18)}` +
      `${ms(quantile(over, 0.99)).padEnd(9)}${ms(over[over.length - 1])}\n`);
  }
} finally {
  await browser.close();
  await server.stop();
}
