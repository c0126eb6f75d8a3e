// How fast the page's panel "How it is drawn" answers (make bench-web-panel), in headless
// chromium with the show paused in the star destroyer (48,424 to 79,284 ms): a step to
// another call (Alt+. and Alt+, within a frame and across a wait, a click on a call in the
// list) and a "who drew this" (the pointer moved onto a pixel of the picture).
//
//   node bench/web_panel.mjs [WEB_BUILD] [--places N]
//
// The panel is taken to N calls (100 by default) spread evenly through the star destroyer,
// and from each one every kind of step is timed once and five pixels that the frame drew
// are pointed at. Measured in the page, from the event's time stamp: when the program
// told the panel the frame with the call asked for (the canvas shows the picture right
// after it, the list is drawn), or when the panel had outlined the pixel's last writer,
// and the next animation frame after that (the browser is drawing the frame that shows
// it). For a pixel, the same again from the move's dispatch to the page, which chromium
// holds back to the next animation frame.
import process from 'node:process';

import { launchChromium, quantile, startServer } from '../tests/web/harness.mjs';
import { benchSetup } from './web_bench.mjs';

const { webBuild, site, values: { places }, fail, chromiumPath, playwright } =
  await benchSetup('bench-web-panel', { places: { value: 100, min: 2, max: 2000 } });

const FROM_MS = 48424;  // the star destroyer
const TO_MS = 79284;
const PIXELS = 5;       // pointed at from each place

// In the page: the time stamp of the event that asks for a call, when the program told
// the frame holding it, and the animation frame after that; for a pixel pointed at, when
// the panel's own handler was done.
function instrument() {
  const p = window.orbifluxPage;
  const explain = p.explain;
  window.panelTimes = null;
  const stamped = (t) => {
    t.landedMs = performance.now();
    requestAnimationFrame(() => { t.frameMs = performance.now(); });
  };
  p.explain = (f) => {
    explain(f);
    const t = window.panelTimes;
    if (t && t.call !== undefined && t.eventMs !== null && t.landedMs === null && f.selected === t.call) stamped(t);
  };
  const asked = (e) => {
    const t = window.panelTimes;
    if (t && t.call !== undefined && t.eventMs === null) t.eventMs = e.timeStamp;
  };
  window.addEventListener('keydown', (e) => { if (e.altKey) asked(e); }, { capture: true });
  window.addEventListener('click', (e) => { if (e.target.closest?.('.panel-call')) asked(e); }, { capture: true });
  // The pointer's move as it is handed to the page, and (listeners run in the order they
  // were added) once the panel's own listener is done.
  window.addEventListener('pointermove', () => {
    const t = window.panelTimes;
    if (t && t.pixel && t.eventMs === null) t.dispatchMs = performance.now();
  }, { capture: true });
  p.canvas.addEventListener('pointermove', (e) => {
    const t = window.panelTimes;
    if (t && t.pixel && t.eventMs === null) {
      t.eventMs = e.timeStamp;
      t.writer = p.panel.outlinedCall;
      stamped(t);
    }
  });
}

const server = await startServer(site);
const browser = await launchChromium(playwright, chromiumPath);
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  await page.goto(`${server.url}#t=${FROM_MS / 1000}`);
  await page.waitForFunction(() => window.orbifluxPage?.player?.current !== null, null, { timeout: 60000 });
  await page.mouse.move(640, 700);
  await page.mouse.move(650, 750);
  await page.locator('#play').click({ timeout: 5000 });
  await page.waitForFunction(() => window.orbifluxPage.player.current.paused);
  await page.keyboard.press('e');
  await page.waitForFunction(() => window.orbifluxPage.panel?.current && window.orbifluxPage.panel.sourcesLoaded
    && window.orbifluxPage.player.idle, null, { timeout: 60000 });
  await page.evaluate(instrument);

  // Untimed: the panel at call n, the program waiting; the frame's first and last calls.
  const goTo = async (n) => {
    await page.evaluate((k) => window.orbifluxPage.player.explain('afterCall', k), n);
    await page.waitForFunction((k) => window.orbifluxPage.player.idle && window.orbifluxPage.panel.current?.selected === k,
      n, { polling: 'raf' });
    return page.evaluate(() => {
      const f = window.orbifluxPage.panel.current;
      return { first: f.first, last: f.first + f.calls.length - 1, startMs: f.startMs };
    });
  };
  // The frame of a show time: through the address, as a followed link does.
  const frameAt = async (ms) => {
    await page.evaluate((t) => { location.hash = ''; location.hash = `t=${t / 1000}`; }, ms);
    await page.waitForFunction((t) => window.orbifluxPage.player.idle && window.orbifluxPage.panel.current?.startMs <= t
      && window.orbifluxPage.player.current.showMs === t, ms, { polling: 'raf' });
    return page.evaluate(() => {
      const f = window.orbifluxPage.panel.current;
      return { first: f.first, last: f.first + f.calls.length - 1, startMs: f.startMs };
    });
  };
  const firstCall = (await frameAt(FROM_MS)).first;
  const lastCall = (await frameAt(TO_MS - 1)).last;

  // One timed step: `act` asks for call `call` in the page.
  const timed = async (call, act) => {
    await page.evaluate((k) => { window.panelTimes = { call: k, eventMs: null, landedMs: null, frameMs: null }; }, call);
    await act();
    await page.waitForFunction(() => window.panelTimes.frameMs !== null, null, { polling: 'raf' });
    await page.waitForFunction((k) => window.orbifluxPage.player.idle && window.orbifluxPage.panel.current.selected === k,
      call, { polling: 'raf' });
    const t = await page.evaluate(() => window.panelTimes);
    return [t.landedMs - t.eventMs, t.frameMs - t.eventMs];
  };

  const KINDS = ['Alt+. (a call on)', 'Alt+, (a call back)', 'Alt+. across a wait', 'Alt+, across a wait', 'Alt+, a 2nd wait back',
    'Alt+, a 3rd wait back', 'a click on a call'];
  const steps = new Map(KINDS.map((k) => [k, [[], []]]));
  const pixels = [[], []];
  const handler = [[], []];
  const record = (into, [landed, frame]) => { into[0].push(landed); into[1].push(frame); };
  const picture = await page.locator('#screen').boundingBox();
  for (let i = 0; i < places; i++) {
    const n = Math.round(firstCall + ((lastCall - firstCall) * i) / (places - 1));
    const f = await goTo(n);
    const within = Math.min(Math.max(n, f.first + 1), f.last - 1);
    if (f.last - f.first >= 2) {
      await goTo(within);
      record(steps.get(KINDS[0]), await timed(within + 1, () => page.keyboard.press('Alt+.')));
      await goTo(within);
      record(steps.get(KINDS[1]), await timed(within - 1, () => page.keyboard.press('Alt+,')));
    }
    if (f.last < lastCall) {
      await goTo(f.last);
      record(steps.get(KINDS[2]), await timed(f.last + 1, () => page.keyboard.press('Alt+.')));
    }
    if (f.first > firstCall) {
      await goTo(f.first);
      record(steps.get(KINDS[3]), await timed(f.first - 1, () => page.keyboard.press('Alt+,')));
      // On back from there, each time from the first call of the frame stepped into.
      let back = await goTo(f.first - 1);
      for (const k of [4, 5]) {
        if (back.first <= firstCall) break;
        await goTo(back.first);
        record(steps.get(KINDS[k]), await timed(back.first - 1, () => page.keyboard.press('Alt+,')));
        back = await goTo(back.first - 1);
      }
    }
    const other = f.first + ((n - f.first + Math.ceil((f.last - f.first + 1) / 2)) % (f.last - f.first + 1));
    await goTo(n);
    await page.locator(`#call-${other}`).scrollIntoViewIfNeeded();
    const item = await page.locator(`#call-${other}`).boundingBox();
    await page.mouse.move(item.x + 4, item.y + item.height / 2);
    record(steps.get(KINDS[6]), await timed(other, () => page.mouse.click(item.x + 4, item.y + item.height / 2)));

    // Pixels the frame drew, spread over the picture, pointed at one after another.
    const drawn = await page.evaluate((count) => {
      const panel = window.orbifluxPage.panel;
      const found = [];
      for (let y = 7; y < 480; y += 13) {
        for (let x = 5; x < 640; x += 11) if (panel.whoDrew(x, y) !== null) found.push([x, y]);
      }
      return Array.from({ length: Math.min(count, found.length) }, (_, k) => found[Math.floor(((k + 0.5) * found.length) / count)]);
    }, PIXELS);
    for (const [x, y] of drawn) {
      await page.evaluate(() => { window.panelTimes = { pixel: true, eventMs: null, landedMs: null, frameMs: null, writer: null }; });
      await page.mouse.move(picture.x + ((x + 0.5) * picture.width) / 640, picture.y + ((y + 0.5) * picture.height) / 480);
      await page.waitForFunction(() => window.panelTimes.frameMs !== null, null, { polling: 'raf' });
      const t = await page.evaluate(([px, py]) => ({ ...window.panelTimes, expected: window.orbifluxPage.panel.whoDrew(px, py) }), [x, y]);
      if (t.writer !== t.expected) fail(`pixel ${x}, ${y}: the panel outlined call ${t.writer}, its last writer is ${t.expected}`);
      record(pixels, [t.landedMs - t.eventMs, t.frameMs - t.eventMs]);
      record(handler, [t.landedMs - t.dispatchMs, t.frameMs - t.dispatchMs]);
    }
    await page.mouse.move(5, 5);
  }
  await page.close();

  process.stdout.write(`chromium ${browser.version()}, ${webBuild}: calls ${firstCall} to ${lastCall} ` +
    `(${FROM_MS} to ${TO_MS} ms), ${places} places\n`);
  process.stdout.write('                          times  to the canvas: median  p99       max       ' +
    'to the frame: median  p99       max\n');
  const ms = (v) => `${v.toFixed(1)} ms`.padEnd(10);
  const row = (name, [a, b]) => {
    const x = a.slice().sort((p, q) => p - q);
    const y = b.slice().sort((p, q) => p - q);
    process.stdout.write(`${name.padEnd(26)}${String(x.length).padEnd(7)}${''.padEnd(15)}${ms(quantile(x, 0.5))}` +
      `${ms(quantile(x, 0.99))}${ms(x[x.length - 1])}${''.padEnd(14)}${ms(quantile(y, 0.5))}${ms(quantile(y, 0.99))}` +
      `${ms(y[y.length - 1])}\n`);
  };
  for (const kind of KINDS) row(kind, steps.get(kind));
  const all = [...steps.values()];
  row('all steps', [all.flatMap((s) => s[0]), all.flatMap((s) => s[1])]);
  row('who drew this (a pixel)', pixels);
  row('  from its dispatch', handler);
} finally {
  await browser.close();
  await server.stop();
}
