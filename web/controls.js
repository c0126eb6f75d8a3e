// The player's controls on the page: the control bar, the picture's clicks, the keys
// (once the visitor has taken the page in hand), the moment an address names (#t=) and
// the link to the moment on view. The program's player does the work: the page hands it
// commands by name, as the program has told it them, and draws its status.
'use strict';

// hooks: what the page around does for the controls (page.js): toggleFullscreen(), and
// replay(fromMs, endMs) once the show has ended.
globalThis.orbifluxControls = function orbifluxControls(hooks) {
  // The keys, once the page has been taken in hand: the command, or a function of the
  // status, and whether holding the key down repeats it. Matched on event.key, so they
  // follow the visitor's keyboard layout.
  const KEYS = {
    ' ': ['pause', false],
    k: ['pause', false],
    ArrowLeft: ['back', true],
    ArrowRight: ['forward', true],
    j: [() => seekBy(-10000), true],
    l: [() => seekBy(10000), true],
    ',': ['previousWait', true],
    '.': ['nextWait', true],
    PageUp: ['previousChapter', true],
    PageDown: ['nextChapter', true],
    Home: ['start', false],
    End: ['end', false],
    '[': ['slower', false],
    ']': ['faster', false],
    '<': ['slower', false],
    '>': ['faster', false],
    f: [() => hooks.toggleFullscreen(), false],
  };
  for (let n = 0; n <= 9; n++) KEYS[String(n)] = [() => seekTo((status.lengthMs * n) / 10), false];
  // The timeline's own keys while it has the focus, as a slider's are.
  const SLIDER_KEYS = {
    ArrowLeft: ['back', true],
    ArrowDown: ['back', true],
    ArrowRight: ['forward', true],
    ArrowUp: ['forward', true],
    PageDown: [() => seekBy(-status.lengthMs / 10), true],
    PageUp: [() => seekBy(status.lengthMs / 10), true],
    Home: ['start', false],
    End: ['end', false],
  };
  const ACTIVITY_EVERY_MS = 250;  // a moving mouse tells the player this often at most
  const NOTE_MS = 2000;           // "Link copied" stays this long
  const TITLE = 'Orbiflux, a self-running graphics show';

  const canvas = document.getElementById('screen');
  const bar = document.getElementById('bar');
  const overlay = document.getElementById('overlay');
  const playButton = document.getElementById('play');
  const timeline = document.getElementById('timeline');
  const played = document.getElementById('played');
  const thumb = document.getElementById('thumb');
  const marks = document.getElementById('marks');
  const preview = document.getElementById('preview');
  const timeNow = document.querySelector('#time .now');
  const timeLength = document.querySelector('#time .length');
  const chapterName = document.getElementById('chapter-name');
  const speedText = document.getElementById('speed');
  const linkButton = document.getElementById('link');
  const linkNote = document.getElementById('link-note');
  const linkBox = document.getElementById('link-box');
  const linkAddress = document.getElementById('link-address');
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

  // ---- What the player said last, and the page's clock when it said it

  const commands = new Map();  // name -> the program's code for it
  let status = null;
  let statusAt = 0;
  let chapters = [];
  let marked = null;  // the chapters the marks were drawn for
  let used = false;   // the visitor has taken the page in hand: the keys work from now on
  let ended = false;
  let stopAtMs = null;     // the end of the moment the address named: the show pauses there
  let stopTimer = null;
  let holdForPlay = false;  // reduced motion: the show waits at its first picture for Play

  // The show time on view now: the last status, moved on by the page's clock while the
  // show plays (between statuses, which come when something changes).
  function showMsNow() {
    if (status === null) return 0;
    if (status.paused) return status.showMs;
    const speed = 2 ** status.speedLog2;
    return Math.min(status.lengthMs, status.showMs + (performance.now() - statusAt) * speed);
  }

  // A show time as m:ss.mmm.
  function timeOf(ms) {
    const whole = Math.max(0, Math.floor(ms));
    const minutes = Math.floor(whole / 60000);
    const seconds = String(Math.floor(whole / 1000) % 60).padStart(2, '0');
    return `${minutes}:${seconds}.${String(whole % 1000).padStart(3, '0')}`;
  }

  // The same in words, for a screen reader: "1 minute 2 seconds".
  function wordsOf(ms) {
    const whole = Math.max(0, Math.floor(ms / 1000));
    const minutes = Math.floor(whole / 60);
    const seconds = whole % 60;
    const unit = (n, name) => `${n} ${name}${n === 1 ? '' : 's'}`;
    if (minutes === 0) return unit(seconds, 'second');
    return seconds === 0 ? unit(minutes, 'minute') : `${unit(minutes, 'minute')} ${unit(seconds, 'second')}`;
  }

  function speedOf(log2) {
    return log2 >= 0 ? `${2 ** log2}x` : `1/${2 ** -log2}x`;
  }

  function chapterAt(ms) {
    let found = null;
    for (const c of chapters) if (c.startMs <= ms) found = c;
    return found;
  }

  // ---- Commands, in the order given, one a wait; the program takes them as it waits

  const queue = [];
  let waiter = null;  // the program's wait: resolves with a command, or 0 at its time
  let waiterTimer = null;
  let lastSeekMs = 0;

  function give(name, seekMs = 0) {
    if (ended || status === null || !commands.has(name)) return;
    const last = queue[queue.length - 1];
    // A drag along the timeline asks for many seeks: only the newest counts.
    if ((name === 'seek' || name === 'afterCall') && last?.name === name) {
      last.seekMs = seekMs;
    } else if (!(name === 'activity' && queue.length > 0)) {
      queue.push({ name, seekMs });
    }
    if (waiter) hand(waiter);
  }

  function hand(resolve) {
    const next = queue.shift();
    waiter = null;
    clearTimeout(waiterTimer);
    lastSeekMs = next.seekMs;
    resolve(commands.get(next.name));
  }

  // The program's wait: sleepMs (for ever when negative), or until a command comes.
  function nextCommand(sleepMs) {
    return new Promise((resolve) => {
      if (queue.length > 0) {
        hand(resolve);
        return;
      }
      waiter = resolve;
      if (sleepMs >= 0) {
        waiterTimer = setTimeout(() => {
          waiter = null;
          resolve(0);
        }, sleepMs);
      }
    });
  }

  const seekTo = (ms) => give('seek', Math.round(ms));
  const seekBy = (ms) => seekTo(showMsNow() + ms);

  // A command from the visitor. Anything that moves the show elsewhere forgets the end
  // the address named; pausing and speed keep it.
  function command(what) {
    if (typeof what === 'function') {
      stopAtMs = null;
      what();
      return;
    }
    if (!['pause', 'slower', 'faster', 'activity'].includes(what)) stopAtMs = null;
    if (what === 'pause') holdForPlay = false;
    give(what);
  }

  // ---- The end of the moment an address named (#t=START,END): paused there, exactly

  function watchStop() {
    clearTimeout(stopTimer);
    if (stopAtMs === null || status === null || status.paused) return;
    const left = (stopAtMs - status.showMs) / 2 ** status.speedLog2;
    const stop = () => {
      if (stopAtMs === null || status.paused) return;
      const at = stopAtMs;
      stopAtMs = null;
      give('pause');
      give('seek', at);
    };
    if (left <= 0) stop();
    else stopTimer = setTimeout(stop, left);
  }

  // ---- The bar

  function drawMarks() {
    marked = chapters;
    marks.replaceChildren(...chapters.filter((c) => c.startMs > 0).map((c) => {
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.style.left = `${(100 * c.startMs) / status.lengthMs}%`;
      return mark;
    }));
  }

  // On view while the player shows its status (2 s after a control or a mouse move),
  // while paused, and while the pointer or the keyboard's focus is on the bar.
  function showBar() {
    bar.hidden = ended || status === null;
    bar.classList.toggle('shown', status !== null && (status.visible || status.paused));
    const replay = ended;
    const play = !ended && holdForPlay && status?.paused === true;
    overlay.hidden = !(replay || play);
    const name = replay ? 'Replay' : 'Play';
    if (overlay.getAttribute('aria-label') !== name) {
      overlay.setAttribute('aria-label', name);
      overlay.title = name;
      overlay.querySelector('use').setAttribute('href', replay ? '#i-replay' : '#i-play');
    }
  }

  function drawTime() {
    if (status === null) return;
    const ms = showMsNow();
    const now = timeOf(ms);
    if (timeNow.textContent !== now) timeNow.textContent = now;
    const length = ` / ${timeOf(status.lengthMs)}`;
    if (timeLength.textContent !== length) timeLength.textContent = length;
    const share = `${(100 * ms) / status.lengthMs}%`;
    played.style.width = share;
    thumb.style.left = share;
    // Set only when they change: each change is news to a screen reader, and the words
    // change once a second while the clock moves on every frame.
    const valueNow = String(Math.floor(ms));
    if (timeline.getAttribute('aria-valuenow') !== valueNow) timeline.setAttribute('aria-valuenow', valueNow);
    const valueText = `${wordsOf(ms)} of ${wordsOf(status.lengthMs)}`;
    if (timeline.getAttribute('aria-valuetext') !== valueText) timeline.setAttribute('aria-valuetext', valueText);
  }

  // While any of the bar is on view (fading out too) and the show plays, its clock moves
  // on every frame; it is also drawn at every status, as frames can be held back for a
  // long while by a busy show.
  let ticking = false;
  function tick() {
    ticking = false;
    drawTime();
    keepTicking();
  }
  function keepTicking() {
    if (ticking || status === null || status.paused || bar.hidden) return;
    if (barOnView() || getComputedStyle(bar).opacity !== '0') {
      ticking = true;
      requestAnimationFrame(tick);
    }
  }
  function barOnView() {
    return bar.classList.contains('shown') || bar.matches(':hover, :focus-within');
  }

  function drawStatus() {
    if (marked !== chapters) drawMarks();
    const paused = status.paused;
    const label = paused ? 'Play' : 'Pause';
    if (playButton.getAttribute('aria-label') !== label) {
      playButton.setAttribute('aria-label', label);
      playButton.querySelector('.label').textContent = label;
      playButton.querySelector('use').setAttribute('href', paused ? '#i-play' : '#i-pause');
      playButton.title = `${label} (Space, k)`;
    }
    playButton.classList.toggle('paused', paused);
    const name = chapters[status.chapter]?.name ?? '';
    if (chapterName.textContent !== name) chapterName.textContent = name;
    const picture = `${TITLE}${name ? `: ${name}` : ''}${paused ? ' (paused)' : ''}`;
    if (canvas.getAttribute('aria-label') !== picture) canvas.setAttribute('aria-label', picture);
    speedText.textContent = speedOf(status.speedLog2);
    timeline.setAttribute('aria-valuemax', String(status.lengthMs));
    showBar();
    drawTime();
    keepTicking();
  }

  // ---- The link to the moment on view

  function linkTo(ms) {
    const seconds = (Math.floor(ms) / 1000).toFixed(3).replace(/\.?0+$/, '');
    return `${location.href.split('#')[0]}#t=${seconds}`;
  }

  let noteTimer = null;
  function note(text) {
    linkBox.hidden = true;
    linkNote.textContent = text;
    linkNote.hidden = false;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { linkNote.hidden = true; }, NOTE_MS);
  }

  function copyLink() {
    const address = linkTo(showMsNow());
    const fallback = () => {
      // No clipboard here: the address stands ready to copy by hand.
      linkAddress.value = address;
      linkBox.hidden = false;
      linkAddress.focus();
      linkAddress.select();
    };
    if (!navigator.clipboard?.writeText) {
      fallback();
      return;
    }
    navigator.clipboard.writeText(address).then(() => note('Link copied'), fallback);
  }

  // ---- The visitor's hands

  // The show time that a point of the timeline stands for.
  function timelineMs(clientX) {
    const r = timeline.getBoundingClientRect();
    const at = Math.min(1, Math.max(0, (clientX - r.left) / r.width));
    return Math.round(at * status.lengthMs);
  }

  function use(name) {
    used = true;
    command(name);
  }

  // A touch where the bar is, while it is out of sight, only brings it on view: the
  // tap's click, which comes once the bar is there, presses nothing.
  let pressedUnseen = false;
  let pointerType = 'mouse';  // of the last press, for a click that does not say
  document.addEventListener('pointerdown', (e) => {
    pressedUnseen = !barOnView();
    pointerType = e.pointerType;
  }, { capture: true });
  const unseenClick = (e) => e.detail > 0 && pressedUnseen;

  function setUpBar() {
    const buttons = [
      [playButton, 'pause'],
      [document.getElementById('previous-chapter'), 'previousChapter'],
      [document.getElementById('next-chapter'), 'nextChapter'],
      [document.getElementById('slower'), 'slower'],
      [document.getElementById('faster'), 'faster'],
    ];
    for (const [button, name] of buttons) {
      button.addEventListener('click', (e) => {
        if (!unseenClick(e)) use(name);
        // A click leaves no focus behind; a key that pressed the button keeps it there.
        if (e.detail > 0) button.blur();
      });
    }
    linkButton.addEventListener('click', (e) => {
      if (!unseenClick(e)) {
        used = true;
        copyLink();
      }
      if (e.detail > 0 && linkBox.hidden) linkButton.blur();
    });
    linkAddress.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' || e.key === 'Enter') linkBox.hidden = true;
    });
    linkAddress.addEventListener('blur', () => { linkBox.hidden = true; });

    // A press on the timeline goes there; dragging along it goes on following.
    timeline.addEventListener('pointerdown', (e) => {
      if (status === null || e.button !== 0) return;
      e.preventDefault();
      timeline.setPointerCapture(e.pointerId);
      used = true;
      command(() => seekTo(timelineMs(e.clientX)));
    });
    timeline.addEventListener('pointermove', (e) => {
      if (status === null) return;
      if (timeline.hasPointerCapture(e.pointerId)) give('seek', timelineMs(e.clientX));
      // Where the pointer is: the time and the chapter there.
      const ms = timelineMs(e.clientX);
      const r = timeline.getBoundingClientRect();
      preview.style.left = `${Math.min(r.width, Math.max(0, e.clientX - r.left))}px`;
      preview.firstElementChild.textContent = timeOf(ms).replace(/\.\d+$/, '');
      preview.lastElementChild.textContent = chapterAt(ms)?.name ?? '';
      preview.hidden = false;
    });
    timeline.addEventListener('pointerleave', () => { preview.hidden = true; });
    bar.addEventListener('focusin', () => give('activity'));

    // The picture: a click pauses or plays on, a double click goes fullscreen (its two
    // clicks pause and play on again, so the show goes on as it was); a tap on a touch
    // screen brings the bar on view.
    canvas.addEventListener('click', (e) => {
      if (ended || status === null) return;
      used = true;
      const type = e.pointerType || pointerType;
      if (type === 'mouse' || type === '') command('pause');
      else give('activity');
    });
    canvas.addEventListener('dblclick', () => {
      if (ended || status === null) return;
      hooks.toggleFullscreen();
    });
    overlay.addEventListener('click', () => {
      used = true;
      if (ended) hooks.replay(null);
      else if (status?.paused) command('pause');
    });
  }

  // The keys steer the player once the page has been taken in hand; before that no key
  // changes anything, as in the show itself. A focused button keeps Space and Enter, and
  // the timeline with the focus has its own keys. True when the key was the player's.
  function keyPressed(e) {
    if (e.ctrlKey || e.altKey || e.metaKey || e.target === linkAddress) return false;
    if (e.target instanceof HTMLButtonElement && (e.key === ' ' || e.key === 'Enter')) return false;
    const name = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (ended) {
      if (!used || !['Home', ' ', 'k'].includes(name)) return false;
      e.preventDefault();
      if (!e.repeat) hooks.replay(null);
      return true;
    }
    const onSlider = e.target === timeline;
    const key = (onSlider && SLIDER_KEYS[name]) || KEYS[name];
    if (status === null || !key || !(used || onSlider)) return false;
    used = true;
    e.preventDefault();
    const [what, repeats] = key;
    // A key held down repeats as fast as the player keeps up, no faster.
    if (!e.repeat || (repeats && queue.length === 0)) command(what);
    return true;
  }

  let lastActivity = -Infinity;
  function pointerActivity() {
    const now = performance.now();
    if (now - lastActivity < ACTIVITY_EVERY_MS) return;
    lastActivity = now;
    give('activity');
  }

  // ---- #t= (Media Fragments: SECONDS, npt:[[H:]M:]S, START,END and ,END; and the forms
  // video sites use: 11.8s, 1m2s, 1h2m3s)

  function secondsOf(text) {
    const clock = /^(?:(?:(\d+):)?(\d+):)?(\d+(?:\.\d*)?)$/.exec(text);
    if (clock) return Number(clock[1] ?? 0) * 3600 + Number(clock[2] ?? 0) * 60 + Number(clock[3]);
    const units = /^(?:(\d+)h)?(?:(\d+)m)?(?:(\d+(?:\.\d*)?)s)?$/.exec(text);
    if (units && text !== '') return Number(units[1] ?? 0) * 3600 + Number(units[2] ?? 0) * 60 + Number(units[3] ?? 0);
    return null;
  }

  // null when the address names no time; {error} when it names one that is not a time.
  function fragmentOf(hash) {
    const t = hash.replace(/^#/, '').split('&').map((p) => p.split('=')).find(([name]) => name === 't');
    if (!t || t[1] === undefined) return null;
    let value;
    try {
      value = decodeURIComponent(t[1]);
    } catch {
      return { error: true };
    }
    const [from, to, ...rest] = value.replace(/^npt:/, '').split(',');
    const startS = from === '' ? 0 : secondsOf(from);
    const endS = to === undefined ? null : secondsOf(to);
    if (rest.length > 0 || startS === null || (to !== undefined && (endS === null || endS <= startS))) {
      return { error: true };
    }
    return { startMs: Math.round(startS * 1000), endMs: endS === null ? null : Math.round(endS * 1000) };
  }

  // Reads the address's moment and takes it out of the address, so that the same link
  // followed again changes the address and is read again.
  function takeFragment() {
    const f = fragmentOf(location.hash);
    if (f === null) return null;
    history.replaceState(history.state, '', location.href.split('#')[0]);
    if (f.error) {
      console.warn(`orbiflux: the address names no moment of the show; it plays on`);
      return f;
    }
    used = true;
    return f;
  }

  let fragment = takeFragment();
  if (fragment?.error) fragment = null;
  let startMs = fragment?.startMs ?? null;
  stopAtMs = fragment?.endMs ?? null;
  holdForPlay = reducedMotion.matches;

  window.addEventListener('hashchange', () => {
    const f = takeFragment();
    if (f === null) return;
    if (f.error) {
      if (!ended && status !== null) note('The address names no moment of the show');
      return;
    }
    if (ended) {
      hooks.replay(f.startMs, f.endMs);
      return;
    }
    stopAtMs = f.endMs;
    give('seek', f.startMs);
  });

  setUpBar();

  return {
    // The show time the address asks to start at, or null.
    get startMs() { return startMs; },
    // The show time on view now.
    get showMsNow() { return showMsNow(); },
    timeOf,
    keyPressed,
    pointerActivity,
    // The "How it is drawn" panel's commands (web/panel.js): explainOn, explainOff, and
    // afterCall with the trace line to show the canvas right after.
    explain(name, call = 0) {
      stopAtMs = null;
      give(name, call);
    },
    // The bar's shape at a width of `width` CSS pixels: wide (everything on one line),
    // compact (one line, without the chapter's name, the speed and the length) or
    // narrow (two lines, the timeline on one of its own); and its height.
    shape(width) {
      const fingers = window.matchMedia('(pointer: coarse)').matches;
      const line = fingers ? 44 : 32;
      const [wide, compact] = fingers ? [640, 470] : [520, 360];
      if (width >= wide) return { name: 'wide', height: line + 8 };
      if (width >= compact) return { name: 'compact', height: line + 8 };
      return { name: 'narrow', height: 2 * line + 4 + 8 };
    },
    height(width) { return this.shape(width).height; },
    // Places it `top` CSS pixels from the top of the page, along the picture.
    place(left, top, width, below) {
      const shape = this.shape(width);
      for (const name of ['wide', 'compact', 'narrow']) bar.classList.toggle(name, shape.name === name);
      bar.classList.toggle('below', below);
      bar.style.left = `${left}px`;
      bar.style.width = `${width}px`;
      bar.style.top = `${top}px`;
      bar.style.height = `${shape.height}px`;
    },
    ended() {
      ended = true;
      queue.length = 0;
      clearTimeout(stopTimer);
      showBar();
    },
    // A new program from fromMs (null: the start), to pause at endMs (null: none).
    restart(fromMs, endMs = null) {
      ended = false;
      status = null;
      chapters = [];
      marked = null;
      queue.length = 0;
      // The program before is left in its wait for good, and its pending stop at the
      // address's end with it: the new run's own end is watched from its first status.
      waiter = null;
      clearTimeout(waiterTimer);
      clearTimeout(stopTimer);
      startMs = fromMs;
      stopAtMs = endMs;
      holdForPlay = false;
      showBar();
    },
    // The program's side (device/web_display.cpp).
    command(code, name) { commands.set(name, code); },
    nextCommand,
    seekMs: () => lastSeekMs,
    chapter(index, name, atMs) {
      if (index === 0) chapters = [];
      chapters.push({ name, startMs: atMs });
    },
    status(s) {
      const first = status === null;
      status = s;
      statusAt = performance.now();
      // Reduced motion: the first picture stays until the visitor presses Play.
      if (first && holdForPlay && !s.paused) give('pause');
      drawStatus();
      watchStop();
    },
    // For the tests and benchmarks: what the player said last, and whether the program
    // is waiting with no command left to take.
    get current() { return status; },
    get idle() { return waiter !== null && queue.length === 0; },
    get used() { return used; },
  };
};
