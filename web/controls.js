// The player's controls on the page: the control bar, the keys (once the bar has been
// used), the moment a link starts at (#t=SECONDS) and the link to the moment on view.
// The program's player does the work: the page hands it commands and draws its status.
'use strict';

globalThis.orbifluxControls = function orbifluxControls() {
  // The commands as the program numbers them (device/web_display.cpp); 0 is none.
  const COMMANDS = ['none', 'activity', 'pause', 'back', 'forward', 'previousWait', 'nextWait',
    'previousChapter', 'nextChapter', 'start', 'slower', 'faster', 'seek', 'end'];
  const code = (name) => COMMANDS.indexOf(name);
  // Once the bar has been used: the key, and whether holding it down repeats it.
  const KEYS = {
    ' ': ['pause', false],
    ArrowLeft: ['back', true],
    ArrowRight: ['forward', true],
    ',': ['previousWait', true],
    '.': ['nextWait', true],
    PageUp: ['previousChapter', true],
    PageDown: ['nextChapter', true],
    Home: ['start', false],
    End: ['end', false],
    '[': ['slower', false],
    ']': ['faster', false],
  };
  const ACTIVITY_EVERY_MS = 250;  // a moving mouse tells the player this often at most
  const NOTE_MS = 2000;           // "Link copied" stays this long

  const bar = document.getElementById('bar');
  const playButton = document.getElementById('play');
  const timeline = document.getElementById('timeline');
  const played = document.getElementById('played');
  const marks = document.getElementById('marks');
  const timeText = document.getElementById('time');
  const chapterName = document.getElementById('chapter-name');
  const speedText = document.getElementById('speed');
  const linkButton = document.getElementById('link');
  const linkNote = document.getElementById('link-note');
  const linkBox = document.getElementById('link-box');
  const linkAddress = document.getElementById('link-address');

  // ---- What the player said last, and the page's clock when it said it

  let status = null;
  let statusAt = 0;
  let chapters = [];
  let marked = null;  // the chapters the marks were drawn for
  let used = false;   // the viewer has used the bar: the keys work from now on
  let ended = false;

  // The show time on view now: the last status, moved on by the page's clock while the
  // show plays (between statuses, which come when something changes).
  function showMsNow() {
    if (status === null) return 0;
    if (status.paused) return status.showMs;
    const speed = 2 ** status.speedLog2;
    return Math.min(status.lengthMs, status.showMs + (performance.now() - statusAt) * speed);
  }

  function timeOf(ms) {
    const whole = Math.max(0, Math.floor(ms));
    const minutes = Math.floor(whole / 60000);
    const seconds = String(Math.floor(whole / 1000) % 60).padStart(2, '0');
    return `${minutes}:${seconds}.${String(whole % 1000).padStart(3, '0')}`;
  }

  function speedOf(log2) {
    return log2 >= 0 ? `${2 ** log2}x` : `1/${2 ** -log2}x`;
  }

  // ---- Commands, in the order given, one a wait; the program takes them as it waits

  const queue = [];
  let waiter = null;  // the program's wait: resolves with a command, or 0 at its time
  let waiterTimer = null;
  let lastSeekMs = 0;

  function give(name, seekMs = 0) {
    if (ended || status === null) return;
    const last = queue[queue.length - 1];
    // A drag along the timeline asks for many seeks: only the newest counts.
    if (name === 'seek' && last?.name === 'seek') {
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
    resolve(code(next.name));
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

  // ---- The bar

  function drawMarks() {
    marked = chapters;
    marks.replaceChildren(...chapters.filter((c) => c.startMs > 0).map((c) => {
      const mark = document.createElement('span');
      mark.className = 'mark';
      mark.style.left = `${(100 * c.startMs) / status.lengthMs}%`;
      mark.title = c.name;
      return mark;
    }));
  }

  // On view while the player shows its status (2 s after a control or a mouse move),
  // while paused, and while the pointer or the keyboard's focus is on the bar.
  function showBar() {
    bar.hidden = ended || status === null;
    bar.classList.toggle('shown', status !== null && (status.visible || status.paused));
  }

  function drawTime() {
    if (status === null) return;
    const ms = showMsNow();
    const text = `${timeOf(ms)} / ${timeOf(status.lengthMs)}`;
    if (timeText.textContent !== text) timeText.textContent = text;
    played.style.width = `${(100 * ms) / status.lengthMs}%`;
    timeline.setAttribute('aria-valuenow', String(Math.floor(ms)));
    timeline.setAttribute('aria-valuetext', timeOf(ms));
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
    playButton.querySelector('.label').textContent = paused ? 'Play' : 'Pause';
    playButton.classList.toggle('paused', paused);
    playButton.title = paused ? 'Play (Space)' : 'Pause (Space)';
    chapterName.textContent = chapters[status.chapter]?.name ?? '';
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
    navigator.clipboard.writeText(address).then(() => {
      linkBox.hidden = true;
      linkNote.hidden = false;
      clearTimeout(noteTimer);
      noteTimer = setTimeout(() => { linkNote.hidden = true; }, NOTE_MS);
    }, fallback);
  }

  // ---- The viewer's hands

  // The show time that a point of the timeline stands for.
  function timelineMs(clientX) {
    const r = timeline.getBoundingClientRect();
    const at = Math.min(1, Math.max(0, (clientX - r.left) / r.width));
    return Math.round(at * status.lengthMs);
  }

  function use(name, seekMs) {
    used = true;
    give(name, seekMs);
  }

  // A touch where the bar is, while it is out of sight, only brings it on view: the
  // tap's click, which comes once the bar is there, presses nothing.
  let pressedUnseen = false;
  document.addEventListener('pointerdown', () => { pressedUnseen = !barOnView(); }, { capture: true });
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
      use('seek', timelineMs(e.clientX));
    });
    timeline.addEventListener('pointermove', (e) => {
      if (timeline.hasPointerCapture(e.pointerId)) give('seek', timelineMs(e.clientX));
    });
    bar.addEventListener('focusin', () => give('activity'));
  }

  // The keys steer the player once the bar has been used; before that no key changes
  // anything, as in the show itself. True when the key was the player's.
  function keyPressed(e) {
    const key = KEYS[e.key];
    if (!used || ended || status === null || !key || e.ctrlKey || e.altKey || e.metaKey) return false;
    if (e.target === linkAddress) return false;
    e.preventDefault();
    const [name, repeats] = key;
    // A key held down repeats as fast as the player keeps up, no faster.
    if (!e.repeat || (repeats && queue.length === 0)) give(name);
    return true;
  }

  let lastActivity = -Infinity;
  function pointerActivity() {
    const now = performance.now();
    if (now - lastActivity < ACTIVITY_EVERY_MS) return;
    lastActivity = now;
    give('activity');
  }

  // ---- #t=SECONDS (a media fragment: also npt:SECONDS, [[H:]M:]S, and a start,end pair)

  function fragmentMs(hash) {
    const pairs = hash.replace(/^#/, '').split('&').map((p) => p.split('='));
    const t = pairs.find(([name]) => name === 't');
    if (!t || t[1] === undefined) return null;
    const start = decodeURIComponent(t[1]).replace(/^npt:/, '').split(',')[0];
    const m = /^(?:(?:(\d+):)?(\d+):)?(\d+(?:\.\d*)?)$/.exec(start);
    if (!m) {
      console.warn(`orbiflux: ${hash} is no moment of the show; it plays from the start`);
      return null;
    }
    const seconds = Number(m[1] ?? 0) * 3600 + Number(m[2] ?? 0) * 60 + Number(m[3]);
    return Math.round(seconds * 1000);
  }

  window.addEventListener('hashchange', () => {
    const ms = fragmentMs(location.hash);
    if (ms !== null) give('seek', ms);
  });

  setUpBar();

  return {
    // The show time the address asks to start at, or null.
    startMs: fragmentMs(location.hash),
    keyPressed,
    pointerActivity,
    // Where the bar goes: along the bottom of the picture, `bottom` CSS pixels above the
    // bottom of the page.
    place(left, bottom, width) {
      bar.style.left = `${left}px`;
      bar.style.width = `${width}px`;
      bar.style.bottom = `${bottom}px`;
    },
    ended() {
      ended = true;
      queue.length = 0;
      showBar();
    },
    // The program's side (device/web_display.cpp).
    nextCommand,
    seekMs: () => lastSeekMs,
    chapter(index, name, startMs) {
      if (index === 0) chapters = [];
      chapters.push({ name, startMs });
    },
    status(s) {
      status = s;
      statusAt = performance.now();
      drawStatus();
    },
    // For the tests and benchmarks: what the player said last, and whether the program
    // is waiting with no command left to take.
    get current() { return status; },
    get idle() { return waiter !== null && queue.length === 0; },
    get used() { return used; },
  };
};
