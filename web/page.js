// The page around the show: it places the picture, is the show's console and keyboard,
// loads the show (orbiflux.js and orbiflux.wasm, from this same folder) and starts it,
// under the player's controls (controls.js).
'use strict';

(function () {
  const WIDTH = 640;
  const HEIGHT = 480;
  const PROGRAM_SCRIPT = 'orbiflux.js';
  const PROGRAM_WASM = 'orbiflux.wasm';
  const STARTUP_FAILURE = 'Graphics error: Graphics hardware not detected\nPress any key to halt:';
  const LOADING = 'Loading…';
  const HALTED = 'Halted. Reload the page to try again.';
  const AGAIN = 'Reload the page to play it again.';
  const CONTROLS_SHOWN_MS = 2500;  // after the pointer last moved

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const text = document.getElementById('text');
  const consoleText = document.getElementById('console');
  const statusLine = document.getElementById('status');
  const fullscreenButton = document.getElementById('fullscreen');
  const controlsBox = document.getElementById('controls');
  let controls = null;  // the player's (controls.js), once the page has started

  // ---- The page's state, on <body data-state>, which the style sheet follows:
  // loading -> running -> ended, or loading -> failed (waits for a key) -> halted.

  function currentState() {
    return document.body.dataset.state;
  }

  function setState(state) {
    document.body.dataset.state = state;
    showStatus(state);
    layout();
  }

  // The page's own line under the console: while the files load, after a halt, and under
  // the farewell once the show has ended (the program has, too: a new one takes a reload).
  function showStatus(state) {
    const line = { loading: LOADING, halted: HALTED, ended: AGAIN }[state] ?? '';
    statusLine.textContent = line;
    statusLine.hidden = line === '';
    statusLine.classList.toggle('loading', state === 'loading');
  }

  // ---- Layout

  // The picture at the largest whole scale whose pixels fit the viewport in device
  // pixels, centred on whole device pixels so that every picture pixel is the same
  // size; below 640 x 480 it shrinks to fit instead. All in device pixels.
  function pictureBox(areaW, areaH) {
    const whole = Math.floor(Math.min(areaW / WIDTH, areaH / HEIGHT));
    const scale = whole >= 1 ? whole : Math.min(areaW / WIDTH, areaH / HEIGHT);
    const w = Math.round(WIDTH * scale);
    const h = Math.round(HEIGHT * scale);
    return { scale, w, h, left: Math.floor((areaW - w) / 2), top: Math.floor((areaH - h) / 2) };
  }

  function placePicture(box, dpr) {
    canvas.style.width = `${box.w / dpr}px`;
    canvas.style.height = `${box.h / dpr}px`;
    canvas.style.left = `${box.left / dpr}px`;
    canvas.style.top = `${box.top / dpr}px`;
    controls?.place(box.left / dpr, Math.max(0, stage.clientHeight - (box.top + box.h) / dpr), box.w / dpr);
  }

  // The text in the text screen's 8 x 16 cells, at the picture's scale. While the
  // picture is on view it sits just under it, or over its bottom edge when there is no
  // room below; otherwise it stands in the picture's place, where the text screen begins.
  function placeText(box, dpr) {
    const line = Math.max(16 * box.scale, 12 * dpr) / dpr;
    text.style.fontSize = `${line}px`;
    text.style.lineHeight = `${line}px`;
    text.style.left = `${box.left / dpr}px`;
    text.style.maxWidth = `${Math.max(box.w / dpr, 1)}px`;
    const state = currentState();
    if (state === 'running' || state === 'ended') {
      const below = (box.top + box.h) / dpr;
      const room = stage.clientHeight - text.offsetHeight;
      text.style.top = `${Math.max(0, Math.min(below, room))}px`;
    } else {
      text.style.top = `${box.top / dpr}px`;
    }
  }

  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const box = pictureBox(Math.round(stage.clientWidth * dpr), Math.round(stage.clientHeight * dpr));
    placePicture(box, dpr);
    placeText(box, dpr);
  }

  // A change of zoom or of screen changes the device pixel ratio without a resize.
  function watchPixelRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      layout();
      watchPixelRatio();
    }, { once: true });
  }

  // ---- The console: what the program writes, as soon as it is written

  const decoders = new Map();  // per file descriptor: bytes may split a character

  function write(fd, bytes) {
    let decoder = decoders.get(fd);
    if (!decoder) {
      decoder = new TextDecoder('utf-8');
      decoders.set(fd, decoder);
    }
    const written = decoder.decode(bytes, { stream: true });
    consoleText.textContent += written;
    if (fd === 2) console.error(written);
    layout();
  }

  // ---- The keyboard. No key does anything during the show until the viewer has used
  // the control bar (controls.js); they wait in a buffer, as a PC's keyboard buffer
  // holds them, for the one read that a failed start-up makes.

  const keys = [];
  const KEY_BUFFER = 15;
  const NOT_KEYS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock',
    'ScrollLock', 'Fn', 'OS', 'Dead', 'Unidentified']);
  // The page's own read of one key, for a start-up that fails before the program runs.
  let keyWaiter = null;

  // The program's read: the oldest key, or -1. The program reads a key only after a
  // failed start-up, and halts as soon as it has it.
  function takeKey() {
    if (keys.length === 0) return -1;
    if (currentState() === 'failed') setState('halted');
    return keys.shift();
  }

  function keyPressed(e) {
    // F11 makes the picture fill the screen rather than the browser's window.
    if (e.key === 'F11') {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (controls.keyPressed(e)) return;
    if (NOT_KEYS.has(e.key) || e.repeat) return;
    if (keyWaiter) {
      const then = keyWaiter;
      keyWaiter = null;
      then();
      return;
    }
    if (keys.length < KEY_BUFFER) keys.push(e.key.length === 1 ? e.key.charCodeAt(0) : 0);
  }

  // ---- Failures. Every one ends halted: the text stays and the status line says so.

  // When the show cannot run at all, the page says what a failed start-up says, reads
  // the key itself and halts.
  function startupFailed(reason) {
    console.error(`orbiflux: ${reason}`);
    consoleText.textContent = STARTUP_FAILURE;
    setState('failed');
    keyWaiter = () => setState('halted');
  }

  // The program's own files missing or unreadable is not the show's failure: say so and
  // how to fix it. Nothing asks for a key, so the page halts at once. Only the first
  // failure is told.
  function loadFailed(what) {
    if (currentState() !== 'loading') return;
    console.error(`orbiflux: ${what}`);
    const how = location.protocol === 'file:'
      ? 'serve this folder over HTTP instead of opening it as a file, e.g. with make serve'
      : 'serve the whole web-build/site folder (make web, then make serve)';
    consoleText.textContent = `Orbiflux could not be loaded: ${how}.`;
    setState('halted');
  }

  // ---- The controls: shown while the pointer moves or while one has the focus; the
  // player's bar also on a touch

  let pointerTimer = null;
  function pointerMoved() {
    document.body.classList.add('pointer-active');
    clearTimeout(pointerTimer);
    pointerTimer = setTimeout(() => document.body.classList.remove('pointer-active'), CONTROLS_SHOWN_MS);
    controls.pointerActivity();
  }

  // A touch brings the controls on view as a mouse move does. A touch where the
  // Fullscreen button is, while the controls are out of sight, only does that: the tap's
  // click, which comes once they show, presses nothing.
  let pressedUnseen = false;
  function controlsOnView() {
    return document.body.classList.contains('pointer-active')
      || controlsBox.matches(':hover') || controlsBox.contains(document.activeElement);
  }
  function touched(e) {
    pressedUnseen = !controlsOnView();
    if (e.pointerType !== 'mouse') pointerMoved();
  }

  // The stage fills the screen, controls and all, so the button that leaves is on view.
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch((e) => console.error(`orbiflux: no fullscreen: ${e.message}`));
    }
  }

  function labelFullscreenButton() {
    const full = Boolean(document.fullscreenElement);
    fullscreenButton.querySelector('.label').textContent = full ? 'Exit fullscreen' : 'Fullscreen';
    fullscreenButton.querySelector('kbd').textContent = full ? 'Esc' : 'F11';
    fullscreenButton.title = full ? 'Exit fullscreen (Esc or F11)' : 'Fullscreen (F11)';
    fullscreenButton.setAttribute('aria-keyshortcuts', full ? 'Escape F11' : 'F11');
  }

  function fullscreenChanged() {
    labelFullscreenButton();
    layout();
  }

  function setUpFullscreenButton() {
    if (!document.fullscreenEnabled) return;
    labelFullscreenButton();
    fullscreenButton.hidden = false;
    fullscreenButton.addEventListener('click', (e) => {
      if (e.detail > 0 && pressedUnseen) return;
      toggleFullscreen();
      // A click leaves no focus behind to take a later Space or Enter; a key that
      // pressed the button keeps it there.
      if (e.detail > 0) fullscreenButton.blur();
    });
  }

  // ---- The program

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
      controls.ended();
      setState('ended');
    },
    // Each picture put on view (one a wait), and how late each wait ended after its
    // deadline.
    shown() {
      page.timing.shows += 1;
      page.timing.shownMs = performance.now();
    },
    waited(lateMs) {
      page.timing.overshootMs.push(lateMs);
    },
    // The player's side: its commands and its status.
    nextCommand: (sleepMs) => controls.nextCommand(sleepMs),
    seekMs: () => controls.seekMs(),
    chapter: (index, name, startMs) => controls.chapter(index, name, startMs),
    status: (s) => controls.status(s),
    write,
    takeKey,
    // For the tests and benchmarks: what the player said last, and whether it waits.
    get player() { return controls; },
    timing: { openedMs: null, closedMs: null, shows: 0, shownMs: null, overshootMs: [] },
  };
  globalThis.orbifluxPage = page;

  function fetchWasm() {
    return fetch(PROGRAM_WASM, { credentials: 'same-origin' })
      .then((response) => {
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        return response;
      })
      .catch((e) => { throw new Error(`${PROGRAM_WASM} could not be fetched: ${e.message}`); });
  }

  // Compiled while it streams in when the server names its type, from its bytes otherwise.
  async function instantiate(response, imports) {
    const type = (response.headers.get('Content-Type') ?? '').split(';')[0].trim();
    try {
      if (typeof WebAssembly.instantiateStreaming === 'function' && type === 'application/wasm') {
        return await WebAssembly.instantiateStreaming(response, imports);
      }
      return await WebAssembly.instantiate(await response.arrayBuffer(), imports);
    } catch (e) {
      throw new Error(`${PROGRAM_WASM} could not be started: ${e.message}`);
    }
  }

  // The program's command line: the player, from the moment the address names, or from
  // the end when it names one past it.
  function programArguments(Module) {
    const args = ['--player'];
    if (controls.startMs !== null) {
      args.push('--from', String(Math.min(controls.startMs, Module._orbiflux_show_length_ms())));
    }
    return args;
  }

  // orbiflux.wasm and orbiflux.js come at once (index.html asks for both before this
  // runs): the wasm is fetched here and handed to the program when its script asks.
  function loadProgram() {
    const wasm = fetchWasm();
    wasm.catch((e) => loadFailed(e.message));
    globalThis.Module = {
      noInitialRun: true,
      onRuntimeInitialized() {
        const Module = globalThis.Module;
        Module.callMain(programArguments(Module));
      },
      instantiateWasm(imports, receiveInstance) {
        wasm.then((response) => instantiate(response, imports))
          .then((result) => receiveInstance(result.instance, result.module), (e) => loadFailed(e.message));
        return {};
      },
      onAbort(what) {
        if (page.timing.openedMs === null) loadFailed(String(what));
        else {
          // Stopped with its screen open: the bar would take commands nobody reads.
          console.error(`orbiflux: the show stopped: ${what}`);
          controls.ended();
          setState('halted');
        }
      },
    };
    // A failed load can also surface as a promise that nobody waits on.
    window.addEventListener('unhandledrejection', (e) => loadFailed(String(e.reason)));
    const script = document.createElement('script');
    script.src = PROGRAM_SCRIPT;
    script.onerror = () => loadFailed(`${PROGRAM_SCRIPT} could not be loaded`);
    document.body.appendChild(script);
  }

  function start() {
    controls = globalThis.orbifluxControls();
    setUpFullscreenButton();
    document.addEventListener('keydown', keyPressed);
    document.addEventListener('pointermove', pointerMoved);
    document.addEventListener('pointerdown', touched);
    document.addEventListener('fullscreenchange', fullscreenChanged);
    window.addEventListener('resize', layout);
    watchPixelRatio();
    setState('loading');

    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      startupFailed('this browser runs no WebAssembly');
    } else if (location.protocol === 'file:') {
      // Opened as a file, the page may not load the program at all.
      loadFailed('opened as a file');
    } else {
      loadProgram();
    }
  }

  start();
})();
