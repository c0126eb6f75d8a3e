// Injected before the page's own scripts: a virtual clock in place of the two browser
// services that the show's waits use, performance.now() and setTimeout(). Time stands
// still while the page works and jumps from one timer to the next, so the show runs as
// fast as the page draws and every wait begins at exactly its show time. The clock is
// stopped at first; window.virtualClock.runTo(ms) lets it run until the next timer is
// due after ms, that is, until the show is waiting through show time ms.
(() => {
  const realNow = performance.now.bind(performance);
  let now = 0;
  let limit = -1;  // timers due after this do not fire yet
  let nextId = 1;
  let order = 0;
  const timers = new Map();
  let waiting = null;  // the runTo call to resolve when the clock stops
  let pumping = false;
  const channel = new MessageChannel();

  function next() {
    let first = null;
    for (const t of timers.values()) {
      if (first === null || t.at < first.at || (t.at === first.at && t.order < first.order)) first = t;
    }
    return first;
  }

  // Fires one timer per task, like the browser, so the page renders in between.
  function pump() {
    pumping = false;
    const t = next();
    if (t === null || t.at > limit) {
      if (waiting) {
        const resolve = waiting;
        waiting = null;
        resolve({ nowMs: now, nextDueMs: t === null ? null : t.at });
      }
      return;
    }
    timers.delete(t.id);
    now = Math.max(now, t.at);
    schedule();
    t.fn(...t.args);
  }
  function schedule() {
    if (pumping) return;
    pumping = true;
    channel.port2.postMessage(null);
  }
  channel.port1.onmessage = pump;

  window.setTimeout = (fn, ms, ...args) => {
    const id = nextId++;
    const delay = Math.max(0, Number(ms) || 0);
    const callback = typeof fn === 'function' ? fn : () => (0, eval)(String(fn));
    timers.set(id, { id, at: now + delay, order: order++, fn: callback, args });
    schedule();
    return id;
  };
  window.clearTimeout = (id) => { timers.delete(id); };
  performance.now = () => now;

  window.virtualClock = {
    now: () => now,
    realNow,
    pending: () => timers.size,
    // Resolves once no timer is due at or before ms (Infinity: once none is left).
    runTo(ms) {
      limit = ms;
      return new Promise((resolve) => {
        waiting = resolve;
        schedule();
      });
    },
  };
})();
