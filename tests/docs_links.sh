#!/bin/sh
# Every relative link in the README, HACKING.md and docs/*.md leads to a file or folder of
# the tree, and every #anchor to a heading of the file it names, so that moving a file or
# renaming a heading cannot leave a reader at a dead end. Links to other sites are not
# followed. Lists each broken link with its file and line.
# usage: tests/docs_links.sh [SOURCE_DIR]
set -eu
cd "${1:-$(dirname "$0")/..}"

# A heading's anchor as GitHub makes it: lower case, punctuation but hyphens and
# underscores dropped, each space a hyphen; a second heading of the same text gets -1,
# the next -2.
anchors() {
  awk '
    /^(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    /^#+ / {
      h = $0
      sub(/^#+ +/, "", h); sub(/ +#* *$/, "", h)
      h = tolower(h)
      gsub(/[^a-z0-9 _-]/, "", h)
      gsub(/ /, "-", h)
      if (h in seen) { seen[h]++; print h "-" seen[h] } else { seen[h] = 0; print h }
    }' "$1"
}

# Each link as LINE, a tab and its target, outside fenced and indented code and code
# spans.
links() {
  awk '
    /^(```|~~~)/ { fenced = !fenced; next }
    fenced || /^    / { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^)]*\)/)) {
        target = substr(line, RSTART + 2, RLENGTH - 3)
        sub(/ +"[^"]*"$/, "", target)
        print FNR "\t" target
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

tab=$(printf '\t')
broken=$(
  for doc in README.md HACKING.md docs/*.md; do
    [ -f "$doc" ] || continue
    dir=$(dirname "$doc")
    links "$doc" | while IFS=$tab read -r line target; do
      case $target in
        http://* | https://* | mailto:*) continue ;;
      esac
      path=${target%%#*}
      anchor=
      case $target in *'#'*) anchor=${target#*#} ;; esac
      file=$doc
      [ -n "$path" ] && file=$dir/$path
      if [ ! -e "$file" ]; then
        echo "$doc:$line: $target: no such file"
      elif [ -n "$anchor" ]; then
        case $file in
          *.md) anchors "$file" | grep -qxF -- "$anchor" ||
            echo "$doc:$line: $target: no heading with that anchor in $file" ;;
          *) echo "$doc:$line: $target: an anchor into a file that is not Markdown" ;;
        esac
      fi
    done
  done
)
if [ -n "$broken" ]; then
  echo "$broken" >&2
  echo "docs_links: the links above are broken; fix each link or the heading it names" >&2
  exit 1
fi
