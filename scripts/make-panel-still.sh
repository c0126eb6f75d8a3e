#!/bin/sh
# Regenerates docs/stills/panel.png: the page with its panel "How it is drawn" open, as
# headless chromium shows it. The page is served by scripts/web_serve.js and opened at
# #t=62.619 (frame 306 of the star destroyer, at rest and at its largest) under the
# browser tests' virtual clock (tests/web/virtual_clock.js), so the show stands still on
# exactly that frame; the panel is opened with the e key and the frame's last fillpoly
# (or, in a frame without one, as this one drawn with lines, its last call that draws, so
# that the canvas after it holds the whole ship) is clicked, which selects it (its source line highlighted) and, the pointer resting on
# it, outlines the pixels it drew. The viewport is 1280 x 720 CSS pixels at one device
# pixel to each; the screenshot is re-encoded with at most 128 colours (by ffmpeg, when it
# is on PATH) to keep the file small.
# WEB_BUILD names the web build folder (default: web-build), which must hold site/; the
# browser is Debian's chromium on PATH, driven by playwright-core from tests/web.
set -eu
cd "$(dirname "$0")/.."

web_build="${WEB_BUILD:-web-build}"
out=docs/stills/panel.png
if [ ! -f "$web_build/site/orbiflux.wasm" ]; then
  echo "make-panel-still: no web build in $web_build (make web)" >&2
  exit 1
fi
if [ ! -d tests/web/node_modules/playwright-core ]; then
  echo "make-panel-still: playwright-core is not installed (npm ci --prefix tests/web)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orbiflux-panel-still-XXXXXX")
trap 'rm -rf "$work"' EXIT

node --input-type=module - "$PWD" "$web_build/site" "$work/shot.png" <<'EOF'
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [source, site, shot] = process.argv.slice(2);
const harness = await import(pathToFileURL(path.join(source, 'tests/web/harness.mjs')).href);
const fail = (why) => {
  process.stderr.write(`make-panel-still: ${why}\n`);
  process.exit(1);
};
const { chromiumPath, playwright } = await harness.pageNeeds(path.resolve(site), path.dirname(site), fail);
const clockScript = fs.readFileSync(path.join(source, 'tests/web/virtual_clock.js'), 'utf8');

const server = await harness.startServer(path.resolve(site));
const browser = await harness.launchChromium(playwright, chromiumPath);
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1 });
  await context.addInitScript(clockScript);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}#t=62.619`);
  // The frame held at 62,619 ms on view, the program waiting.
  await page.waitForFunction(() => {
    const p = window.orbifluxPage?.player;
    return p?.current && p.idle && p.current.showMs <= 62619 && p.current.showMs + 30 > 62619;
  });
  await page.keyboard.press('e');
  await page.waitForFunction(() => window.orbifluxPage.panel?.current && window.orbifluxPage.panel.sourcesLoaded);
  // The frame's fillpolys, or where it has none (the frame at rest draws the ship with
  // lines) its calls that draw.
  const calls = await page.evaluate(() => {
    const all = window.orbifluxPage.panel.current.calls;
    const fills = all.filter((c) => c.line.startsWith('fillpoly '));
    const drawing = all.filter((c) => /^(line|bar|fillpoly|circle|rectangle|outtextxy) /.test(c.line));
    return (fills.length > 0 ? fills : drawing).map((c) => ({ n: c.n, text: c.text }));
  });
  if (calls.length === 0) fail('the frame at 62,619 ms draws nothing');
  const { n, text } = calls[calls.length - 1];
  await page.locator(`#call-${n}`).scrollIntoViewIfNeeded();
  await page.locator(`#call-${n}`).click();
  await page.waitForFunction((k) => window.orbifluxPage.player.idle
    && window.orbifluxPage.panel.current.selected === k, n);
  // The panel's fades over (the show paused, the virtual clock runs on to end them).
  await page.evaluate(() => window.virtualClock.runTo(window.virtualClock.now() + 5000));
  await page.waitForFunction(() => document.getAnimations().length === 0);
  await page.screenshot({ path: shot });
  if (errors.length > 0) fail(`the page: ${errors.join('; ')}`);
  const at = await page.evaluate(() => window.orbifluxPage.player.current.showMs);
  process.stdout.write(`call ${n}, ${text}, chosen in the frame at ${at} ms\n`);
  await context.close();
} finally {
  await browser.close();
  await server.stop();
}
EOF

# At most 128 colours, without dithering, in a palette PNG; as the browser took it when
# ffmpeg is not at hand or fails.
if command -v ffmpeg >/dev/null 2>&1 && ffmpeg -v error -y -i "$work/shot.png" \
    -vf 'split[a][b];[a]palettegen=max_colors=128:reserve_transparent=0[p];[b][p]paletteuse=dither=none' \
    -pix_fmt pal8 "$work/still.png"; then
  :
else
  mv "$work/shot.png" "$work/still.png"
fi
mkdir -p docs/stills
# Moved into place whole: the still is the new one or the old one.
mv "$work/still.png" "$out"
echo "$out  $(wc -c < "$out") bytes, 1280 x 720, the panel open at 62,619 ms"
