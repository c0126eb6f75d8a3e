// What the browser tests and the benchmark share: Debian's chromium found on PATH, run
// headless through playwright-core, and the web build served by scripts/web_serve.js.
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

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}
