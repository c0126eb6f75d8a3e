// The page's CPU while the show plays in real time (make bench-web-cpu), from chromium's
// own counters: the share of the wall time that the page's main thread was busy, and of
// that how much ran script, over the same stretch of the show with the bar out of sight
// and with the bar on view (the timeline has the focus, so the bar's clock is drawn on
// every frame). What the bar adds is the difference; the rest is the show's own drawing.
//
//   node bench/web_cpu.mjs [WEB_BUILD] [--seconds S]
import process from 'node:process';

import { launchChromium, startServer } from '../tests/web/harness.mjs';
import { benchSetup } from './web_bench.mjs';

const { webBuild, site, values: { seconds }, chromiumPath, playwright } =
  await benchSetup('bench-web-cpu', { seconds: { value: 20, min: 2, max: 80 } });

const server = await startServer(site);
const browser = await launchChromium(playwright, chromiumPath);
try {
  process.stdout.write(`chromium ${browser.version()}, ${webBuild}: ${seconds} s of the show from 5 s\n`);
  process.stdout.write('bar          busy     script   frames\n');
  for (const bar of ['out of sight', 'on view']) {
    const page = await browser.newPage({ viewport: { width: 1300, height: 1000 } });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
    await page.goto(`${server.url}#t=5`);
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 60000 });
    if (bar === 'on view') {
      await page.locator('#timeline').focus();
      await page.waitForFunction(() => getComputedStyle(document.getElementById('bar')).opacity === '1');
    }
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const a = await metrics();
    const frames = page.evaluate((s) => new Promise((resolve) => {
      let n = 0;
      const end = performance.now() + s * 1000;
      const frame = (t) => { n += 1; if (t < end) requestAnimationFrame(frame); else resolve(n); };
      requestAnimationFrame(frame);
    }), seconds);
    const n = await frames;
    const b = await metrics();
    const wall = b.Timestamp - a.Timestamp;
    const pct = (v) => `${((100 * v) / wall).toFixed(1)} %`;
    process.stdout.write(`${bar.padEnd(13)}${pct(b.TaskDuration - a.TaskDuration).padEnd(9)}` +
      `${pct(b.ScriptDuration - a.ScriptDuration).padEnd(9)}${(n / wall).toFixed(1)}/s\n`);
    await page.close();
  }
} finally {
  await browser.close();
  await server.stop();
}
