// The page as its visitors meet it, in headless chromium: phones held upright and on
// their side and a zoomed page, the keyboard reaching and working every control, a media
// player's keys and clicks, the addresses people paste, the end and its replay, reduced
// motion, a failed download tried again, the page offline once visited; axe-core finds
// nothing wrong in play, paused, on a phone and at the end.
//
// Run by ctest (exit status 77 = skipped: no web build, chromium or playwright-core).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import {
  comparePictures, launchChromium, openShowPage, pageTestNeeds, settled, showWaits, startServer, tempDir,
} from './harness.mjs';

const { site, render, chromiumPath, playwright, clockScript } = await pageTestNeeds();
const axeScript = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const work = tempDir('orbiflux-visitor-test-');
const waits = showWaits(render);
const total = waits.reduce((sum, w) => sum + w.ms, 0);

let server;
let browser;
before(async () => {
  server = await startServer(site);
  browser = await launchChromium(playwright, chromiumPath);
});
after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(work, { recursive: true, force: true });
});

// The page at the address's fragment, once the player has said where the show is.
function openPage(fragment = '', options = {}) {
  return openShowPage(browser, `${server.url}${fragment}`, clockScript, options);
}

const runTo = (page, ms) => page.evaluate(async (t) => {
  const reached = await window.virtualClock.runTo(t);
  await window.virtualClock.runTo(window.virtualClock.now());
  return reached;
}, ms);

const stills = new Map();
async function expectPicture(page, ms, what) {
  if (!stills.has(ms)) {
    const file = path.join(work, `at-${ms}.png`);
    execFileSync(render, ['--png', file, '--at', String(ms)]);
    stills.set(ms, fs.readFileSync(file));
  }
  const url = await page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
  const result = await comparePictures(page, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'), stills.get(ms));
  assert.equal(result.wrong, 0, `${what}: the picture at ${ms} ms, first wrong pixel ${JSON.stringify(result.first)}`);
}

async function expectAt(page, ms, paused, what) {
  const s = await settled(page);
  assert.equal(s.showMs, ms, `${what}: at ${ms} ms`);
  assert.equal(s.paused, paused, `${what}: ${paused ? 'paused' : 'playing'}`);
}

// A click on the middle of the picture, with a mouse.
async function clickPicture(page, clickCount = 1) {
  const b = await page.locator('#screen').boundingBox();
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2, { clickCount });
}

// axe-core's violations on the page as it is, one line each.
async function axeViolations(page) {
  // As the page stands once its fades are over.
  await page.waitForFunction(() => document.getAnimations().length === 0);
  await page.evaluate(axeScript);
  const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
  return found;
}

describe('the page on every screen', () => {
  test('the picture as large as the screen allows, the bar under it or thin over it, targets for fingers', async () => {
    const cases = [
      // CSS pixels, device pixel ratio, a touch screen, where the bar goes
      { name: 'a phone held upright', w: 390, h: 844, dpr: 3, touch: true, below: true },
      { name: 'a phone on its side', w: 844, h: 390, dpr: 3, touch: true, below: false },
      { name: 'a page zoomed to 200 %', w: 650, h: 500, dpr: 2, touch: false, below: false },
      { name: 'a desktop', w: 1280, h: 1024, dpr: 1, touch: false, below: false },
    ];
    for (const c of cases) {
      const { context, page, errors } = await openPage('', {
        viewport: { width: c.w, height: c.h }, deviceScaleFactor: c.dpr, hasTouch: c.touch, isMobile: c.touch });
      await runTo(page, 15000);
      if (c.touch) {
        const b = await page.locator('#screen').boundingBox();
        await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
      } else {
        await page.mouse.move(10, 10);
        await page.mouse.move(20, 20);
      }
      await page.waitForFunction(() => document.getElementById('bar').classList.contains('shown'));
      const seen = await page.evaluate(() => {
        const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
        const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
        return {
          picture: box(document.getElementById('screen')),
          bar: box(document.getElementById('bar')),
          targets: [...document.querySelectorAll('#bar button, #controls button, #timeline')].filter(shown)
            .map((el) => ({ id: el.id, ...box(el) })),
          hint: [...document.querySelectorAll('#controls kbd')].some(shown),
        };
      });
      const { picture, bar } = seen;
      const fit = Math.min(c.w / 640, c.h / 480);
      const scale = picture.w / 640;
      assert.ok(scale >= 0.75 * fit - 1e-9, `${c.name}: scale ${scale} of ${fit} that would fit`);
      assert.ok(Math.abs(picture.h / 480 - scale) * c.dpr < 1 / 480 * c.dpr + 1e-6 || Math.abs(picture.h - 480 * scale) * c.dpr < 1,
        `${c.name}: square pixels`);
      assert.ok(Number.isInteger(Math.round(picture.w * c.dpr * 1000) / 1000), `${c.name}: whole device pixels`);
      assert.ok(bar.x >= picture.x - 0.5 && bar.x + bar.w <= picture.x + picture.w + 0.5, `${c.name}: the bar as wide as the picture`);
      assert.ok(bar.y + bar.h <= c.h + 0.5, `${c.name}: the bar on the screen`);
      if (c.below) {
        assert.ok(bar.y >= picture.y + picture.h - 0.5, `${c.name}: the bar under the picture, covering none of it`);
      } else {
        assert.ok(bar.h <= 0.15 * picture.h, `${c.name}: over the picture, the bar is ${bar.h} of ${picture.h} px`);
      }
      const least = c.touch ? 44 : 24;
      for (const t of seen.targets) {
        assert.ok(t.w >= least && t.h >= least, `${c.name}: #${t.id} is ${t.w} x ${t.h} CSS px`);
      }
      assert.equal(seen.hint, !c.touch, `${c.name}: F11 named only where there is a keyboard`);
      assert.deepEqual(await axeViolations(page), [], `${c.name}: axe`);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });
});

describe('a media player\'s conventions', () => {
  test('the keyboard reaches every control in order, with a ring; a focused button keeps Space and Enter', async () => {
    const { context, page, errors } = await openPage();
    await runTo(page, 20000);
    const order = [];
    for (let i = 0; i < 9; i++) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => {
        const el = document.activeElement;
        const style = getComputedStyle(el);
        return `${el.id}${style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 ? '' : ' (no ring)'}`;
      }));
    }
    assert.deepEqual(order, ['fullscreen', 'explain', 'play', 'previous-chapter', 'next-chapter', 'timeline', 'slower', 'faster', 'link']);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('bar')).opacity === '1');  // the bar shows with the focus
    // Space on a focused button presses that button, not pause.
    await page.locator('#next-chapter').focus();
    const before = await settled(page);
    await page.keyboard.press('Space');
    const after = await settled(page);
    assert.equal(after.paused, false, 'Space pressed the button, and paused nothing');
    assert.ok(after.chapter === before.chapter + 1, `the next chapter: ${before.chapter} -> ${after.chapter}`);
    await page.locator('#play').focus();
    await page.keyboard.press('Enter');
    assert.equal((await settled(page)).paused, true, 'Enter on Play pauses');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the timeline is a slider: its keys, its value in words', async () => {
    const { context, page } = await openPage();
    await runTo(page, 20000);
    await page.locator('#timeline').focus();
    await page.keyboard.press('End');
    await expectAt(page, total, true, 'End');
    const cases = [
      { key: 'Home', lands: 0 },
      { key: 'ArrowRight', lands: 5000 },
      { key: 'ArrowUp', lands: 10000 },
      { key: 'ArrowDown', lands: 5000 },
      { key: 'PageUp', lands: 5000 + Math.round(total / 10) },
      { key: 'PageDown', lands: 5000 },
      { key: 'ArrowLeft', lands: 0 },
    ];
    for (const c of cases) {
      await page.keyboard.press(c.key);
      await expectAt(page, c.lands, true, `${c.key} on the slider`);
      await expectPicture(page, c.lands, c.key);
    }
    await page.keyboard.press('ArrowRight');
    await settled(page);
    const slider = await page.locator('#timeline').evaluate((t) => ({ role: t.getAttribute('role'), tabindex: t.tabIndex,
      now: t.getAttribute('aria-valuenow'), max: t.getAttribute('aria-valuemax'), text: t.getAttribute('aria-valuetext') }));
    const minutes = Math.floor(total / 60000);
    const seconds = Math.floor(total / 1000) % 60;
    assert.deepEqual(slider, { role: 'slider', tabindex: 0, now: '5000', max: String(total),
      text: `5 seconds of ${minutes} minute${minutes === 1 ? '' : 's'} ${seconds} seconds` });
    await context.close();
  });

  test('a click on the picture pauses and takes the page in hand; then the keys', async () => {
    const { context, page, errors } = await openPage();
    await runTo(page, 20000);
    assert.equal(await page.evaluate(() => window.orbifluxPage.player.used), false);
    await clickPicture(page);
    const paused = await settled(page);
    assert.equal(paused.paused, true, 'a click pauses');
    const at = paused.showMs;
    const cases = [
      { key: 'k', lands: at, paused: false },
      { key: 'k', lands: at, paused: true },
      { key: 'l', lands: at + 10000, paused: true },
      { key: 'j', lands: at, paused: true },
      { key: '5', lands: Math.round(total / 2), paused: true },
      { key: '0', lands: 0, paused: true },
      { key: '9', lands: Math.round((total * 9) / 10), paused: true },
      { key: 'Home', lands: 0, paused: true },
    ];
    for (const c of cases) {
      await page.keyboard.press(c.key);
      await expectAt(page, c.lands, c.paused, c.key);
    }
    for (const [key, speed] of [['Shift+>', 1], ['Shift+>', 2], ['Shift+<', 1], ['Shift+<', 0]]) {
      await page.keyboard.press(key);
      assert.equal((await settled(page)).speedLog2, speed, key);
    }
    // A double click goes fullscreen; its two clicks leave the show as it was.
    await clickPicture(page, 2);
    await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
    assert.equal((await settled(page)).paused, true, 'still paused after a double click');
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a tap on the picture shows the bar, and takes the page in hand, pausing nothing', async () => {
    const { context, page } = await openPage('', { hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } });
    await runTo(page, 20000);
    const b = await page.locator('#screen').boundingBox();
    await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
    await page.waitForFunction(() => document.getElementById('bar').classList.contains('shown'));
    assert.equal((await settled(page)).paused, false);
    assert.equal(await page.evaluate(() => window.orbifluxPage.player.used), true);
    await context.close();
  });
});

describe('addresses', () => {
  test('#t= in the forms of Media Fragments and of video sites, the end honoured', async () => {
    const cases = [
      { fragment: '#t=11.8s', startMs: 11800, endMs: null },
      { fragment: '#t=1m2s', startMs: 62000, endMs: null },
      { fragment: '#t=1m', startMs: 60000, endMs: null },
      { fragment: '#t=npt:0:01:02.5', startMs: 62500, endMs: null },
      { fragment: '#t=48.424,60', startMs: 48424, endMs: 60000 },
      { fragment: '#t=,2.5', startMs: 0, endMs: 2500 },
      { fragment: '#t=20,1m5s', startMs: 20000, endMs: 65000 },
    ];
    for (const c of cases) {
      const { context, page, errors } = await openPage(c.fragment);
      await expectAt(page, c.startMs, false, c.fragment);
      assert.equal(await page.evaluate(() => location.hash), '', `${c.fragment}: read, and taken out of the address`);
      assert.equal(await page.evaluate(() => window.orbifluxPage.player.used), true, `${c.fragment}: the page in hand`);
      if (c.endMs !== null) {
        await runTo(page, (await page.evaluate(() => performance.now())) + (c.endMs - c.startMs) + 1000);
        await expectAt(page, c.endMs, true, `${c.fragment}: held at its end`);
        await expectPicture(page, c.endMs, `${c.fragment} at its end`);
      }
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('on the open page, a fragment given again seeks again; one that names no moment says so', async () => {
    const { context, page } = await openPage();
    await runTo(page, 3000);
    for (let i = 0; i < 2; i++) {
      await page.evaluate(() => { location.hash = 't=20'; });
      await page.waitForFunction(() => window.orbifluxPage.player.current.showMs === 20000);
      await expectAt(page, 20000, false, `#t=20, time ${i + 1}`);
      await page.keyboard.press('ArrowRight');
      await page.waitForFunction(() => window.orbifluxPage.player.current.showMs === 25000);
    }
    await page.evaluate(() => { location.hash = 't=abc'; });
    await page.waitForFunction(() => !document.getElementById('link-note').hidden);
    assert.match(await page.locator('#link-note').textContent(), /no moment/);
    assert.equal(await page.evaluate(() => location.hash), '');
    await context.close();
  });
});

describe('the end, motion, downloads, offline', () => {
  test('the end offers Replay; Replay, Space and a new #t= play the show again', async () => {
    const ways = [
      { name: 'the Replay button', startMs: 0, act: (page) => page.locator('#overlay').click({ timeout: 5000 }) },
      { name: 'Space', startMs: 0, act: (page) => page.keyboard.press('Space') },
      { name: 'a new #t=', startMs: 30000, act: (page) => page.evaluate(() => { location.hash = 't=30'; }) },
    ];
    for (const w of ways) {
      const { context, page, errors } = await openPage('#t=80');
      await runTo(page, Infinity);
      await page.waitForFunction(() => document.body.dataset.state === 'ended');
      assert.equal(await page.locator('#overlay').getAttribute('aria-label'), 'Replay');
      assert.ok(await page.locator('#overlay').isVisible(), `${w.name}: Replay on view`);
      if (w.name === 'the Replay button') assert.deepEqual(await axeViolations(page), [], 'axe at the end');
      await w.act(page);
      await page.waitForFunction(() => document.body.dataset.state === 'running' && window.orbifluxPage.player.current !== null);
      await expectAt(page, w.startMs, false, w.name);
      await expectPicture(page, w.startMs, w.name);
      assert.equal(await page.locator('#console').textContent(), '', `${w.name}: the farewell has gone`);
      const end = await runTo(page, Infinity);
      assert.ok(end.nextDueMs === null);
      await page.waitForFunction(() => document.body.dataset.state === 'ended');
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('axe finds nothing wrong in play and paused', async () => {
    const { context, page } = await openPage();
    await runTo(page, 12000);
    await page.mouse.move(600, 900);
    await page.mouse.move(620, 950);
    await page.waitForFunction(() => document.getElementById('bar').classList.contains('shown'));
    assert.deepEqual(await axeViolations(page), [], 'in play');
    await page.locator('#play').click({ timeout: 5000 });
    await settled(page);
    assert.deepEqual(await axeViolations(page), [], 'paused');
    await context.close();
  });

  test('with reduced motion the page shows the first picture and waits for Play', async () => {
    const { context, page, errors } = await openPage('', { reducedMotion: 'reduce' });
    await expectAt(page, 0, true, 'waiting');
    await expectPicture(page, 0, 'the first picture');
    const at = await page.evaluate(() => performance.now());
    await runTo(page, at + 10000);
    assert.equal((await settled(page)).showMs, 0, 'nothing moves');
    assert.equal(await page.locator('#overlay').getAttribute('aria-label'), 'Play');
    assert.deepEqual(await axeViolations(page), [], 'axe, waiting');
    await page.locator('#overlay').click({ timeout: 5000 });
    await expectAt(page, 0, false, 'after Play');
    assert.ok(await page.locator('#overlay').isHidden());
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a failed download says so to the visitor, and Retry loads the show', async () => {
    for (const file of ['orbiflux.wasm', 'orbiflux.js']) {
      const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
      await context.addInitScript(clockScript);
      // Every request for the file fails until Retry, however often the browser asks.
      let failing = true;
      await context.route(`**/${file}*`, (r) => (failing ? r.abort('connectionreset') : r.continue()));
      const page = await context.newPage();
      const logged = [];
      page.on('console', (m) => logged.push(m.text()));
      await page.goto(server.url);
      await page.waitForFunction(() => document.body.dataset.state === 'halted');
      assert.match(await page.locator('#console').textContent(), /could not be downloaded\. Check your connection/);
      assert.ok(logged.some((t) => t.includes('make web')), `${file}: how to serve it, on the console`);
      failing = false;
      await page.locator('#retry').click({ timeout: 5000 });
      await page.waitForFunction(() => document.body.dataset.state === 'running');
      assert.ok(await page.locator('#retry').isHidden(), `${file}: Retry has gone`);
      // Once the show has come, what is fetched later may come from the browser's cache.
      const panelProgram = page.waitForRequest('**/orbiflux-explain.js*');
      await page.keyboard.press('e');
      assert.equal(new URL((await panelProgram).url()).search, '', `${file}: the panel's program is asked for as it is`);
      await context.close();
    }
  });

  test('once visited, the page plays offline', async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 }, serviceWorkers: 'allow' });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
    await context.setOffline(true);
    const failed = [];
    page.on('requestfailed', (r) => failed.push(r.url()));
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 30000 });
    assert.deepEqual(failed, []);
    await context.close();
  });
});
