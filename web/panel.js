// "How it is drawn": the calls of the frame on view, each with its show time and the
// line of the show that made it, the show's source beside them, the pixels each call
// changed outlined on the picture, the call that last wrote the pixel under the pointer,
// and a strip of the show's waits around the frame. The program records the frame while
// the panel is open (Command explain_on) and tells it after each picture; the page loads
// this file, and the sources, when the panel is first opened.
'use strict';

globalThis.orbifluxPanel = function orbifluxPanel({ page, controls, box, button, layout }) {
  const WIDTH = 640;
  const HEIGHT = 480;
  const SOURCES = 'sources.json';
  const STRIP_MS = 2000;  // the strip spans this much show time around the frame

  const canvas = page.canvas;
  const { timeOf } = controls;  // show times as the bar's clock reads them
  let open = false;
  let frame = null;      // the last frame the program told
  let writer = null;     // per pixel: the frame's last call to write it (index), or -1
  let waits = new Float64Array(0);
  let sources = null;    // path -> its lines, once fetched
  let sourcesLoading = null;
  let pointed = null;    // the call the pointer is on (a list item or a pixel), or null
  let shownFile = null;
  let outlinedCall = null;

  // ---- The panel's parts
  box.innerHTML = `
    <div class="panel-head"><h1 id="panel-title">How it is drawn</h1>
      <button type="button" class="panel-close" aria-label="Close How it is drawn" title="Close (e)">×</button></div>
    <p id="panel-frame" class="panel-frame" role="status"></p>
    <div id="panel-strip" class="panel-strip" role="img" aria-label="The waits around this frame"></div>
    <div class="panel-body">
      <div id="panel-calls" class="panel-calls" role="listbox" tabindex="0" aria-labelledby="panel-title"
        aria-describedby="panel-help"></div>
      <div class="panel-source"><p id="panel-where" class="panel-where"></p><pre id="panel-code" tabindex="0"
        aria-label="The show's source"></pre></div>
    </div>
    <p id="panel-help" class="panel-help">Up and Down step through the calls, Alt+. and Alt+, from anywhere; point
      at the picture to find the call that drew a pixel.</p>`;
  const list = box.querySelector('#panel-calls');
  const frameLine = box.querySelector('#panel-frame');
  const strip = box.querySelector('#panel-strip');
  const where = box.querySelector('#panel-where');
  const code = box.querySelector('#panel-code');
  box.querySelector('.panel-close').addEventListener('click', () => toggle());

  // The outlines go on a canvas of the picture's own pixels, laid over it.
  const outline = document.createElement('canvas');
  outline.id = 'outline';
  outline.width = WIDTH;
  outline.height = HEIGHT;
  outline.setAttribute('aria-hidden', 'true');
  canvas.after(outline);
  const outlineCtx = outline.getContext('2d');

  // ---- The frame's calls

  // "fillpoly 4 1 2 ..." as "fillpoly(4, 1, 2, ...)"; a text argument stays as it is.
  function callText(line) {
    const space = line.indexOf(' ');
    if (space < 0) return `${line}()`;
    const name = line.slice(0, space);
    const rest = line.slice(space + 1);
    const args = [];
    const re = /"(?:[^"\\]|\\.)*"|\S+/g;
    for (let m = re.exec(rest); m; m = re.exec(rest)) args.push(m[0]);
    return `${name}(${args.join(', ')})`;
  }

  // "include/veltrano.h:18<ORBIFLUX/nelio.cpp:19": the line that made the call first.
  function placesOf(source) {
    return source.split('<').map((p) => {
      const colon = p.lastIndexOf(':');
      return { path: p.slice(0, colon), line: Number(p.slice(colon + 1)) };
    });
  }

  // The routine whose body holds a line of the show: the nearest definition above it.
  const DEFINITION = /^(?:static\s+|inline\s+)*[A-Za-z_][\w:<>*&\s]*?\b([A-Za-z_]\w*)\s*\([^;]*$/;
  function routineOf(place) {
    const lines = sources?.[place.path];
    if (!lines) return place.path.split('/').pop();
    for (let k = place.line - 1; k >= 0; k--) {
      const m = DEFINITION.exec(lines[k]);
      if (m && !/^\s/.test(lines[k]) && !/^(if|for|while|switch|return)$/.test(m[1])) return `${m[1]}()`;
    }
    return place.path.split('/').pop();
  }

  function parse(f) {
    const calls = f.lines.split('\n').filter((l) => l !== '').map((l, k) => {
      const tab = l.indexOf('\t');
      const line = l.slice(0, tab);
      const source = l.slice(tab + 1);
      return { n: f.first + k, line, text: callText(line), source, places: placesOf(source) };
    });
    return { ...f, calls };
  }

  // Per pixel, the last call of the frame that wrote it.
  function writersOf(f) {
    const w = new Int32Array(WIDTH * HEIGHT).fill(-1);
    const words = new Uint32Array(f.writes.buffer, f.writes.byteOffset, f.writes.length / 4);
    for (let k = 0; k < f.calls.length; k++) {
      for (let i = f.starts[k]; i < f.starts[k + 1]; i++) w[words[2 * i]] = k;
    }
    return w;
  }

  // The pixels call k changed: the places of its writes whose value changed.
  function changedBy(k) {
    const f = frame;
    const words = new Uint32Array(f.writes.buffer, f.writes.byteOffset, f.writes.length / 4);
    const out = [];
    for (let i = f.starts[k]; i < f.starts[k + 1]; i++) {
      if (f.writes[8 * i + 4] !== f.writes[8 * i + 5]) out.push(words[2 * i]);
    }
    return out;
  }

  // Whether frame f, as the program tells it, is the one on view told again (another of
  // its calls chosen): judged before its lines are read.
  function sameFrame(f, onView) {
    return onView !== null && f.first === onView.first && f.starts.length === onView.starts.length
      && f.startMs === onView.startMs;
  }

  function drawList() {
    const items = [];
    let group = null;
    let groupKey = null;
    frame.calls.forEach((c, k) => {
      const scene = c.places[c.places.length - 1];
      const key = routineOf(scene);
      if (key !== groupKey) {
        groupKey = key;
        group = document.createElement('div');
        group.setAttribute('role', 'group');
        const head = document.createElement('div');
        head.className = 'panel-routine';
        head.id = `panel-group-${k}`;
        head.textContent = key;
        head.setAttribute('role', 'presentation');
        group.setAttribute('aria-labelledby', head.id);
        group.append(head);
        items.push(group);
      }
      const item = document.createElement('div');
      item.id = `call-${c.n}`;
      item.className = 'panel-call';
      item.setAttribute('role', 'option');
      item.setAttribute('aria-selected', 'false');
      item.dataset.index = String(k);
      const at = c.places[0];
      item.innerHTML = '<span class="n"></span> <span class="text"></span> <span class="at"></span>';
      item.querySelector('.n').textContent = String(c.n);
      item.querySelector('.text').textContent = c.text;
      item.querySelector('.at').textContent = `${at.path.split('/').pop()}:${at.line}`;
      item.title = `${c.text}\n${c.source}`;
      group.append(item);
    });
    list.replaceChildren(...items);
  }

  function itemOf(n) {
    return list.querySelector(`#call-${n}`);
  }

  function drawSelection() {
    const f = frame;
    const sel = f.selected;
    for (const old of list.querySelectorAll('[aria-selected="true"]')) old.setAttribute('aria-selected', 'false');
    const item = itemOf(sel);
    if (item) {
      item.setAttribute('aria-selected', 'true');
      list.setAttribute('aria-activedescendant', item.id);
      item.scrollIntoView({ block: 'nearest' });
    }
    const c = f.calls[sel - f.first];
    frameLine.textContent = c
      ? `Call ${sel} of the show, ${sel - f.first + 1} of ${f.calls.length} in the frame at ${timeOf(f.startMs)} (held ${f.ms} ms)`
      : '';
    showSource(pointed ?? sel);
    drawOutline(pointed ?? sel);
  }

  // ---- The source beside the list

  function fetchSources() {
    if (sourcesLoading) return sourcesLoading;
    sourcesLoading = fetch(SOURCES).then((r) => {
      if (!r.ok) throw new Error(`HTTP ${r.status}`);
      return r.json();
    }).then((files) => {
      sources = Object.fromEntries(Object.entries(files).map(([path, text]) => [path, text.split('\n')]));
      shownFile = null;
      if (frame) {
        drawList();
        drawSelection();
      }
    }).catch((e) => {
      sourcesLoading = null;
      console.error(`orbiflux: ${SOURCES} could not be fetched: ${e.message}`);
    });
    return sourcesLoading;
  }

  function showSource(n) {
    const c = frame?.calls[n - frame.first];
    if (!c) return;
    const at = c.places[0];
    where.textContent = c.places.map((p, k) => `${k === 0 ? '' : 'called from '}${p.path}:${p.line}`).join(', ');
    code.dataset.line = String(at.line);
    code.dataset.path = at.path;
    const lines = sources?.[at.path];
    if (!lines) return;
    if (shownFile !== at.path) {
      shownFile = at.path;
      code.replaceChildren(...lines.map((text, k) => {
        const row = document.createElement('span');
        row.className = 'src';
        row.dataset.line = String(k + 1);
        row.textContent = `${String(k + 1).padStart(4)}  ${text}\n`;
        return row;
      }));
    }
    code.querySelector('.src.on')?.classList.remove('on');
    const row = code.children[at.line - 1];
    if (row) {
      row.classList.add('on');
      const top = row.offsetTop - code.offsetTop - code.clientHeight / 3;
      if (row.offsetTop - code.offsetTop < code.scrollTop || row.offsetTop - code.offsetTop > code.scrollTop + code.clientHeight - row.offsetHeight) {
        code.scrollTop = Math.max(0, top);
      }
    }
  }

  // ---- Outlines: the pixels the call changed, a line round their edge

  function drawOutline(n) {
    outlineCtx.clearRect(0, 0, WIDTH, HEIGHT);
    outlinedCall = null;
    if (!frame || n === null || n < frame.first || n >= frame.first + frame.calls.length) return;
    outlinedCall = n;
    const changed = changedBy(n - frame.first);
    if (changed.length === 0) return;
    const inSet = new Uint8Array(WIDTH * HEIGHT);
    for (const p of changed) inSet[p] = 1;
    const image = outlineCtx.createImageData(WIDTH, HEIGHT);
    const px = new Uint32Array(image.data.buffer);
    for (const p of changed) {
      const x = p % WIDTH;
      const y = (p - x) / WIDTH;
      const edge = x === 0 || x === WIDTH - 1 || y === 0 || y === HEIGHT - 1
        || !inSet[p - 1] || !inSet[p + 1] || !inSet[p - WIDTH] || !inSet[p + WIDTH];
      px[p] = edge ? 0xFFFF00FF : 0x40FF00FF;  // magenta on the edge, a tint inside
    }
    outlineCtx.putImageData(image, 0, 0);
  }

  // ---- The strip: the waits around the frame, each as long as it holds

  function drawStrip() {
    if (!frame) return;
    const from = frame.startMs - STRIP_MS / 2;
    const to = frame.startMs + STRIP_MS / 2;
    const parts = [];
    for (let i = 0; i < waits.length; i += 2) {
      const start = waits[i];
      const ms = waits[i + 1];
      if (start + ms < from || start > to) continue;
      const seg = document.createElement('span');
      seg.className = start === frame.startMs ? 'wait on' : 'wait';
      seg.style.left = `${(100 * (Math.max(start, from) - from)) / STRIP_MS}%`;
      seg.style.width = `${(100 * (Math.min(start + ms, to) - Math.max(start, from))) / STRIP_MS}%`;
      seg.title = `${timeOf(start)}, ${ms} ms`;
      parts.push(seg);
    }
    strip.replaceChildren(...parts);
    strip.setAttribute('aria-label', `The waits around this frame: it starts at ${timeOf(frame.startMs)} and holds ${frame.ms} ms`);
  }

  // ---- Choosing a call

  function show(n) {
    controls.explain('afterCall', n);
  }

  function step(by) {
    if (!frame) return;
    show(frame.selected + by);
  }

  list.addEventListener('click', (e) => {
    const item = e.target.closest('.panel-call');
    if (item) show(frame.first + Number(item.dataset.index));
  });
  list.addEventListener('keydown', (e) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    const by = { ArrowUp: -1, ArrowDown: 1 }[e.key];
    if (by === undefined) return;
    e.preventDefault();
    e.stopPropagation();
    step(by);
  });
  list.addEventListener('pointerover', (e) => {
    const item = e.target.closest('.panel-call');
    if (!item || e.pointerType !== 'mouse') return;
    pointed = frame.first + Number(item.dataset.index);
    drawOutline(pointed);
    showSource(pointed);
  });
  // Only a mouse points at a call without choosing it. A finger leaves the list as it
  // lifts, before its tap's click: redrawing the selection then would scroll the list
  // under it, and the click would land on another call.
  list.addEventListener('pointerleave', (e) => {
    if (e.pointerType !== 'mouse') return;
    pointed = null;
    if (frame) drawSelection();
  });

  // "Who drew this": the pixel under the pointer (or a touch) and the last call of the
  // frame that wrote it.
  function pixelAt(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor(((e.clientX - r.left) * WIDTH) / r.width);
    const y = Math.floor(((e.clientY - r.top) * HEIGHT) / r.height);
    return x >= 0 && y >= 0 && x < WIDTH && y < HEIGHT ? { x, y } : null;
  }
  function whoDrew(x, y) {
    if (!frame || !writer) return null;
    const k = writer[y * WIDTH + x];
    return k < 0 ? null : frame.first + k;
  }
  function pointAt(e) {
    const p = pixelAt(e);
    if (!p) return;
    const n = whoDrew(p.x, p.y);
    pointed = n;
    if (n === null) {
      outlineCtx.clearRect(0, 0, WIDTH, HEIGHT);
      outlinedCall = null;
      where.textContent = `Pixel ${p.x}, ${p.y}: not drawn in this frame`;
      return;
    }
    const item = itemOf(n);
    const line = `Pixel ${p.x}, ${p.y} was last written by call ${n}: ${frame.calls[n - frame.first].text}`;
    // A pixel of the call outlined and marked already: only the line changes.
    if (n === outlinedCall && item?.classList.contains('pointed')) {
      frameLine.textContent = line;
      return;
    }
    for (const old of list.querySelectorAll('.pointed')) old.classList.remove('pointed');
    if (item) {
      item.classList.add('pointed');
      item.scrollIntoView({ block: 'nearest' });
    }
    showSource(n);
    drawOutline(n);
    frameLine.textContent = line;
  }
  canvas.addEventListener('pointermove', (e) => {
    if (open) pointAt(e);
  });
  canvas.addEventListener('pointerdown', (e) => {
    if (!open) return;
    pointAt(e);
    // A touch, or a click, shows the canvas right after the call that drew the pixel.
    if (pointed !== null) show(pointed);
  });
  canvas.addEventListener('pointerleave', () => {
    if (!open) return;
    pointed = null;
    for (const old of list.querySelectorAll('.pointed')) old.classList.remove('pointed');
    if (frame) drawSelection();
  });

  // ---- Opening and closing

  function toggle() {
    open = !open;
    box.hidden = !open;
    outline.hidden = !open;
    document.body.classList.toggle('explaining', open);
    button.setAttribute('aria-expanded', String(open));
    controls.explain(open ? 'explainOn' : 'explainOff');
    if (open) {
      fetchSources();
      list.focus({ preventScroll: true });
    } else {
      outlineCtx.clearRect(0, 0, WIDTH, HEIGHT);
      button.focus({ preventScroll: true });
    }
    layout();
  }

  // Alt+. and Alt+, step call by call from anywhere, across waits, while it is open.
  function keyPressed(e) {
    if (!open || !e.altKey || e.ctrlKey || e.metaKey) return false;
    const by = { '.': 1, ',': -1, '≥': 1, '≤': -1 }[e.key];
    if (by === undefined) return false;
    e.preventDefault();
    step(by);
    return true;
  }

  return {
    toggle,
    keyPressed,
    get open() { return open; },
    // The picture moved: the outlines go where it is.
    placed() {
      outline.style.left = canvas.style.left;
      outline.style.top = canvas.style.top;
      outline.style.width = canvas.style.width;
      outline.style.height = canvas.style.height;
    },
    frame(f) {
      if (!open) return;
      if (sameFrame(f, frame)) {
        frame = { ...f, calls: frame.calls };
      } else {
        frame = parse(f);
        writer = writersOf(frame);
        pointed = null;
        drawList();
        drawStrip();
      }
      drawSelection();
    },
    waits(w) {
      waits = w;
      drawStrip();
    },
    // For the tests and benchmarks.
    get current() { return frame; },
    get outlined() {
      return outlinedCall === null ? [] : changedBy(outlinedCall - frame.first);
    },
    get outlinedCall() { return outlinedCall; },
    whoDrew,
    get highlighted() {
      return code.dataset.path ? { path: code.dataset.path, line: Number(code.dataset.line) } : null;
    },
    get sourcesLoaded() { return sources !== null; },
  };
};
