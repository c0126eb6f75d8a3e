// The show's web page in headless chromium: what is on view during a wait is the
// headless renderer's picture of the same show time, the farewell line comes when the
// show ends, a failed start-up says so, and the page is laid out and loaded as it should.
//
// Run by ctest (exit status 77 = skipped: no web build, chromium or playwright-core).
// The show runs on a virtual clock (virtual_clock.js): the page and the program are the
// ones that ship, only the browser's clock is replaced, so every wait begins at exactly
// its show time whatever the machine's load, and the whole show takes seconds.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { comparePictures, launchChromium, pageTestNeeds, showWaits, startServer, tempDir } from './harness.mjs';

const { site, render, chromiumPath, playwright, clockScript } = await pageTestNeeds();
const FAILURE_TEXT = 'Graphics error: Graphics hardware not detected\nPress any key to halt:';
const FAREWELL = 'Shit olipa lyhyt;-)';
const HALTED = 'Halted. Reload the page to try again.';
const work = tempDir('orbiflux-web-test-');

let server;
let browser;
before(async () => {
  server = await startServer(site);
  browser = await launchChromium(playwright, chromiumPath);
  process.stderr.write(`page_test: chromium ${browser.version()}\n`);
});
after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(work, { recursive: true, force: true });
});

// The moments to look at, each the middle of one wait. Long holds (the logo's, the
// title cards, the credits') are found by their length, so scenes need no entry here.
function moments(waits) {
  const found = [];
  const at = (name, w) => w && found.push({ name, atMs: w.startMs + Math.floor(w.ms / 2) });
  at('the growing box at its full size', waits.find((w) => w.after === 'fillpoly 4 36 49 604 49 604 431 36 431'));
  // The curtains half way down: their lower edge crosses the picture.
  const halfway = waits.filter((w) => w.after === 'fillpoly 4 0 240 640 240 640 1 0 1');
  halfway.forEach((w, i) => at(`curtain ${i + 1} half way down`, w));
  waits.filter((w) => w.ms >= 1000).slice(0, 8).forEach((w) => at(`the ${w.ms} ms hold at ${w.startMs} ms`, w));
  at('the last wait of the show', waits[waits.length - 1]);
  // The clock only runs forwards.
  return found.sort((a, b) => a.atMs - b.atMs);
}

async function openShow(context) {
  const page = await context.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(server.url);
  return { page, requests, errors };
}

describe('the show on a virtual clock', () => {
  test('each wait shows the headless picture of its show time; keys change nothing; then the farewell line', async () => {
    const waits = showWaits(render);
    const chosen = moments(waits);
    assert.ok(chosen.length >= 2, 'the trace has the moments to look at');
    const context = await browser.newContext({ viewport: { width: 1300, height: 1000 } });
    await context.addInitScript(clockScript);
    const { page, requests, errors } = await openShow(context);
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    const compare = await context.newPage();

    for (const m of chosen) {
      const held = await page.evaluate((ms) => window.virtualClock.runTo(ms), m.atMs);
      assert.ok(held.nextDueMs !== null && held.nowMs <= m.atMs && held.nextDueMs > m.atMs,
        `${m.name}: the show waits through ${m.atMs} ms (clock ${held.nowMs}, next ${held.nextDueMs})`);
      const box = await page.locator('#screen').boundingBox();
      const shot = await page.screenshot({ clip: box });
      const expectedFile = path.join(work, `at-${m.atMs}.png`);
      execFileSync(render, ['--png', expectedFile, '--at', String(m.atMs)]);
      const result = await comparePictures(compare, shot, fs.readFileSync(expectedFile));
      if (result.error || result.wrong !== 0) fs.writeFileSync(path.join(work, `shot-${m.atMs}.png`), shot);
      assert.equal(result.error, undefined, m.name);
      assert.equal(result.scale, 2, `${m.name}: shown at twice the size`);
      assert.equal(result.wrong, 0, `${m.name} at ${m.atMs} ms: first wrong pixel ${JSON.stringify(result.first)}`);
    }

    // Keys are not read during the show: they neither shorten nor stop it.
    for (const key of ['a', 'Enter', 'Escape', 'Control+c']) await page.keyboard.press(key);
    const end = await page.evaluate(() => window.virtualClock.runTo(Infinity));
    const total = waits.reduce((sum, w) => sum + w.ms, 0);
    assert.equal(end.nowMs, total, 'the show ends after the sum of its waits');
    await page.waitForFunction(() => document.body.dataset.state === 'ended');
    await page.waitForFunction((text) => document.getElementById('console').textContent === text, FAREWELL);
    const timing = await page.evaluate(() => ({ shows: window.orbifluxPage.timing.shows,
      waits: window.orbifluxPage.timing.overshootMs.length }));
    assert.deepEqual(timing, { shows: waits.length, waits: waits.length }, 'every wait on view, each ended once');

    // Below the picture when there is room, and always on view.
    const picture = await page.locator('#screen').boundingBox();
    const line = await page.locator('#console').boundingBox();
    assert.ok(line.y >= picture.y + picture.height - line.height && line.y + line.height <= 1000, 'the line is on view');
    assert.ok(await page.locator('#screen').isVisible(), 'the last picture stays');

    const origin = new URL(server.url).origin;
    assert.deepEqual(requests.filter((u) => !u.startsWith(`${origin}/`) && !u.startsWith('data:')), [], 'no other host');
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the page', () => {
  // The page's text as the viewer sees it: the console, and the status line under it.
  const readText = (page) => page.evaluate(() => {
    const consoleText = document.getElementById('console');
    const status = document.getElementById('status');
    return {
      state: document.body.dataset.state,
      console: consoleText.textContent,
      status: status.hidden ? null : status.textContent,
      statusBelowConsole: status.hidden || status.getBoundingClientRect().top >= consoleText.getBoundingClientRect().bottom,
    };
  });

  test('a failed start-up shows its text instead of the picture and halts, on a key when it asks for one', async () => {
    const missing = 'Orbiflux could not be downloaded. Check your connection, then press Retry.';
    const notFound = (r) => r.fulfill({ status: 404, body: 'not found' });
    const asFile = 'Orbiflux could not be loaded: serve this folder over HTTP instead of opening it as a file, e.g. with make serve.';
    const cases = [
      { name: 'no WebAssembly', script: 'delete globalThis.WebAssembly;', says: FAILURE_TEXT, asksForKey: true },
      { name: 'no canvas to draw on', script: 'HTMLCanvasElement.prototype.getContext = function () { return null; };',
        says: FAILURE_TEXT, asksForKey: true },
      // Not the show's failure: the page says what is wrong instead, and asks for nothing.
      { name: 'orbiflux.wasm missing', route: '**/orbiflux.wasm', answer: notFound, says: missing, asksForKey: false },
      { name: 'orbiflux.js missing', route: '**/orbiflux.js', answer: notFound, says: missing, asksForKey: false },
      { name: 'orbiflux.wasm not WebAssembly', route: '**/orbiflux.wasm',
        answer: (r) => r.fulfill({ status: 200, contentType: 'application/wasm', body: 'not a program' }),
        says: missing, asksForKey: false },
      { name: 'the connection lost', route: '**/orbiflux.wasm', answer: (r) => r.abort('connectionreset'),
        says: missing, asksForKey: false },
      { name: 'orbiflux.wasm cut short', route: '**/orbiflux.wasm',
        answer: (r) => r.fulfill({ status: 200, contentType: 'application/wasm',
          body: fs.readFileSync(path.join(site, 'orbiflux.wasm')).subarray(0, 30000) }),
        says: missing, asksForKey: false },
      { name: 'opened as a file', url: pathToFileURL(path.join(site, 'index.html')).href, says: asFile, asksForKey: false },
    ];
    for (const c of cases) {
      const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
      if (c.script) await context.addInitScript(c.script);
      if (c.route) await context.route(c.route, c.answer);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(c.url ?? server.url);
      await page.waitForFunction(() => ['failed', 'halted'].includes(document.body.dataset.state));
      assert.equal(await page.locator('#screen').isVisible(), false, `${c.name}: no picture`);
      if (c.asksForKey) {
        assert.deepEqual(await readText(page), { state: 'failed', console: c.says, status: null, statusBelowConsole: true },
          `${c.name}: waits for the key`);
        await page.keyboard.press('x');
        await page.waitForFunction(() => document.body.dataset.state === 'halted', null, { timeout: 5000 });
      }
      // The text stays, and a line under it says what has become of the show.
      assert.deepEqual(await readText(page), { state: 'halted', console: c.says, status: HALTED, statusBelowConsole: true },
        `${c.name}: halted`);
      assert.ok(await page.locator('#status').isVisible(), `${c.name}: the halt is on view`);
      // A download that failed can be tried again; the rest cannot.
      assert.equal(await page.locator('#retry').isVisible(), c.says === missing, `${c.name}: Retry`);
      assert.deepEqual(errors, [], `${c.name}: nothing thrown`);
      await context.close();
    }
  });

  test('plays when the server does not say that orbiflux.wasm is WebAssembly', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.addInitScript(clockScript);
    const wasm = fs.readFileSync(path.join(site, 'orbiflux.wasm'));
    await context.route('**/orbiflux.wasm', (r) => r.fulfill({ status: 200, contentType: 'application/octet-stream', body: wasm }));
    const { page, errors } = await openShow(context);
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('asks for its files all at once, says it is loading from the moment the page comes, and how much has come', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.addInitScript(clockScript);
    // Every text the sign shows, as it changes.
    await context.addInitScript(() => {
      window.signs = [];
      document.addEventListener('DOMContentLoaded', () => {
        const status = document.getElementById('status');
        const seen = () => window.signs.push(status.hidden ? null : status.textContent);
        seen();
        new MutationObserver(seen).observe(status, { childList: true, characterData: true, subtree: true, attributes: true });
      });
    });
    // A slow link: nothing but the page itself comes before the loading sign has been
    // seen, and orbiflux.wasm not before the page's scripts have run.
    let releaseRest;
    const restHeld = new Promise((resolve) => { releaseRest = resolve; });
    let releaseWasm;
    const wasmHeld = new Promise((resolve) => { releaseWasm = resolve; });
    const events = [];
    await context.route(`${server.url}*`, async (route) => {
      const file = new URL(route.request().url()).pathname.slice(1);
      // The service worker asks for every file again, to keep them, once the page is in.
      if (route.request().serviceWorker() !== null) return route.continue();
      events.push(`asked ${file}`);
      if (file !== '') await restHeld;
      if (file === 'orbiflux.wasm') await wasmHeld;
      await route.continue();
    });
    const page = await context.newPage();
    page.on('requestfinished', (r) => events.push(`got ${new URL(r.url()).pathname.slice(1)}`));
    const loaded = page.goto(server.url);

    // Before any style sheet or script has come.
    await page.waitForFunction(() => document.getElementById('status')?.textContent === 'Loading…');
    const sign = await page.locator('#status').boundingBox();
    assert.deepEqual([sign.x, sign.y], [80, 60], 'where the text screen begins');
    assert.ok(await page.locator('#status').isVisible(), 'on view');
    assert.equal(await page.locator('#screen').isVisible(), false, 'no picture yet');
    releaseRest();
    await page.waitForFunction(() => window.orbifluxPage !== undefined && getComputedStyle(document.getElementById('text')).position === 'absolute');
    const loading = await readText(page);
    assert.deepEqual(loading, { state: 'loading', console: '', status: 'Loading…', statusBelowConsole: true });
    assert.deepEqual(await page.locator('#status').boundingBox().then((b) => [b.x, b.y]), [80, 60], 'still there');

    releaseWasm();
    await loaded;
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    assert.equal(await page.locator('#status').isVisible(), false, 'the sign has gone');
    assert.ok(await page.locator('#screen').isVisible());
    const signs = await page.evaluate(() => window.signs);
    assert.ok(signs.some((t) => /^Loading… \d+ (%|kB)$/.test(t)), `how much has come: ${signs}`);

    const files = ['page.css', 'controls.js', 'page.js', 'orbiflux.js', 'orbiflux.wasm'];
    const firstGot = events.findIndex((e) => files.some((f) => e === `got ${f}`));
    for (const f of files) {
      assert.equal(events.filter((e) => e === `asked ${f}`).length, 1, `${f} asked for once: ${events}`);
      assert.ok(events.indexOf(`asked ${f}`) < firstGot, `${f} asked for before any came: ${events}`);
    }
    await context.close();
  });

  test('takes the largest whole scale that fits, centred on whole device pixels', async () => {
    const cases = [
      // viewport in CSS pixels, device pixel ratio, then the picture's box in device pixels
      { w: 640, h: 480, dpr: 1, box: [0, 0, 640, 480] },
      { w: 1300, h: 1000, dpr: 1, box: [10, 20, 1280, 960] },
      // Twice would leave a third of the room unused: the scale that fits instead.
      { w: 1919, h: 1440, dpr: 1, box: [0, 0, 1919, 1439] },
      { w: 1920, h: 1080, dpr: 1, box: [320, 60, 1280, 960] },
      { w: 1920, h: 1440, dpr: 1, box: [0, 0, 1920, 1440] },
      { w: 700, h: 520, dpr: 2, box: [60, 40, 1280, 960] },
      { w: 1000, h: 800, dpr: 1.5, box: [110, 120, 1280, 960] },
      // No room under it for the bar, which would take more than its share over it:
      // the picture makes room for it (two lines, as narrow as it is).
      { w: 320, h: 300, dpr: 1, box: [11, 0, 298, 224] },
    ];
    for (const c of cases) {
      const context = await browser.newContext({ viewport: { width: c.w, height: c.h }, deviceScaleFactor: c.dpr });
      await context.addInitScript(clockScript);
      const { page } = await openShow(context);
      await page.waitForFunction(() => document.body.dataset.state === 'running');
      const b = await page.locator('#screen').boundingBox();
      const box = [b.x, b.y, b.width, b.height].map((v) => Math.round(v * c.dpr));
      assert.deepEqual(box, c.box, `${c.w}x${c.h} at ${c.dpr}`);
      const style = await page.evaluate(() => getComputedStyle(document.getElementById('screen')).imageRendering);
      assert.equal(style, 'pixelated');
      await context.close();
    }
  });

  // The controls as the viewer finds them: how much they show, whether the button is
  // what a click at its centre reaches, and what it says.
  const readControls = (page) => page.evaluate(() => {
    const button = document.getElementById('fullscreen');
    const r = button.getBoundingClientRect();
    const style = getComputedStyle(button);
    return {
      fullscreen: document.fullscreenElement?.id ?? null,
      opacity: Number(getComputedStyle(document.getElementById('controls')).opacity),
      onTop: button.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)),
      focused: document.activeElement === button,
      ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
      says: button.textContent.replace(/\s+/g, ' ').trim(),
    };
  });
  // In or out of fullscreen, once the page has followed the change (the event comes a
  // moment after document.fullscreenElement changes).
  const fullscreenSettles = (page, full) => page.waitForFunction(
    (want) => (document.fullscreenElement !== null) === want
      && document.getElementById('fullscreen').title.startsWith(want ? 'Exit' : 'Fullscreen'),
    full, { timeout: 5000 });
  const controlsShow = (page, opacity) => page.waitForFunction(
    (want) => Number(getComputedStyle(document.getElementById('controls')).opacity) === want, opacity);

  test('goes fullscreen with F11 and with its button, and the button, on view there, leaves it', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.addInitScript(clockScript);
    const { page } = await openShow(context);
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    const button = page.locator('#fullscreen');
    assert.equal((await readControls(page)).opacity, 0, 'out of sight until the pointer moves');

    await page.keyboard.press('F11');
    await fullscreenSettles(page, true);
    await page.keyboard.press('F11');
    await fullscreenSettles(page, false);

    await page.mouse.move(400, 300);
    await page.mouse.move(790, 10);
    await button.click({ timeout: 5000 });
    await fullscreenSettles(page, true);
    await page.mouse.move(400, 300);
    await page.mouse.move(780, 12);
    await controlsShow(page, 1);
    assert.deepEqual(await readControls(page),
      { fullscreen: 'stage', opacity: 1, onTop: true, focused: false, ring: false, says: 'Exit fullscreen Esc' });
    await button.click({ timeout: 5000 });
    await fullscreenSettles(page, false);
    assert.equal((await readControls(page)).says, 'Fullscreen F11');
    await context.close();
  });

  test('a tap brings the button on view without pressing it; a tap on it then goes fullscreen', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 }, hasTouch: true });
    await context.addInitScript(clockScript);
    const { page } = await openShow(context);
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    const b = await page.locator('#fullscreen').boundingBox();
    const onButton = [b.x + b.width / 2, b.y + b.height / 2];

    await page.touchscreen.tap(...onButton);
    await page.waitForFunction(() => Number(getComputedStyle(document.getElementById('controls')).opacity) > 0);
    assert.equal((await readControls(page)).fullscreen, null, 'the unseen button pressed nothing');
    await page.touchscreen.tap(...onButton);
    await fullscreenSettles(page, true);
    await context.close();
  });

  test('Tab brings the button on view with a focus ring, in the window and in fullscreen', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.addInitScript(clockScript);
    const { page } = await openShow(context);
    await page.waitForFunction(() => document.body.dataset.state === 'running');

    await page.keyboard.press('Tab');
    await controlsShow(page, 1);
    assert.deepEqual(await readControls(page),
      { fullscreen: null, opacity: 1, onTop: true, focused: true, ring: true, says: 'Fullscreen F11' });
    // Pressed from the keyboard, it keeps the focus, on view in fullscreen too.
    await page.keyboard.press('Enter');
    await fullscreenSettles(page, true);
    assert.deepEqual(await readControls(page),
      { fullscreen: 'stage', opacity: 1, onTop: true, focused: true, ring: true, says: 'Exit fullscreen Esc' });
    await page.keyboard.press('Enter');
    await fullscreenSettles(page, false);
    // Without the focus, out of sight again.
    await page.evaluate(() => document.activeElement.blur());
    await controlsShow(page, 0);
    await context.close();
  });
});
