#!/bin/sh
# The peak memory (resident set) of the ffmpeg behind orbiflux-render, for each format it
# makes: the whole show at scales 1 and 2, and six frames at scale 16 (where one frame is
# 10240 x 7680). ffmpeg is measured alone, by GNU time around it. About six minutes.
# Usage: sh scripts/ffmpeg-memory.sh   (BUILD=folder for another build than build/)
set -eu
render=${BUILD:-build}/orbiflux-render
real_ffmpeg=$(command -v ffmpeg || true)
if [ ! -x "$render" ]; then
  echo "ffmpeg-memory: $render is missing; build it first (make build)" >&2
  exit 2
fi
if [ -z "$real_ffmpeg" ] || [ ! -x /usr/bin/time ]; then
  echo "ffmpeg-memory: needs ffmpeg and GNU time (Debian: apt-get install ffmpeg time)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
# Found first on PATH, it runs the real ffmpeg under GNU time.
cat > "$work/ffmpeg" <<EOF
#!/bin/sh
exec /usr/bin/time -f '%M %e' -o '$work/usage' '$real_ffmpeg' "\$@"
EOF
chmod +x "$work/ffmpeg"

printf '%-7s %-6s %-11s %9s %9s\n' format scale clip 'peak MB' seconds
for format in mp4 webm mkv gif; do
  for scale in 1 2 16; do
    if [ "$scale" = 16 ]; then
      clip="six frames"
      # Six frames at the format's default rate: 60 a second, a GIF's 50.
      set -- --to 100
      [ "$format" = gif ] && set -- --to 120
    else
      clip="whole show"
      set --
    fi
    PATH="$work:$PATH" "$render" --video "$work/out.$format" --scale "$scale" "$@"
    read -r kb seconds < "$work/usage"
    printf '%-7s %-6s %-11s %9d %9s\n' ".$format" "$scale" "$clip" $((kb / 1024)) "$seconds"
  done
done
