// The page around the show: it places the picture, is the show's console and keyboard,
// and starts the show (orbiflux.js and orbiflux.wasm, from this same folder).
'use strict';

(function () {
  const WIDTH = 640;
  const HEIGHT = 480;
  const STARTUP_FAILURE = 'Graphics error: Graphics hardware not detected\nPress any key to halt:';

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const consoleText = document.getElementById('console');
  const fullscreenButton = document.getElementById('fullscreen');

  const decoders = new Map();  // per file descriptor: bytes may split a character
  const keys = [];             // pressed and not yet read, as a keyboard buffer holds them
  const KEY_BUFFER = 15;
  const NOT_KEYS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock',
    'ScrollLock', 'Fn', 'OS', 'Dead', 'Unidentified']);

  function setState(state) {
    document.body.dataset.state = state;
    layout();
  }

  // The picture at the largest whole scale whose pixels fit the viewport in device
  // pixels, centred on whole device pixels so that every picture pixel is the same
  // size; below 640 x 480 it shrinks to fit instead. The console sits just under the
  // picture, or over its bottom edge when there is no room below.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const areaW = Math.round(stage.clientWidth * dpr);
    const areaH = Math.round(stage.clientHeight * dpr);
    const whole = Math.floor(Math.min(areaW / WIDTH, areaH / HEIGHT));
    const scale = whole >= 1 ? whole : Math.min(areaW / WIDTH, areaH / HEIGHT);
    const w = Math.round(WIDTH * scale);
    const h = Math.round(HEIGHT * scale);
    const left = Math.floor((areaW - w) / 2);
    const top = Math.floor((areaH - h) / 2);
    canvas.style.width = `${w / dpr}px`;
    canvas.style.height = `${h / dpr}px`;
    canvas.style.left = `${left / dpr}px`;
    canvas.style.top = `${top / dpr}px`;

    // The text screen's 8 x 16 cells, at the picture's scale.
    const line = Math.max(16 * scale, 12 * dpr) / dpr;
    consoleText.style.fontSize = `${line}px`;
    consoleText.style.lineHeight = `${line}px`;
    const state = document.body.dataset.state;
    if (state === 'failed' || state === 'halted') {
      // Instead of the picture, where the text screen would begin.
      consoleText.style.left = `${left / dpr}px`;
      consoleText.style.top = `${top / dpr}px`;
    } else {
      const below = (top + h) / dpr;
      const room = stage.clientHeight - consoleText.offsetHeight;
      consoleText.style.left = `${left / dpr}px`;
      consoleText.style.top = `${Math.max(0, Math.min(below, room))}px`;
    }
    consoleText.style.maxWidth = `${Math.max(w / dpr, 1)}px`;
  }

  function write(fd, bytes) {
    let decoder = decoders.get(fd);
    if (!decoder) {
      decoder = new TextDecoder('utf-8');
      decoders.set(fd, decoder);
    }
    const text = decoder.decode(bytes, { stream: true });
    consoleText.textContent += text;
    if (fd === 2) console.error(text);
    layout();
  }

  // When the show cannot run at all, the page says what a failed start-up says and
  // reads the key itself.
  let pageReadsKey = false;
  function startupFailed(reason) {
    if (reason) console.error(`orbiflux: ${reason}`);
    consoleText.textContent = STARTUP_FAILURE;
    pageReadsKey = true;
    setState('failed');
  }

  // What the show and the tools around it see of the page.
  const page = {
    canvas,
    ctx: null,
    openFailed() {
      setState('failed');
    },
    opened() {
      page.timing.openedMs = performance.now();
      setState('running');
    },
    closed() {
      page.timing.closedMs = performance.now();
      setState('ended');
    },
    // Every wait of the show: its length, when it was due and when it ended.
    waited(ms, deadlineMs, endMs) {
      const t = page.timing;
      t.waits += 1;
      t.waitedMs += ms;
      t.overshootMs.push(endMs - deadlineMs);
    },
    write,
    takeKey() {
      if (keys.length === 0) return -1;
      if (document.body.dataset.state === 'failed') setState('halted');
      return keys.shift();
    },
    timing: { openedMs: null, closedMs: null, waits: 0, waitedMs: 0, overshootMs: [] },
  };
  globalThis.orbifluxPage = page;

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch((e) => console.error(`orbiflux: no fullscreen: ${e.message}`));
    }
  }
  fullscreenButton.addEventListener('click', () => {
    toggleFullscreen();
    fullscreenButton.blur();
  });
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;

  // F11 makes the picture fill the screen rather than the browser's window. No other
  // key does anything during the show; they wait in the buffer for the one read that a
  // failed start-up makes.
  document.addEventListener('keydown', (e) => {
    if (e.key === 'F11') {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (NOT_KEYS.has(e.key) || e.repeat) return;
    if (pageReadsKey) {
      pageReadsKey = false;
      setState('halted');
      return;
    }
    if (keys.length < KEY_BUFFER) keys.push(e.key.length === 1 ? e.key.charCodeAt(0) : 0);
  });
  // The button shows while the pointer moves and keeps off the picture otherwise.
  let pointerTimer = null;
  document.addEventListener('pointermove', () => {
    document.body.classList.add('pointer-active');
    clearTimeout(pointerTimer);
    pointerTimer = setTimeout(() => document.body.classList.remove('pointer-active'), 2500);
  });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  // A change of zoom or of screen changes the device pixel ratio without a resize.
  (function watchPixelRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      layout();
      watchPixelRatio();
    }, { once: true });
  })();
  layout();

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    startupFailed('this browser runs no WebAssembly');
    return;
  }
  // The program's own files missing or unreadable is not the show's failure: say so and
  // how to fix it. Opened as a file, the page may not load the program at all.
  function loadFailed(what) {
    console.error(`orbiflux: ${what}`);
    const how = location.protocol === 'file:'
      ? 'serve this folder over HTTP instead of opening it as a file, e.g. with make serve'
      : 'serve the whole web-build/site folder (make web, then make serve)';
    consoleText.textContent = `Orbiflux could not be loaded: ${how}.`;
    pageReadsKey = true;
    setState('failed');
  }
  if (location.protocol === 'file:') {
    loadFailed('opened as a file');
    return;
  }
  // A failed load can also surface as a promise that nobody waits on.
  window.addEventListener('unhandledrejection', (e) => {
    if (document.body.dataset.state === 'loading') loadFailed(String(e.reason));
  });
  globalThis.Module = {
    onAbort(what) {
      if (page.timing.openedMs === null) loadFailed(String(what));
      else console.error(`orbiflux: the show stopped: ${what}`);
    },
  };
  const script = document.createElement('script');
  script.src = 'orbiflux.js';
  script.onerror = () => loadFailed('orbiflux.js could not be loaded');
  document.body.appendChild(script);
})();
