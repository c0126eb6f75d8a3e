// What the browser tests and the benchmarks share: Debian's chromium found on PATH, run
// headless through playwright-core, the web build served by scripts/web_serve.js, and
// pictures compared with the headless renderer's.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '../..');

// The chromium on PATH (Debian's), or null. Never a browser downloaded for the tests.
export function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      const found = execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
      if (found) return fs.realpathSync(found);
    } catch {
      // not this name
    }
  }
  return null;
}

export async function loadPlaywright() {
  try {
    return await import('playwright-core');
  } catch {
    return null;
  }
}

// Headless chromium with a new, empty profile (playwright makes one per launch and
// removes it afterwards) and nothing that talks to the network on its own.
export async function launchChromium(playwright, executablePath) {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  return playwright.chromium.launch({
    executablePath,
    headless: true,
    // The sandbox cannot run as root; everyone else keeps it.
    chromiumSandbox: !root,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--force-color-profile=srgb',
    ],
  });
}

// Ends the server with SIGTERM; resolves to how it ended. One that does not end within
// 5 s is killed, and so ends with SIGKILL.
function stop(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      resolve({ code: child.exitCode, signal: child.signalCode });
      return;
    }
    const guard = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', (code, signal) => {
      clearTimeout(guard);
      resolve({ code, signal });
    });
    child.kill('SIGTERM');
  });
}

// Starts scripts/web_serve.js on a free port; resolves once it has printed its address,
// which it prints only after making sure that it is itself who answers there.
export function startServer(dir, { port = 0 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(sourceDir, 'scripts/web_serve.js'), dir, '--port', String(port)], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    child.stdout.setEncoding('utf8');
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => { err += chunk; });
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^Orbiflux: (http:\/\/127\.0\.0\.1:\d+\/)$/m.exec(out);
      if (m) resolve({ url: m[1], child, stop: () => stop(child) });
    });
    child.on('exit', (code) => reject(new Error(`the server ended with status ${code}: ${err.trim()}`)));
  });
}

// What any run of the page needs: the web build's site/ folder, chromium and
// playwright-core. Without one, missing(why) is called (it does not return).
export async function pageNeeds(site, webBuild, missing) {
  if (!fs.existsSync(path.join(site, 'orbiflux.wasm'))) missing(`no web build in ${webBuild} (make web)`);
  const chromiumPath = findChromium();
  if (chromiumPath === null) missing('no chromium on PATH (apt-get install chromium)');
  const playwright = await loadPlaywright();
  if (playwright === null) missing(`playwright-core is not installed (npm ci --prefix ${here})`);
  return { chromiumPath, playwright };
}

// The value at quantile q of an ascending list (the nearest rank below).
export function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

// What a test of the page needs: the web build's site/ folder (ORBIFLUX_WEB_BUILD, or
// web-build/), chromium, playwright-core, and orbiflux-render (ORBIFLUX_RENDER, or the
// build's) for the pictures to compare with. Without any of them the test is skipped
// (exit status 77), saying why.
export async function pageTestNeeds() {
  const webBuild = path.resolve(process.env.ORBIFLUX_WEB_BUILD ?? path.join(sourceDir, 'web-build'));
  const site = path.join(webBuild, 'site');
  const render = path.resolve(process.env.ORBIFLUX_RENDER ?? path.join(sourceDir, 'build/orbiflux-render'));
  const skip = (why) => {
    process.stderr.write(`skipped: ${why}\n`);
    process.exit(77);
  };
  const { chromiumPath, playwright } = await pageNeeds(site, webBuild, skip);
  if (!fs.existsSync(render)) skip(`no ${render} (make build)`);
  const clockScript = fs.readFileSync(path.join(here, 'virtual_clock.js'), 'utf8');
  return { site, render, chromiumPath, playwright, clockScript };
}

// Every wait of the show from the headless renderer's trace: its show time and length,
// and the call drawn just before it.
export function showWaits(render) {
  const trace = execFileSync(render, ['--trace', '-'], { encoding: 'utf8', maxBuffer: 1 << 30 }).split('\n');
  const waits = [];
  let t = 0;
  let previous = '';
  for (const line of trace) {
    const m = /^delay (-?\d+)$/.exec(line);
    if (m) {
      const ms = Math.max(0, Number(m[1]));
      waits.push({ startMs: t, ms, after: previous });
      t += ms;
    } else if (line !== '') {
      previous = line;
    }
  }
  return waits;
}

// A page of the show at address, in a browser context of its own on the virtual clock
// (the tests' clockScript), once the player has said where the show is. errors collects
// what the page threw.
export async function openShowPage(browser, address, clockScript, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1300, height: 1000 }, ...options });
  await context.addInitScript(clockScript);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(address);
  await page.waitForFunction(() => window.orbifluxPage?.player?.current !== null);
  return { context, page, errors };
}

// Once the program waits again with every command taken: the player's status then.
export async function settled(page) {
  await page.waitForFunction(() => window.orbifluxPage.player.idle);
  return page.evaluate(() => window.orbifluxPage.player.current);
}

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Compares a screenshot of the picture with a headless PNG (one pixel per pixel): every
// picture pixel must be a uniform block of the PNG pixel's colour. Decoded by the
// browser itself, without colour conversion.
export async function comparePictures(page, shotPng, expectedPng) {
  return page.evaluate(async ([shot, expected]) => {
    async function pixels(b64) {
      const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d');
      ctx.drawImage(bitmap, 0, 0);
      return { w: bitmap.width, h: bitmap.height, data: ctx.getImageData(0, 0, bitmap.width, bitmap.height).data };
    }
    const s = await pixels(shot);
    const e = await pixels(expected);
    const scale = s.w / e.w;
    if (!Number.isInteger(scale) || s.h !== e.h * scale) return { error: `screenshot ${s.w}x${s.h} for ${e.w}x${e.h}` };
    let wrong = 0;
    let first = null;
    for (let y = 0; y < s.h; y++) {
      for (let x = 0; x < s.w; x++) {
        const i = (y * s.w + x) * 4;
        const j = (Math.floor(y / scale) * e.w + Math.floor(x / scale)) * 4;
        if (s.data[i] !== e.data[j] || s.data[i + 1] !== e.data[j + 1] || s.data[i + 2] !== e.data[j + 2]) {
          wrong += 1;
          if (first === null) {
            first = { x: Math.floor(x / scale), y: Math.floor(y / scale),
              got: [...s.data.slice(i, i + 3)], want: [...e.data.slice(j, j + 3)] };
          }
        }
      }
    }
    return { scale, wrong, first };
  }, [shotPng.toString('base64'), expectedPng.toString('base64')]);
}
