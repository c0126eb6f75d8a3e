// The page around the show: it places the picture, is the show's console and keyboard,
// loads the show (orbiflux.js and orbiflux.wasm, from this same folder) and starts it,
// under the player's controls (controls.js). The panel "How it is drawn" needs the same
// program built with what it asks of it (orbiflux-explain.js and .wasm): loaded when the
// panel first opens, it takes the place of the one running.
'use strict';

(function () {
  const WIDTH = 640;
  const HEIGHT = 480;
  // Each program's files, and the name its script gives it.
  const PLAIN = { script: 'orbiflux.js', wasm: 'orbiflux.wasm', name: 'orbifluxProgram' };
  const EXPLAIN = { script: 'orbiflux-explain.js', wasm: 'orbiflux-explain.wasm', name: 'orbifluxExplainProgram' };
  const STARTUP_FAILURE = 'Graphics error: Graphics hardware not detected\nPress any key to halt:';
  const LOADING = 'Loading…';
  const HALTED = 'Halted. Reload the page to try again.';
  const AGAIN = 'Press Replay to play it again.';
  const COULD_NOT_DOWNLOAD = 'Orbiflux could not be downloaded. Check your connection, then press Retry.';
  const CONTROLS_SHOWN_MS = 2500;  // after the pointer last moved
  // Below this share of the room, the best whole scale gives way to a scale that fits.
  const WHOLE_SCALE_SHARE = 0.75;
  // Over the picture the bar takes at most this share of its height; a taller bar goes
  // under the picture.
  const BAR_OVER_SHARE = 0.15;

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const text = document.getElementById('text');
  const consoleText = document.getElementById('console');
  const statusLine = document.getElementById('status');
  const fullscreenButton = document.getElementById('fullscreen');
  const controlsBox = document.getElementById('controls');
  const retryButton = document.getElementById('retry');
  const overlay = document.getElementById('overlay');
  const explainButton = document.getElementById('explain');
  const panelBox = document.getElementById('panel');
  const PANEL_SCRIPT = 'panel.js';
  const PANEL_STYLE = 'panel.css';
  let controls = null;  // the player's (controls.js), once the page has started

  // ---- The page's state, on <body data-state>, which the style sheet follows:
  // loading -> running -> ended -> loading (Replay); loading -> halted -> loading (Retry,
  // after a failed download); loading -> failed (waits for a key) -> halted; and
  // running -> halted when the program stops.

  function currentState() {
    return document.body.dataset.state;
  }

  function setState(state) {
    document.body.dataset.state = state;
    showStatus(state);
    layout();
  }

  // The page's own line under the console: while the files load, after a halt, and under
  // the farewell once the show has ended (the program has, too: Replay starts a new run).
  function showStatus(state) {
    const line = { loading: LOADING, halted: HALTED, ended: AGAIN }[state] ?? '';
    statusLine.textContent = line;
    statusLine.hidden = line === '';
    statusLine.classList.toggle('loading', state === 'loading');
  }

  // How much of the program has come, on the loading sign.
  function showLoaded(bytes, total) {
    if (currentState() !== 'loading') return;
    statusLine.textContent = total > 0
      ? `${LOADING} ${Math.min(100, Math.floor((100 * bytes) / total))} %`
      : `${LOADING} ${Math.round(bytes / 1024)} kB`;
  }

  // ---- Layout

  // The picture at the largest whole scale whose pixels fit the area in device pixels,
  // centred on whole device pixels so that every picture pixel is the same size. Where
  // that scale leaves more than a quarter of the room that a scale to fit would fill (a
  // phone, a zoomed page), or is below 1, it is the scale that fits instead: pixels
  // unsmoothed, each of the same size to within one device pixel. All in device pixels.
  function pictureBox(areaW, areaH, wholeScale = true) {
    const fit = Math.min(areaW / WIDTH, areaH / HEIGHT);
    const whole = Math.floor(fit);
    const scale = wholeScale && whole >= 1 && whole >= WHOLE_SCALE_SHARE * fit ? whole : fit;
    const w = Math.floor(WIDTH * scale);
    const h = Math.floor(HEIGHT * scale);
    return { scale, w, h, left: Math.floor((areaW - w) / 2), top: Math.floor((areaH - h) / 2) };
  }

  // The picture, and the bar along its bottom edge or, where there is room, under it.
  // Where neither fits (over the picture the bar would take more than its share), the
  // picture that fits takes the place of the whole scale, and failing that it makes
  // room for the bar under it.
  function placePicture(areaW, areaH, dpr) {
    let box = pictureBox(areaW, areaH);
    const barAt = (b) => {
      const height = controls.height(b.w / dpr) * dpr;
      const room = areaH - (b.top + b.h);
      if (room >= height) return { top: b.top + b.h, below: true };
      if (height <= BAR_OVER_SHARE * b.h) return { top: b.top + b.h - height, below: false };
      return null;
    };
    let bar = barAt(box);
    if (bar === null) {
      // The wider picture that fits may have room for a bar of one line over it.
      const fitted = pictureBox(areaW, areaH, false);
      bar = barAt(fitted);
      if (bar !== null) box = fitted;
    }
    if (bar === null) {
      const height = Math.ceil(controls.height(box.w / dpr) * dpr);
      box = pictureBox(areaW, areaH - height);
      bar = { top: box.top + box.h, below: true };
    }
    canvas.style.width = `${box.w / dpr}px`;
    canvas.style.height = `${box.h / dpr}px`;
    canvas.style.left = `${box.left / dpr}px`;
    canvas.style.top = `${box.top / dpr}px`;
    overlay.style.left = `${(box.left + box.w / 2) / dpr}px`;
    overlay.style.top = `${(box.top + box.h / 2) / dpr}px`;
    controls.place(box.left / dpr, bar.top / dpr, box.w / dpr, bar.below);
    return box;
  }

  // The text in the text screen's 8 x 16 cells, at the picture's scale. While the
  // picture is on view it sits just under it, or over its bottom edge when there is no
  // room below; otherwise it stands in the picture's place, where the text screen begins.
  function placeText(box, dpr) {
    const line = Math.max(Math.floor(16 * box.scale), 12 * dpr) / dpr;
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
    const box = placePicture(Math.round(stage.clientWidth * dpr), Math.round(stage.clientHeight * dpr), dpr);
    placeText(box, dpr);
    if (panel) panel.placed();
  }

  // ---- "How it is drawn" (panel.js): loaded when first opened, with the show's sources
  // and the program built for it. That program is started at the show time on view,
  // paused, and takes the place of the one running; it plays on exactly as the other
  // did, so it stays once the panel is closed.

  let panel = null;  // once panel.js has come and its program runs
  let panelLoading = null;
  let panelScript = null;  // the promise of panel.js having run
  let panelStyle = null;  // the promise of panel.css having come
  let explainProgram = null;  // its program, once asked for
  function togglePanel() {
    if (panel) {
      panel.toggle();
      return;
    }
    if (panelLoading) return;
    panelScript ??= new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = PANEL_SCRIPT;
      script.onload = resolve;
      script.onerror = () => {
        script.remove();
        panelScript = null;
        reject(new Error(`${PANEL_SCRIPT} could not be loaded`));
      };
      document.body.appendChild(script);
    });
    // Its style sheet comes with it: nothing of the panel weighs on the page's loading.
    panelStyle ??= new Promise((resolve, reject) => {
      const style = document.createElement('link');
      style.rel = 'stylesheet';
      style.href = PANEL_STYLE;
      style.onload = resolve;
      style.onerror = () => {
        style.remove();
        panelStyle = null;
        reject(new Error(`${PANEL_STYLE} could not be loaded`));
      };
      document.head.appendChild(style);
    });
    if (!explainProgram) {
      const asked = prepare(EXPLAIN);
      explainProgram = asked;
      // Files that failed to come are asked for again at the next press; files that came
      // stay, whatever else failed.
      Promise.all([asked.compiled, asked.script]).catch(() => {
        if (explainProgram === asked) explainProgram = null;
      });
    }
    const explaining = explainProgram;
    panelLoading = Promise.all([panelScript, panelStyle, explaining.compiled, explaining.script]).then(() => {
      if (currentState() !== 'running') throw new Error('the show ended before the panel could open');
      program = explaining;
      return swapIn();
    }).then(() => {
      panel = globalThis.orbifluxPanel({ page, controls, box: panelBox, button: explainButton, layout });
      panelLoading = null;
      panel.toggle();
    }).catch((e) => {
      panelLoading = null;
      console.error(`orbiflux: ${e.message}`);
    });
  }

  // Stops the program running as a replay does (its wait is never answered) and starts
  // the one loaded last at the show time on view, paused as an address's moment pauses
  // (#t=START,END with END at START): done once that one has told its first status,
  // failed if it stops before (the page has halted by then, as nothing runs).
  function swapIn() {
    const at = Math.floor(controls.showMsNow);
    controls.restart(at, at);
    return new Promise((resolve, reject) => {
      firstStatus = resolve;
      swapFailed = reject;
      run(at);
    });
  }
  let firstStatus = null;  // told the next run's first status
  let swapFailed = null;  // told why the program swapped in stopped before its first status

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
    if (panel && panel.keyPressed(e)) return;
    if (e.key === 'e' && !e.ctrlKey && !e.altKey && !e.metaKey && !e.repeat && e.target.tagName !== 'INPUT'
      && currentState() === 'running') {
      e.preventDefault();
      togglePanel();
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

  // The program's own files missing, cut short or unreadable is not the show's failure:
  // the visitor is told that the download failed and can try again; what went wrong,
  // and how a server that lacks the files is put right, goes to the browser's console.
  // Nothing asks for a key, so the page halts at once. Only the first failure is told.
  function loadFailed(what) {
    if (swapFailed) {
      stopped(what);
      return;
    }
    if (currentState() !== 'loading') return;
    console.error(`orbiflux: ${what}`);
    if (location.protocol === 'file:') {
      consoleText.textContent = 'Orbiflux could not be loaded: serve this folder over HTTP instead of opening it as a file, e.g. with make serve.';
      setState('halted');
      return;
    }
    console.error('orbiflux: a server must serve the whole site folder of the web build (make web, then make serve)');
    consoleText.textContent = COULD_NOT_DOWNLOAD;
    setState('halted');
    retryButton.hidden = false;
  }

  // The program stopped with its screen open, or the panel's failed to start in the place
  // of the one it stopped: nothing runs, and the bar would take commands nobody reads.
  // A swap's failure is told to the panel's loading, which says why on the console.
  function stopped(what) {
    const failed = swapFailed;
    swapFailed = null;
    firstStatus = null;
    controls.ended();
    setState('halted');
    if (failed) failed(new Error(`the show stopped: ${what}`));
    else console.error(`orbiflux: the show stopped: ${what}`);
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
      // A retried load has come whole: what is fetched later (the panel's) may come from
      // the browser's cache again.
      retrying = false;
      setState('running');
    },
    closed() {
      page.timing.closedMs = performance.now();
      controls.ended();
      setState('ended');
    },
    command: (code, name) => controls.command(code, name),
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
    status(s) {
      controls.status(s);
      const then = firstStatus;
      firstStatus = null;
      swapFailed = null;
      then?.();
    },
    // How the frame on view is drawn, while the panel has asked (device/web_display.cpp).
    explain: (frame) => panel?.frame(frame),
    waits: (waits) => panel?.waits(waits),
    get panel() { return panel; },
    write,
    takeKey,
    // For the tests and benchmarks: what the player said last, and whether it waits.
    get player() { return controls; },
    timing: { openedMs: null, closedMs: null, shows: 0, shownMs: null, overshootMs: [] },
  };
  globalThis.orbifluxPage = page;

  // The program's files. The wasm is fetched here (index.html has asked for the plain
  // program's already) and compiled once; every run of the program, a replay too, is an
  // instance of it. program: the files, the promise of the compiled WebAssembly.Module
  // and the promise of the script having run, of the program that runs now.
  let program = null;
  let retrying = false;  // since Retry, until the show opens: fetched past the browser's cache

  // The response, with how much of its body has come shown on the loading sign.
  function counted(response) {
    if (!response.body || typeof TransformStream !== 'function') return response;
    const identity = (response.headers.get('Content-Encoding') ?? 'identity') === 'identity';
    const total = identity ? Number(response.headers.get('Content-Length')) || 0 : 0;
    let got = 0;
    const body = response.body.pipeThrough(new TransformStream({
      transform(chunk, out) {
        got += chunk.byteLength;
        showLoaded(got, total);
        out.enqueue(chunk);
      },
    }));
    return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
  }

  function fetchWasm(files) {
    return fetch(files.wasm, { credentials: 'same-origin', cache: retrying ? 'reload' : 'default' })
      .then((response) => {
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        return counted(response);
      })
      .catch((e) => { throw new Error(`${files.wasm} could not be fetched: ${e.message}`); });
  }

  // Compiled while it streams in when the server names its type, from its bytes otherwise.
  async function compile(files, response) {
    const type = (response.headers.get('Content-Type') ?? '').split(';')[0].trim();
    try {
      if (typeof WebAssembly.compileStreaming === 'function' && type === 'application/wasm') {
        return await WebAssembly.compileStreaming(response);
      }
      return await WebAssembly.compile(await response.arrayBuffer());
    } catch (e) {
      throw new Error(`${files.wasm} could not be started: ${e.message}`);
    }
  }

  function loadScript(files) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = retrying ? `${files.script}?retry=${Date.now()}` : files.script;
      script.onload = () => (typeof globalThis[files.name] === 'function'
        ? resolve() : reject(new Error(`${files.script} is not the program`)));
      script.onerror = () => {
        script.remove();
        reject(new Error(`${files.script} could not be loaded`));
      };
      document.body.appendChild(script);
    });
  }

  // Fetches and compiles the program's wasm, and runs its script.
  function prepare(files) {
    const compiled = fetchWasm(files).then((response) => compile(files, response));
    const script = loadScript(files);
    compiled.catch(() => {});
    script.catch(() => {});
    return { files, compiled, script };
  }

  // The program's one argument (web/main.cpp): the moment to start at, or the end when
  // the moment asked for is past it; none for the start.
  function programArguments(Module, fromMs) {
    return fromMs === null ? [] : [String(Math.min(fromMs, Module._orbiflux_show_length_ms()))];
  }

  // One run of the program, from fromMs (null: the start).
  function run(fromMs) {
    page.timing = { openedMs: null, closedMs: null, shows: 0, shownMs: null, overshootMs: [] };
    const { files, compiled, script } = program;
    Promise.all([compiled, script]).then(([module]) => globalThis[files.name]({
      noInitialRun: true,
      instantiateWasm(imports, receiveInstance) {
        WebAssembly.instantiate(module, imports).then((instance) => receiveInstance(instance, module),
          (e) => loadFailed(`${files.wasm} could not be started: ${e.message}`));
        return {};
      },
      onAbort(what) {
        if (page.timing.openedMs === null) loadFailed(String(what));
        else stopped(String(what));
      },
    })).then((Module) => Module.callMain(programArguments(Module, fromMs)), (e) => loadFailed(e.message));
  }

  function loadProgram() {
    program = prepare(PLAIN);
    run(controls.startMs);
  }

  // Retry, after a failed download: everything again, past the browser's cache.
  function retry() {
    retryButton.hidden = true;
    consoleText.textContent = '';
    retrying = true;
    setState('loading');
    loadProgram();
  }

  // After the end: a new run of the same program, at the start or the moment asked for.
  function replay(fromMs, endMs = null) {
    if (currentState() !== 'ended') return;
    consoleText.textContent = '';
    decoders.clear();
    controls.restart(fromMs, endMs);
    setState('loading');
    run(fromMs);
  }

  // Once visited, the page works offline: a service worker keeps every file of the site
  // (sw.js, made by the build with the files' hashes). Browsers allow one on https and
  // on this machine only.
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch((e) => console.warn(`orbiflux: not kept for offline: ${e.message}`));
    });
  }

  function start() {
    controls = globalThis.orbifluxControls({ toggleFullscreen, replay });
    retryButton.addEventListener('click', retry);
    explainButton.addEventListener('click', (e) => {
      togglePanel();
      if (e.detail > 0) explainButton.blur();
    });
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
      // A failed load can also surface as a promise that nobody waits on.
      window.addEventListener('unhandledrejection', (e) => loadFailed(String(e.reason)));
      loadProgram();
      keepForOffline();
    }
  }

  start();
})();
