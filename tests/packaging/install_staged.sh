#!/bin/sh
# cmake --install into a staging folder (DESTDIR): every file in its place with its
# mode, the desktop entry and metadata valid, the manual pages found, the icons PNGs of
# their sizes and the programs telling their version; then uninstall from the install's
# manifest and its record of the folders it made leaves nothing behind, also after a
# second install over the first, and what was not the install's stays.
#   install_staged.sh BUILD_DIR SOURCE_DIR VERSION APP_ID
set -eu
build=$1 source=$2 version=$3 id=$4

stage=$(mktemp -d "${TMPDIR:-/tmp}/orbiflux-stage.XXXXXX")
elsewhere=$(mktemp -d "${TMPDIR:-/tmp}/orbiflux-elsewhere.XXXXXX")
trap 'rm -rf "$stage" "$elsewhere"' EXIT
fail() {
  echo "install_staged: $*" >&2
  exit 1
}

# A folder that was there before is not the install's to remove, even left empty.
mkdir -p "$stage/usr/share/icons/hicolor"
chmod -R 755 "$stage/usr"
# An install elsewhere made folders of its own and wrote them in the build folder's
# record (cpack stages its package so): they are none of this install's.
mkdir -p "$elsewhere/usr/bin"
printf '%s\n' "$elsewhere/usr" "$elsewhere/usr/bin" >"$build/install_folders_orbiflux.txt"
DESTDIR=$stage cmake --install "$build" --component orbiflux --prefix /usr >/dev/null
manifest=$build/install_manifest_orbiflux.txt
folders=$build/install_folders_orbiflux.txt

# Exactly these files, and nothing else.
expected="/usr/bin/orbiflux 755
/usr/bin/orbiflux-render 755
/usr/share/applications/$id.desktop 644
/usr/share/doc/orbiflux/changelog.gz 644
/usr/share/doc/orbiflux/copyright 644
/usr/share/man/man1/orbiflux-render.1.gz 644
/usr/share/man/man6/orbiflux.6.gz 644
/usr/share/metainfo/$id.metainfo.xml 644"
for size in 16 24 32 48 64 128 256; do
  expected="$expected
/usr/share/icons/hicolor/${size}x${size}/apps/$id.png 644"
done
expected=$(printf '%s\n' "$expected" | LC_ALL=C sort)
found=$(cd "$stage" && find . -type f -printf '%P %m\n' | sed 's|^|/|' | LC_ALL=C sort)
[ "$found" = "$expected" ] || fail "installed files and modes differ from the expected ones:
$(printf '%s\n' "$expected" >"$stage.want"; printf '%s\n' "$found" | diff "$stage.want" - ; rm -f "$stage.want")"
bad_dirs=$(find "$stage" -mindepth 1 -type d ! -perm 755 -printf '%P %m\n')
[ -z "$bad_dirs" ] || fail "folders not 755: $bad_dirs"

# What the installed files say.
for program in orbiflux orbiflux-render; do
  said=$("$stage/usr/bin/$program" --version)
  [ "$said" = "$program $version" ] || fail "$program --version said '$said', not '$program $version'"
done
desktop-file-validate "$stage/usr/share/applications/$id.desktop" || fail "the desktop entry is not valid"
appstreamcli validate --no-net --pedantic "$stage/usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "the metainfo is not valid: $(appstreamcli validate --no-net --pedantic "$stage/usr/share/metainfo/$id.metainfo.xml")"
grep -qx "Icon=$id" "$stage/usr/share/applications/$id.desktop" || fail "the desktop entry names another icon"
for page in man6/orbiflux.6.gz man1/orbiflux-render.1.gz; do
  gzip -t "$stage/usr/share/man/$page" || fail "$page is not gzip"
  # -n: no name or time in the header (bytes 4 to 7 are the time).
  [ "$(od -An -tu1 -j4 -N4 "$stage/usr/share/man/$page" | tr -d ' \n')" = 0000 ] || fail "$page has a time in its gzip header"
done
MANPATH=$stage/usr/share/man man -w orbiflux >/dev/null || fail "man does not find orbiflux"
for size in 16 24 32 48 64 128 256; do
  png=$stage/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  # The PNG signature, then the IHDR chunk: width and height as 32-bit big-endian numbers.
  [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  wh=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 "x" $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
  [ "$wh" = "${size}x${size}" ] || fail "$png is $wh, not ${size}x${size}"
done

# The folders the install made, and no other.
made=$(cd "$stage" && find usr -type d ! -path usr ! -path usr/share ! -path usr/share/icons ! -path usr/share/icons/hicolor |
  sed "s|^|$stage/|" | LC_ALL=C sort)
[ "$(cat "$folders")" = "$made" ] || fail "the record of the folders the install made is wrong:
$(printf '%s\n' "$made" | diff "$folders" -)"

# Uninstall by the manifest and the record, after a second install over the first (which
# makes no folder): nothing of ours is left, and what was not ours stays: a file of
# another package keeps its folders, the folder there before stays, though empty.
DESTDIR=$stage cmake --install "$build" --component orbiflux --prefix /usr >/dev/null
touch "$stage/usr/share/applications/other.desktop"
grep -qx /usr/bin/orbiflux "$manifest" || fail "the manifest does not list the installed files"
DESTDIR=$stage cmake -DMANIFEST="$manifest" -DFOLDERS="$folders" -P "$source/cmake/Uninstall.cmake" >/dev/null
left=$(cd "$stage" && find . -type f -printf '%P\n')
[ "$left" = usr/share/applications/other.desktop ] || fail "uninstall left or removed the wrong files: $left"
left=$(cd "$stage" && find usr -type d | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "usr usr/share usr/share/applications usr/share/icons usr/share/icons/hicolor " ] ||
  fail "uninstall left or removed the wrong folders: $left"
echo "install_staged: every file in place, valid, and removed again with the folders it made"
