// How long a seek takes on the web page (make bench-web-seek): from a key press to the
// new picture on view, paused, in real time in headless chromium, for each of the
// player's seeking keys from moments across the whole show.
//
//   node bench/web_seek.mjs [WEB_BUILD] [--every MS] [--rounds N]
//
// The show is paused with the bar's button, then for every moment (every MS of show
// time, 2500 by default) it is put there through the address's #t= and each key is
// pressed once from there. Measured in the page, from the key event's time stamp: when
// the player said where it landed (the program is done, the picture is on the canvas)
// and the next animation frame after that (the browser is drawing the frame that shows
// it).
import process from 'node:process';

import { launchChromium, quantile, startServer } from '../tests/web/harness.mjs';
import { benchSetup } from './web_bench.mjs';

const {
  webBuild, site, values: { every: everyMs, rounds }, chromiumPath, playwright,
} = await benchSetup('bench-web-seek', {
  every: { value: 2500, min: 100, max: 60000 },
  rounds: { value: 1, min: 1, max: 20 },
});

// The keys that seek, and which way they go.
const KEYS = [
  ['ArrowLeft', '5 s back'],
  ['ArrowRight', '5 s on'],
  [',', 'a wait back'],
  ['.', 'a wait on'],
  ['PageUp', 'a chapter back'],
  ['PageDown', 'a chapter on'],
  ['Home', 'the start'],
];

// In the page: each key's time stamp, the first status after it and the animation frame
// after that.
function instrument() {
  const p = window.orbifluxPage;
  const status = p.status;
  window.seekTimes = null;
  window.addEventListener('keydown', (e) => {
    window.seekTimes = { keyMs: e.timeStamp, landedMs: null, frameMs: null };
  }, { capture: true });
  p.status = (s) => {
    status(s);
    const t = window.seekTimes;
    if (t && t.landedMs === null) {
      t.landedMs = performance.now();
      requestAnimationFrame(() => { t.frameMs = performance.now(); });
    }
  };
}

// Puts the paused show at ms through the address, as a followed link does.
async function putAt(page, ms) {
  await page.evaluate((t) => {
    location.hash = '';
    location.hash = `t=${t / 1000}`;
  }, ms);
  await page.waitForFunction((t) => window.orbifluxPage.player.current.showMs === t && window.orbifluxPage.player.idle,
    ms, { polling: 'raf' });
}

const server = await startServer(site);
const browser = await launchChromium(playwright, chromiumPath);
try {
  const page = await browser.newPage({ viewport: { width: 1300, height: 1000 } });
  await page.goto(server.url);
  await page.waitForFunction(() => window.orbifluxPage?.player?.current !== null, null, { timeout: 60000 });
  await page.mouse.move(640, 900);
  await page.mouse.move(650, 950);
  await page.locator('#play').click({ timeout: 5000 });
  await page.waitForFunction(() => window.orbifluxPage.player.current.paused);
  const lengthMs = await page.evaluate(() => window.orbifluxPage.player.current.lengthMs);
  await page.evaluate(instrument);

  const landed = new Map(KEYS.map(([key]) => [key, []]));
  const frames = new Map(KEYS.map(([key]) => [key, []]));
  for (let round = 0; round < rounds; round++) {
    for (let from = everyMs / 2; from < lengthMs; from += everyMs) {
      for (const [key] of KEYS) {
        await putAt(page, from);
        await page.evaluate(() => { window.seekTimes = null; });
        await page.keyboard.press(key);
        await page.waitForFunction(() => window.seekTimes?.frameMs != null, null, { polling: 'raf' });
        const t = await page.evaluate(() => window.seekTimes);
        landed.get(key).push(t.landedMs - t.keyMs);
        frames.get(key).push(t.frameMs - t.keyMs);
      }
    }
  }
  await page.close();

  process.stdout.write(`chromium ${browser.version()}, ${webBuild}: seeks paused from every ${everyMs} ms of the show\n`);
  process.stdout.write('key                        seeks  to the canvas: median  p99       max       ' +
    'to the frame: median  p99       max\n');
  const ms = (v) => `${v.toFixed(1)} ms`.padEnd(10);
  const row = (name, a, b) => {
    const x = a.slice().sort((p, q) => p - q);
    const y = b.slice().sort((p, q) => p - q);
    process.stdout.write(`${name.padEnd(27)}${String(x.length).padEnd(7)}${''.padEnd(15)}${ms(quantile(x, 0.5))}` +
      `${ms(quantile(x, 0.99))}${ms(x[x.length - 1])}${''.padEnd(14)}${ms(quantile(y, 0.5))}${ms(quantile(y, 0.99))}` +
      `${ms(y[y.length - 1])}\n`);
  };
  for (const [key, what] of KEYS) row(`${key.length === 1 ? `'${key}'` : key} (${what})`, landed.get(key), frames.get(key));
  row('all', [...landed.values()].flat(), [...frames.values()].flat());
} finally {
  await browser.close();
  await server.stop();
}
