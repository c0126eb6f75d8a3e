// The page's panel "How it is drawn" in headless chromium, at a moment of every chapter:
// its calls are the trace's lines of the frame on view, with their sources; a chosen
// call shows exactly the headless renderer's canvas right after it (--after-call), also
// when stepped to across waits; the outlined pixels are those the call changed; the
// pixel under the pointer names its last writer; the source highlighted is the call's.
// Open, on a desktop and on a phone held upright (the panel below the picture, a tap
// on a call choosing it), axe-core finds nothing wrong.
//
// Run by ctest (exit status 77 = skipped: no web build, chromium or playwright-core).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import {
  comparePictures, launchChromium, openShowPage, pageTestNeeds, showWaits, startServer, tempDir,
} from './harness.mjs';

const { site, render, chromiumPath, playwright, clockScript } = await pageTestNeeds();
const axeScript = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const work = tempDir('orbiflux-panel-test-');
const waits = showWaits(render).filter((w) => w.ms > 0);

// A moment in each chapter: the start-up's logo, its letters, the curtain, the scenes,
// the star destroyer, the credits.
const MOMENTS = [4000, 5750, 11800, 30000, 48424, 62619, 84500];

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

function waitHolding(ms) {
  return waits.find((w) => w.startMs <= ms && ms < w.startMs + w.ms);
}

// The trace with sources of the calls made at show time ms: one frame's.
function frameTrace(startMs) {
  return execFileSync(render, ['--trace', '-', '--sources', '--from', String(startMs), '--to', String(startMs + 1)],
    { encoding: 'utf8' });
}

const afterCalls = new Map();
function afterCall(n) {
  if (!afterCalls.has(n)) {
    const file = path.join(work, `after-${n}.png`);
    execFileSync(render, ['--png', file, '--after-call', String(n)]);
    afterCalls.set(n, fs.readFileSync(file));
  }
  return afterCalls.get(n);
}

// The palette indexes' colours of a headless PNG, one a pixel, decoded by the browser.
async function pixelsOf(page, png) {
  return page.evaluate(async (b64) => {
    const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = c.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    return [...new Uint32Array(ctx.getImageData(0, 0, bitmap.width, bitmap.height).data.buffer)];
  }, png.toString('base64'));
}

async function expectCanvasAfter(page, n, what) {
  const url = await page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
  const shot = Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
  const result = await comparePictures(page, shot, afterCall(n));
  if (result.error || result.wrong !== 0) fs.writeFileSync(path.join(work, `canvas-after-${n}.png`), shot);
  assert.equal(result.error, undefined, what);
  assert.equal(result.wrong, 0, `${what}: the canvas after call ${n}, first wrong pixel ${JSON.stringify(result.first)}`);
}

// The page, with room for the panel beside the picture.
function openPage(options = {}) {
  return openShowPage(browser, server.url, clockScript, { viewport: { width: 1400, height: 800 }, ...options });
}

// Once the program waits with every command taken and the panel holds call n.
async function selected(page, n) {
  await page.waitForFunction((k) => window.orbifluxPage.player.idle
    && window.orbifluxPage.panel?.current?.selected === k, n);
  return page.evaluate(() => {
    const f = window.orbifluxPage.panel.current;
    return { first: f.first, lines: f.lines, selected: f.selected, startMs: f.startMs, count: f.calls.length };
  });
}

// axe-core's violations on the page as it is, one line each, once its fades are over (the
// show paused, the virtual clock runs on to end them).
async function axeViolations(page) {
  await page.evaluate(() => window.virtualClock.runTo(window.virtualClock.now() + 5000));
  await page.waitForFunction(() => document.getAnimations().length === 0);
  await page.evaluate(axeScript);
  return page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
}

// The screen point of picture pixel (x, y), at its centre.
async function pointOf(page, x, y) {
  const r = await page.locator('#screen').boundingBox();
  return { x: r.x + ((x + 0.5) * r.width) / 640, y: r.y + ((y + 0.5) * r.height) / 480 };
}

describe('the panel "How it is drawn"', () => {
  for (const ms of MOMENTS) {
    test(`at ${ms} ms: the frame's calls, a call's canvas, its outline, who drew a pixel, its source`, async () => {
      const wait = waitHolding(ms);
      const trace = frameTrace(wait.startMs);
      const lines = trace.split('\n').filter((l) => l !== '');
      const { context, page, errors } = await openPage();
      await page.evaluate((t) => { location.hash = `t=${t / 1000}`; }, wait.startMs);
      await page.waitForFunction((t) => window.orbifluxPage.player.current.showMs === t && window.orbifluxPage.player.idle,
        wait.startMs);
      await page.keyboard.press('e');
      await page.waitForFunction(() => window.orbifluxPage.panel?.current && window.orbifluxPage.panel.sourcesLoaded);
      const last = await page.evaluate(() => window.orbifluxPage.panel.current.selected);
      const frame = await selected(page, last);

      // The calls since the last wait and the wait that shows them, as the trace has them.
      assert.equal(frame.startMs, wait.startMs, 'the frame on view');
      assert.equal(frame.lines, trace, 'the calls are the trace lines of the frame, with their sources');
      assert.equal(frame.selected, frame.first + lines.length - 1, 'the wait itself is selected');
      assert.match(lines[lines.length - 1], /^delay /);
      await expectCanvasAfter(page, frame.selected, 'the wait');

      // A click on a call in the middle: the canvas right after it.
      const k = Math.floor((lines.length - 1) / 2);
      const n = frame.first + k;
      await page.locator(`#call-${n}`).click();
      await selected(page, n);
      await expectCanvasAfter(page, n, `call ${n} clicked`);

      // Its source line is the one highlighted.
      const place = lines[k].split('\t')[1].split('<')[0];
      const highlighted = await page.evaluate(() => window.orbifluxPage.panel.highlighted);
      assert.equal(`${highlighted.path}:${highlighted.line}`, place, 'the highlighted line is the call\'s');
      assert.equal(await page.locator('#panel-code .src.on').getAttribute('data-line'), String(highlighted.line));

      // Up and Down in the list step a call.
      await page.keyboard.press('ArrowDown');
      await selected(page, n + 1);
      await expectCanvasAfter(page, n + 1, 'Down');
      await page.keyboard.press('ArrowUp');
      await selected(page, n);

      // Hovering each call that changed something: exactly the pixels it changed are
      // outlined; pointing at one of them names the call that last wrote it.
      const drawing = lines.map((l, i) => i).filter((i) => /^(line|bar|fillpoly|circle|rectangle|outtextxy) /.test(lines[i]));
      assert.ok(drawing.length > 0, 'the frame draws');
      const j = drawing[Math.floor(drawing.length / 2)];
      const m = frame.first + j;
      const before = await pixelsOf(page, afterCall(m - 1));
      const afterM = await pixelsOf(page, afterCall(m));
      const changed = [];
      for (let p = 0; p < before.length; p++) if (before[p] !== afterM[p]) changed.push(p);
      await page.locator(`#call-${m}`).hover();
      const outlined = await page.evaluate(() => window.orbifluxPage.panel.outlined);
      assert.deepEqual([...outlined].sort((a, b) => a - b), changed, `call ${m}: the outlined pixels are those it changed`);

      if (changed.length > 0) {
        const p = changed[Math.floor(changed.length / 2)];
        const at = await pointOf(page, p % 640, Math.floor(p / 640));
        await page.mouse.move(at.x, at.y);
        const writer = await page.evaluate(() => window.orbifluxPage.panel.outlinedCall);
        assert.ok(writer >= m && writer <= frame.first + lines.length - 1, `pixel ${p}: its last writer ${writer} comes at or after ${m}`);
        const end = await pixelsOf(page, afterCall(frame.first + lines.length - 1));
        const byWriter = await pixelsOf(page, afterCall(writer));
        assert.equal(byWriter[p], end[p], `pixel ${p} is as its last writer ${writer} left it`);
        assert.match(lines[writer - frame.first], /^(line|bar|fillpoly|circle|rectangle|outtextxy) /);
        if (writer === m) assert.equal(await page.locator(`#call-${m}.pointed`).count(), 1, 'the writer is marked in the list');
      }

      // Alt+. past the wait goes on to the next frame's first call; Alt+, comes back.
      await page.mouse.move(5, 5);
      const lastCall = frame.first + lines.length - 1;
      await page.locator(`#call-${lastCall}`).click();
      await selected(page, lastCall);
      await page.keyboard.press('Alt+.');
      const next = await selected(page, lastCall + 1);
      assert.equal(next.first, lastCall + 1, 'a new frame begins after the wait');
      await expectCanvasAfter(page, lastCall + 1, 'Alt+. across the wait');
      await page.keyboard.press('Alt+,');
      const back = await selected(page, lastCall);
      assert.equal(back.first, frame.first, 'back in the frame before');
      await expectCanvasAfter(page, lastCall, 'Alt+, back across the wait');

      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test('two and three steps back across waits, played on from there, the panel closed there', async () => {
    const { context, page, errors } = await openPage();
    const wait = waitHolding(30000);
    await page.evaluate((t) => { location.hash = `t=${t / 1000}`; }, wait.startMs);
    await page.waitForFunction((t) => window.orbifluxPage.player.current.showMs === t && window.orbifluxPage.player.idle,
      wait.startMs);
    await page.keyboard.press('e');
    await page.waitForFunction(() => window.orbifluxPage.panel?.current && window.orbifluxPage.panel.sourcesLoaded);
    const held = await page.evaluate(() => window.orbifluxPage.panel.current);
    const goTo = (n) => page.evaluate((k) => window.orbifluxPage.player.explain('afterCall', k), n);

    // From each frame's first call, Alt+, goes to the last call of the frame before.
    const frames = [{ first: held.first, last: held.first + held.calls.length - 1, startMs: held.startMs }];
    for (let depth = 1; depth <= 3; depth++) {
      await goTo(frames[0].first);
      await selected(page, frames[0].first);
      await page.keyboard.press('Alt+,');
      const f = await selected(page, frames[0].first - 1);
      assert.equal(f.first + f.count - 1, frames[0].first - 1, `${depth} back: the frame before's last call`);
      assert.ok(f.startMs < frames[0].startMs, `${depth} back: an earlier wait`);
      await expectCanvasAfter(page, frames[0].first - 1, `${depth} step(s) back across waits`);
      frames.unshift({ first: f.first, last: f.first + f.count - 1, startMs: f.startMs });
    }

    // Played on, the kept frame's wait runs out and each frame after it comes in turn, as
    // in a plain run, and then the frames after the one held.
    await page.keyboard.press('k');
    await page.waitForFunction(() => window.orbifluxPage.player.current.paused === false);
    let before = frames[0];
    for (let i = 1; i < frames.length + 2; i++) {
      const onView = await page.evaluate(() => window.orbifluxPage.panel.current.startMs);
      const w = waitHolding(onView);
      await page.evaluate(async (t) => {
        await window.virtualClock.runTo(t);
        await window.virtualClock.runTo(window.virtualClock.now());
      }, (await page.evaluate(() => window.virtualClock.now())) + (w.startMs + w.ms - onView));
      await page.waitForFunction((t) => window.orbifluxPage.panel.current.startMs > t
        && window.orbifluxPage.player.idle, onView);
      const f = await page.evaluate(() => window.orbifluxPage.panel.current);
      const last = f.first + f.calls.length - 1;
      if (i < frames.length) {
        assert.equal(f.first, frames[i].first, `played on: the frame ${frames.length - 1 - i} before the held one`);
        assert.equal(f.startMs, frames[i].startMs);
      } else {
        assert.equal(f.first, before.last + 1, `played on: frame ${i - frames.length + 1} after the held one`);
      }
      assert.equal(f.startMs, before.startMs + waitHolding(before.startMs).ms, 'played on: the wait after the one before');
      before = { first: f.first, last, startMs: f.startMs };
      assert.equal(f.selected, last, 'played on: the frame as its wait shows it');
      await expectCanvasAfter(page, last, `played on, frame ${i}`);
    }

    // Closed from a kept frame, the show goes on unexplained from that frame's wait.
    await page.keyboard.press('k');
    await page.waitForFunction(() => window.orbifluxPage.player.current.paused === true);
    await goTo(frames[0].last);
    await selected(page, frames[0].last);
    await page.keyboard.press('e');
    await page.waitForFunction((t) => window.orbifluxPage.player.idle
      && window.orbifluxPage.player.current.showMs === t, frames[0].startMs);
    assert.equal(await page.evaluate(() => window.orbifluxPage.panel.open), false);
    await expectCanvasAfter(page, frames[0].last, 'the panel closed from a kept frame');

    assert.deepEqual(errors, []);
    await context.close();
  });

  test('open on a desktop and on a phone: beside or below the picture, a call chosen by a click or a tap, axe finds nothing', async () => {
    const cases = [
      // CSS pixels, device pixel ratio, a touch screen, the panel below the picture
      { name: 'a desktop', w: 1400, h: 800, dpr: 1, touch: false, below: false },
      { name: 'a phone held upright', w: 390, h: 844, dpr: 3, touch: true, below: true },
    ];
    const wait = waitHolding(62619);
    for (const c of cases) {
      const { context, page, errors } = await openPage({
        viewport: { width: c.w, height: c.h }, deviceScaleFactor: c.dpr, hasTouch: c.touch, isMobile: c.touch });
      await page.evaluate((t) => { location.hash = `t=${t / 1000}`; }, wait.startMs);
      await page.waitForFunction((t) => window.orbifluxPage.player.current.showMs === t && window.orbifluxPage.player.idle,
        wait.startMs);
      await page.keyboard.press('e');
      await page.waitForFunction(() => window.orbifluxPage.panel?.current && window.orbifluxPage.panel.sourcesLoaded);
      const frame = await selected(page, await page.evaluate(() => window.orbifluxPage.panel.current.selected));
      const n = frame.first + Math.floor(frame.count / 2);
      if (c.touch) await page.locator(`#call-${n}`).tap();
      else await page.locator(`#call-${n}`).click();
      await selected(page, n);
      await expectCanvasAfter(page, n, `${c.name}: call ${n} ${c.touch ? 'tapped' : 'clicked'}`);

      const box = async (sel) => page.locator(sel).boundingBox();
      const picture = await box('#screen');
      const panel = await box('#panel');
      if (c.below) {
        assert.ok(panel.y >= picture.y + picture.height - 0.5, `${c.name}: the panel below the picture, covering none of it`);
        assert.ok(panel.x <= 0.5 && panel.x + panel.width >= c.w - 0.5, `${c.name}: the panel as wide as the screen`);
      } else {
        assert.ok(panel.x >= picture.x + picture.width - 0.5, `${c.name}: the panel beside the picture, covering none of it`);
      }
      assert.ok(panel.y + panel.height <= c.h + 0.5, `${c.name}: the panel on the screen`);
      assert.deepEqual(await axeViolations(page), [], `${c.name}: axe`);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('closed, the panel leaves the page as it was; e opens and closes it, the button says so', async () => {
    const { context, page, errors } = await openPage();
    assert.equal(await page.locator('#panel').isHidden(), true);
    assert.equal(await page.evaluate(() => document.querySelector('script[src="panel.js"]')), null, 'panel.js is not fetched');
    await page.keyboard.press('e');
    await page.waitForFunction(() => window.orbifluxPage.panel?.open === true);
    assert.equal(await page.locator('#explain').getAttribute('aria-expanded'), 'true');
    await page.keyboard.press('e');
    await page.waitForFunction(() => window.orbifluxPage.panel.open === false);
    assert.equal(await page.locator('#panel').isHidden(), true);
    assert.equal(await page.locator('#explain').getAttribute('aria-expanded'), 'false');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a panel file that fails to come leaves the show playing and is asked for again at the next press, alone', async () => {
    // The file that fails, and how often the panel's program is fetched in all.
    const cases = [
      { file: 'panel.js', explainFetches: 1 },
      { file: 'orbiflux-explain.wasm', explainFetches: 2 },
    ];
    for (const c of cases) {
      const { context, page, errors } = await openPage();
      let failing = true;
      let explainFetches = 0;
      await page.route('**/*', (r) => {
        const file = new URL(r.request().url()).pathname.slice(1);
        if (file === 'orbiflux-explain.wasm') explainFetches += 1;
        return failing && file === c.file ? r.abort('connectionreset') : r.continue();
      });
      const failed = page.waitForEvent('console', (m) => m.text().includes(`${c.file} could not be`));
      await page.keyboard.press('e');
      await failed;
      assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', `${c.file}: the show plays on`);
      assert.equal(await page.evaluate(() => window.orbifluxPage.panel), null, `${c.file}: no panel`);
      failing = false;
      await page.keyboard.press('e');
      await page.waitForFunction(() => window.orbifluxPage.panel?.open === true);
      assert.equal(explainFetches, c.explainFetches, `${c.file}: the panel's program fetched again only if it failed`);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('a panel program that cannot start in place of the one running halts the page with its line', async () => {
    // An orbiflux-explain.wasm of another build: it compiles, but wants an import that
    // the script does not give, so it fails once the show before has been stopped.
    const stranger = Buffer.from([
      0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // "\0asm", version 1
      0x01, 0x04, 0x01, 0x60, 0x00, 0x00,  // types: () -> ()
      0x02, 0x0e, 0x01, 0x03, 0x65, 0x6e, 0x76, 0x06, 0x61, 0x62, 0x73, 0x65, 0x6e, 0x74, 0x00, 0x00,  // env.absent
    ]);
    const { context, page, errors } = await openPage();
    await page.route('**/orbiflux-explain.wasm*', (r) => r.fulfill({ contentType: 'application/wasm', body: stranger }));
    const logged = [];
    page.on('console', (m) => logged.push(m.text()));
    await page.keyboard.press('e');
    await page.waitForFunction(() => document.body.dataset.state === 'halted');
    assert.equal(await page.locator('#status').textContent(), 'Halted. Reload the page to try again.');
    assert.ok(await page.locator('#bar').isHidden(), 'no bar that nothing would answer');
    assert.equal(await page.evaluate(() => window.orbifluxPage.panel), null);
    assert.ok(logged.some((t) => t.includes('orbiflux-explain.wasm could not be started')), `the reason, on the console: ${logged}`);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
