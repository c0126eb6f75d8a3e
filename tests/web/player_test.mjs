// The player on the web page in headless chromium, on the virtual clock: where seeks land
// (the picture on the canvas is the headless renderer's of the same show time), pause,
// frame steps, speed, the start at a link's moment and the link to one, the bar that
// comes and goes and its clock, and the keys that do nothing until the bar has been used.
//
// Run by ctest (exit status 77 = skipped: no web build, chromium or playwright-core).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {
  comparePictures, launchChromium, openShowPage, pageTestNeeds, settled, showWaits, startServer, tempDir,
} from './harness.mjs';

const { site, render, chromiumPath, playwright, clockScript } = await pageTestNeeds();
const FAREWELL = 'Shit olipa lyhyt;-)';
const work = tempDir('orbiflux-player-test-');
const waits = showWaits(render);
const total = waits.reduce((sum, w) => sum + w.ms, 0);

let server;
let browser;
before(async () => {
  server = await startServer(site);
  browser = await launchChromium(playwright, chromiumPath);
  process.stderr.write(`player_test: chromium ${browser.version()}\n`);
});
after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(work, { recursive: true, force: true });
});

// The page at the address's fragment, once the player has said where the show is.
// Every picture put on view is recorded with its time.
async function openPlayer(fragment = '', options = {}) {
  const opened = await openShowPage(browser, `${server.url}${fragment}`, clockScript, options);
  await opened.page.evaluate(() => {
    const p = window.orbifluxPage;
    const shown = p.shown;
    p.shownAt = [];
    p.shown = () => {
      p.shownAt.push(performance.now());
      shown();
    };
  });
  return opened;
}

// Lets the virtual clock run to ms (see virtual_clock.js), then stops it there, so that
// nothing moves on while the test looks and acts.
const runTo = (page, ms) => page.evaluate(async (t) => {
  const reached = await window.virtualClock.runTo(t);
  await window.virtualClock.runTo(window.virtualClock.now());
  return reached;
}, ms);
const clockNow = (page) => page.evaluate(() => window.virtualClock.now());

// The headless renderer's picture of show time ms, once each.
const stills = new Map();
function stillAt(ms) {
  if (!stills.has(ms)) {
    const file = path.join(work, `at-${ms}.png`);
    execFileSync(render, ['--png', file, '--at', String(ms)]);
    stills.set(ms, fs.readFileSync(file));
  }
  return stills.get(ms);
}

// Whether the canvas holds exactly the headless picture of show time ms.
async function expectPicture(page, ms, what) {
  const url = await page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
  const shot = Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
  const result = await comparePictures(page, shot, stillAt(ms));
  if (result.error || result.wrong !== 0) fs.writeFileSync(path.join(work, `canvas-${ms}.png`), shot);
  assert.equal(result.error, undefined, what);
  assert.equal(result.wrong, 0, `${what}: the picture at ${ms} ms, first wrong pixel ${JSON.stringify(result.first)}`);
}

// Where the paused show is, and that its picture is the one of that time.
async function expectPausedAt(page, ms, what) {
  const s = await settled(page);
  assert.equal(s.showMs, ms, `${what}: lands at ${ms} ms`);
  assert.equal(s.paused, true, `${what}: paused`);
  await expectPicture(page, ms, what);
}

// The bar comes on view with a mouse move; its play button pauses (the bar is used).
async function pauseWithTheBar(page) {
  await page.mouse.move(640, 900);
  await page.mouse.move(650, 950);
  await page.locator('#play').click({ timeout: 5000 });
  return settled(page);
}

// The moment a link names (the address's fragment goes there as a link is followed).
async function goTo(page, ms) {
  await page.evaluate((t) => {
    location.hash = '';  // a fragment set again as it was would not be followed
    location.hash = `t=${t / 1000}`;
  }, ms);
  await page.waitForFunction((t) => window.orbifluxPage.player.current.showMs === t, ms);
  return settled(page);
}

// The timeline's x for a show time, and the show time a click there asks for.
async function timelinePoint(page, ms) {
  const r = await page.locator('#timeline').boundingBox();
  const x = Math.round(r.x + (r.width * ms) / total);
  return { x, y: r.y + r.height / 2, ms: Math.round(((x - r.x) / r.width) * total) };
}

// The bar's clock as the viewer finds it: the time, the played part of the timeline (as
// the show time it stands for, to the millisecond) and what it tells a screen reader;
// from now on also as it stood right after each status the player gave, and when
// (window.barAtStatus), before any frame could draw it.
async function watchBarClock(page) {
  await page.evaluate(() => {
    const timeline = document.getElementById('timeline');
    window.barClock = () => ({
      text: document.getElementById('time').textContent,
      played: Math.round((Number.parseFloat(document.getElementById('played').style.width) / 100)
        * window.orbifluxPage.player.current.lengthMs),
      valueNow: Number(timeline.getAttribute('aria-valuenow')),
      valueText: timeline.getAttribute('aria-valuetext'),
    });
    window.barAtStatus = [];
    const p = window.orbifluxPage;
    const status = p.status;
    p.status = (s) => {
      status(s);
      window.barAtStatus.push({ showMs: s.showMs, at: performance.now(), bar: window.barClock() });
    };
  });
}
const barClock = (page) => page.evaluate(() => window.barClock());

// What the bar's clock reads at show time ms.
function clockText(ms) {
  const seconds = String(Math.floor(ms / 1000) % 60).padStart(2, '0');
  return `${Math.floor(ms / 60000)}:${seconds}.${String(ms % 1000).padStart(3, '0')}`;
}
// The same in words, as a screen reader says the timeline's value.
function words(ms) {
  const s = Math.floor(ms / 1000);
  const part = (n, unit) => (n === 1 ? `1 ${unit}` : `${n} ${unit}s`);
  if (s < 60) return part(s, 'second');
  return s % 60 === 0 ? part(s / 60, 'minute') : `${part(Math.floor(s / 60), 'minute')} ${part(s % 60, 'second')}`;
}
const barAt = (ms) => ({ text: `${clockText(ms)} / ${clockText(total)}`, played: ms, valueNow: ms,
  valueText: `${words(ms)} of ${words(total)}` });

// Once the page has drawn a frame: its own frame callback, asked for before this one,
// has run by then.
const frameDrawn = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));

const chapterStarts = (page) => page.evaluate(() => [...document.querySelectorAll('#marks .mark')]
  .map((m) => Number.parseFloat(m.style.left)));

describe('the player on the page', () => {
  test('keys do nothing until the bar has been used; untouched, the show plays as its waits say', async () => {
    const { context, page, errors } = await openPlayer();
    await runTo(page, 20000);
    // The bar comes on view, but is not used.
    await page.mouse.move(600, 900);
    await page.mouse.move(620, 950);
    assert.equal(await page.locator('#bar').evaluate((b) => b.classList.contains('shown')), true);
    for (const key of ['Space', 'ArrowLeft', 'ArrowRight', ',', '.', 'PageUp', 'PageDown', 'Home', 'End', '[', ']']) {
      await page.keyboard.press(key);
    }
    const s = await settled(page);
    assert.equal(s.paused, false);
    assert.equal(s.speedLog2, 0);
    const end = await runTo(page, Infinity);
    assert.equal(end.nowMs, total, 'the show ends after the sum of its waits');
    await page.waitForFunction((text) => document.getElementById('console').textContent === text, FAREWELL);
    assert.equal(await page.evaluate(() => window.orbifluxPage.timing.shows), waits.length, 'every wait on view');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('seeks by key, by the bar\'s buttons and on the timeline land exactly, forwards and back', async () => {
    const { context, page, errors } = await openPlayer();
    await runTo(page, 1000);
    const paused = await pauseWithTheBar(page);
    assert.equal(paused.paused, true);
    const lengthMs = paused.lengthMs;
    assert.equal(lengthMs, total);
    // The chapters' starts, from the marks (each at its share of the timeline).
    const starts = [0, ...(await chapterStarts(page)).map((percent) => Math.round((percent * lengthMs) / 100))];
    assert.equal(starts.length, 8, 'eight chapters');

    // A click on the timeline in every chapter, forwards, then back through them.
    const within = starts.map((s, i) => s + Math.floor(((starts[i + 1] ?? lengthMs) - s) / 3));
    for (const ms of [...within, ...within.slice(0, -1).reverse()]) {
      const p = await timelinePoint(page, ms);
      await page.mouse.move(p.x, p.y);
      await page.mouse.down();
      await page.mouse.up();
      await expectPausedAt(page, p.ms, `a click on the timeline at ${p.ms} ms`);
    }

    const cases = [
      // from, what, where it lands
      { from: 20000, key: 'ArrowLeft', lands: 15000 },
      { from: 20000, key: 'ArrowRight', lands: 25000 },
      { from: 3000, key: 'ArrowLeft', lands: 0 },
      { from: 86000, key: 'ArrowRight', lands: lengthMs },
      { from: 60000, key: 'Home', lands: 0 },
      { from: 20000, key: 'PageDown', lands: starts[4] },
      { from: 20000, key: 'PageUp', lands: starts[3] },
      { from: starts[5] + 500, key: 'PageUp', lands: starts[4] },  // within a chapter's first second
      { from: 70000, button: '#previous-chapter', lands: starts[5] },
      { from: 45000, button: '#next-chapter', lands: starts[5] },
      { from: starts[7] + 10, button: '#previous-chapter', lands: starts[6] },
      { from: 85000, button: '#next-chapter', lands: lengthMs },
    ];
    for (const c of cases) {
      await goTo(page, c.from);
      if (c.key) {
        await page.keyboard.press(c.key);
      } else {
        await page.mouse.move(640, 900);
        await page.locator(c.button).click({ timeout: 5000 });
      }
      await expectPausedAt(page, c.lands, `${c.key ?? c.button} from ${c.from} ms`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('Page Down in the last chapter and End hold the end paused; played on, the show ends', async () => {
    for (const key of ['PageDown', 'End']) {
      const { context, page, errors } = await openPlayer('#t=85');
      await pauseWithTheBar(page);
      await page.keyboard.press('Space');
      assert.equal((await settled(page)).paused, false, `${key}: playing`);
      await page.keyboard.press(key);
      await expectPausedAt(page, total, key);
      await page.keyboard.press('Space');
      await runTo(page, (await clockNow(page)) + 100);
      await page.waitForFunction(() => document.body.dataset.state === 'ended');
      const ending = await page.evaluate(() => ({ console: document.getElementById('console').textContent,
        status: document.getElementById('status').hidden ? null : document.getElementById('status').textContent }));
      assert.deepEqual(ending, { console: FAREWELL, status: 'Press Replay to play it again.' }, key);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('paused, no show time passes and nothing new comes on view; Space plays on', async () => {
    const { context, page } = await openPlayer();
    await runTo(page, 3500);  // in the logo's 2000 ms wait from 3000
    const paused = await pauseWithTheBar(page);
    const shows = await page.evaluate(() => window.orbifluxPage.shownAt.length);
    // Paused, the player sets no timer of its own once its status is off view: one of
    // the test's makes the 10 s pass.
    const at = await clockNow(page);
    await page.evaluate(() => setTimeout(() => {}, 10000));
    await runTo(page, at + 10000);
    assert.equal(await clockNow(page), at + 10000);
    const later = await settled(page);
    assert.equal(later.showMs, paused.showMs, 'no show time passed');
    assert.equal(await page.evaluate(() => window.orbifluxPage.shownAt.length), shows, 'nothing new on view');
    assert.equal(await page.locator('#bar').evaluate((b) => b.classList.contains('shown')), true, 'the bar stays');
    await expectPicture(page, paused.showMs, 'paused');

    await page.keyboard.press('Space');
    const resumedAt = await clockNow(page);
    await runTo(page, resumedAt + 5000 - paused.showMs + 1);
    const next = await page.evaluate(() => window.orbifluxPage.shownAt);
    assert.equal(next[shows] - resumedAt, 5000 - paused.showMs, 'the rest of the wait, from the resume');
    await context.close();
  });

  test('frame steps visit the waits in order, across a chapter\'s start and back, and pause a playing show', async () => {
    const { context, page } = await openPlayer();
    await pauseWithTheBar(page);
    const at8330 = waits.findIndex((w) => w.startMs + w.ms > 8330);
    let holding = at8330;
    await goTo(page, 8330);
    for (let k = 0; k < 6; k++) {
      await page.keyboard.press('.');
      holding += 1;
      await expectPausedAt(page, waits[holding].startMs, `step ${k + 1} on`);
    }
    for (let k = 0; k < 5; k++) {
      await page.keyboard.press(',');
      holding -= 1;
      await expectPausedAt(page, waits[holding].startMs, `step ${k + 1} back`);
    }
    // Pressed while the show plays, either step goes there and pauses.
    for (const [key, step] of [['.', 1], [',', -1]]) {
      await goTo(page, 8330);
      await page.keyboard.press('Space');
      assert.equal((await settled(page)).paused, false, `playing before ${key}`);
      await page.keyboard.press(key);
      await expectPausedAt(page, waits[at8330 + step].startMs, `${key} while playing`);
    }
    await context.close();
  });

  test('the speed keys and buttons scale every wait, none skipped', async () => {
    const cases = [
      { controls: [']', ']'], speed: 4, text: '4x' },
      { controls: ['#slower', '#slower', '#slower', '#slower'], speed: 1 / 8, text: '1/8x' },  // no slower than 1/8
      { controls: ['#faster', '['], speed: 1, text: '1x' },
    ];
    for (const c of cases) {
      const { context, page } = await openPlayer();
      await runTo(page, 20000);  // the zooming square: waits of 30 ms
      await pauseWithTheBar(page);
      for (const control of c.controls) {
        if (control.startsWith('#')) await page.locator(control).click({ timeout: 5000 });
        else await page.keyboard.press(control);
      }
      await page.keyboard.press('Space');
      const s = await settled(page);
      assert.equal(2 ** s.speedLog2, c.speed, c.text);
      assert.equal(await page.locator('#speed').textContent(), c.text);
      const first = await page.evaluate(() => window.orbifluxPage.shownAt.length);
      const from = waits.findIndex((w) => w.startMs > s.showMs);
      const count = 40;
      const span = waits.slice(from, from + count).reduce((sum, w) => sum + w.ms, 0);
      const ahead = waits[from].startMs - s.showMs + span;
      await runTo(page, (await clockNow(page)) + (ahead + 100) / c.speed);
      const at = (await page.evaluate(() => window.orbifluxPage.shownAt)).slice(first);
      assert.ok(at.length > count, `${c.text}: ${at.length} pictures`);
      for (let i = 0; i < count; i++) {
        const wall = at[i + 1] - at[i];
        assert.ok(Math.abs(wall - waits[from + i].ms / c.speed) < 1, `${c.text}: wait ${from + i} of ${waits[from + i].ms} ms took ${wall}`);
      }
      // Late timers are made up: the waits together take exactly their sum.
      assert.ok(Math.abs(at[count] - at[0] - span / c.speed) < 1, `${c.text}: ${count} waits took ${at[count] - at[0]} ms`);
      await context.close();
    }
  });

  test('between statuses the bar\'s clock and the link to this moment move at the show\'s speed', async () => {
    const cases = [
      { keys: [']'], speed: 2 },
      { keys: ['[', '['], speed: 1 / 4 },
    ];
    for (const c of cases) {
      const what = `at ${c.speed}x`;
      const { context, page } = await openPlayer('', { permissions: ['clipboard-read', 'clipboard-write'] });
      await runTo(page, 3100);  // in the logo's 2000 ms hold
      const paused = await pauseWithTheBar(page);
      for (const key of c.keys) await page.keyboard.press(key);
      await page.keyboard.press('Space');
      assert.equal(2 ** (await settled(page)).speedLog2, c.speed, what);
      const resumedAt = await clockNow(page);
      // The link button takes the focus now, so that Enter presses it later without a
      // focus or a pointer move that the player would answer with a status.
      await page.locator('#link').focus();
      await settled(page);
      await watchBarClock(page);
      // The clock runs to a wake-up of the player and on, with a timer of the test's own,
      // to half way to the next: no status comes in between.
      const held = await runTo(page, resumedAt + 200);
      const at = held.nowMs + Math.floor((held.nextDueMs - held.nowMs) / 2);
      assert.ok(at - held.nowMs >= 10, `${what}: ${at - held.nowMs} ms between statuses`);
      await page.evaluate((ms) => setTimeout(() => {}, ms - performance.now()), at);
      await runTo(page, at);
      assert.equal(await clockNow(page), at);
      assert.ok((await page.evaluate(() => window.barAtStatus.at(-1).at)) <= held.nowMs,
        `${what}: no status after the player's wake-up`);

      // The show time then; the page's may be up to 1 ms less, the player's statuses
      // being in whole milliseconds.
      const showMs = paused.showMs + (at - resumedAt) * c.speed;
      await frameDrawn(page);
      const bar = await barClock(page);
      assert.ok(Math.abs(bar.valueNow - showMs) <= 1, `${what}: the bar says ${bar.valueNow} ms at ${showMs} ms`);
      assert.deepEqual(bar, { ...barAt(bar.valueNow), played: bar.played }, what);
      assert.ok(Math.abs(bar.played - showMs) <= 1, `${what}: ${bar.played} ms played at ${showMs} ms`);

      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.getElementById('link-note').hidden);
      const copied = new URL(await page.evaluate(() => navigator.clipboard.readText()));
      const linkMs = Number(copied.hash.replace('#t=', '')) * 1000;
      assert.ok(Math.abs(linkMs - showMs) <= 1, `${what}: the link names ${copied.hash} at ${showMs} ms`);
      await context.close();
    }
  });

  test('#t= starts the show at that moment, and it plays on to the farewell', async () => {
    const cases = [
      { fragment: '#t=11.8', startMs: 11800 },
      { fragment: '#t=npt:1:02.619', startMs: 62619 },
      { fragment: '#t=1000', startMs: total },     // past the end: the end
      { fragment: '#t=soon', startMs: 0 },         // not a moment: from the start
    ];
    for (const c of cases) {
      const { context, page, errors } = await openPlayer(c.fragment);
      const s = await settled(page);
      assert.equal(s.showMs, c.startMs, c.fragment);
      assert.equal(s.paused, false);
      await expectPicture(page, c.startMs, c.fragment);
      assert.equal(await page.locator('#bar').evaluate((b) => b.classList.contains('shown')), false,
        `${c.fragment}: the bar waits for the mouse`);
      const startedAt = await clockNow(page);
      const end = await runTo(page, Infinity);
      assert.ok(Math.abs(end.nowMs - startedAt - (total - c.startMs)) <= 1, `${c.fragment}: the rest of the show`);
      await page.waitForFunction((text) => document.getElementById('console').textContent === text, FAREWELL);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('"link to this moment" copies an address that starts there, or shows it to copy', async () => {
    const { context, page } = await openPlayer('', { permissions: ['clipboard-read', 'clipboard-write'] });
    await pauseWithTheBar(page);
    await goTo(page, 62619);
    await page.locator('#link').click({ timeout: 5000 });
    await page.waitForFunction(() => !document.getElementById('link-note').hidden);
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, `${server.url}#t=62.619`);
    await context.close();

    const followed = await openPlayer(new URL(copied).hash);
    assert.equal((await settled(followed.page)).showMs, 62619);
    await expectPicture(followed.page, 62619, 'the link followed');
    await followed.context.close();

    // Without a clipboard to write to, the address stands selected, ready to copy.
    const { context: c2, page: p2 } = await openPlayer();
    await p2.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    });
    await runTo(p2, 11800);
    await pauseWithTheBar(p2);
    await p2.locator('#link').click({ timeout: 5000 });
    await p2.waitForFunction(() => !document.getElementById('link-box').hidden);
    const box = await p2.evaluate(() => {
      const input = document.getElementById('link-address');
      return { value: input.value, selected: input.value.slice(input.selectionStart, input.selectionEnd),
        focused: document.activeElement === input };
    });
    const address = `${server.url}#t=${(await settled(p2)).showMs / 1000}`;
    assert.deepEqual(box, { value: address, selected: address, focused: true });
    await c2.close();
  });

  test('the bar comes with a mouse move or a touch and goes after 2 s of play', async () => {
    const shown = (page) => page.locator('#bar').evaluate((b) => b.classList.contains('shown'));
    const { context, page } = await openPlayer('', { hasTouch: true });
    await runTo(page, 15000);
    assert.equal(await shown(page), false, 'out of sight at first');
    await watchBarClock(page);
    await page.mouse.move(300, 300);
    await page.mouse.move(310, 300);
    const movedAt = await clockNow(page);
    const moved = await settled(page);
    await page.waitForFunction(() => document.getElementById('bar').classList.contains('shown'));
    await runTo(page, movedAt + 1900);
    assert.equal(await shown(page), true, 'on view after 1.9 s');
    // Every status is on the bar's clock at once, frame or no frame (the virtual clock
    // runs through the 1.9 s faster than frames come)...
    const atStatus = await page.evaluate(() => window.barAtStatus);
    assert.ok(atStatus.length > 10, `${atStatus.length} statuses`);
    assert.deepEqual(atStatus.map((a) => a.bar), atStatus.map((a) => barAt(a.showMs)), 'each status drawn at once');
    // ...and, once a frame has come after the clock stopped, it reads the show time then.
    const showMs = moved.showMs + (await clockNow(page)) - movedAt;
    await frameDrawn(page);
    assert.deepEqual(await barClock(page), barAt(showMs), 'its clock follows the show');
    await runTo(page, movedAt + 2100);
    assert.equal(await shown(page), false, 'gone after 2 s');

    // A tap where a button of the bar is, while the bar is out of sight, only brings it
    // on view; once it is there, a tap presses the button.
    const play = await page.locator('#play').boundingBox();
    const onPlay = [play.x + play.width / 2, play.y + play.height / 2];
    await page.touchscreen.tap(...onPlay);
    await page.waitForFunction(() => document.getElementById('bar').classList.contains('shown'));
    const s = await settled(page);
    assert.equal(s.paused, false, 'a touch shows the bar and changes nothing');
    assert.equal(await page.evaluate(() => window.orbifluxPage.player.used), false, 'the bar is not used yet');
    await page.touchscreen.tap(...onPlay);
    assert.equal((await settled(page)).paused, true, 'a tap on the bar on view pauses');
    await context.close();
  });
});
