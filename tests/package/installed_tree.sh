#!/usr/bin/env bash
# What `cmake --install` puts on a machine, checked where it lands: every
# link of the installed documentation and every installed path a manual page
# names exists; the desktop entry and the AppStream metadata pass their
# validators; the icons have their sizes; the map file type claims maps by
# content and leaves a Qt translation (also *.qm) alone; the thumbnailer's
# own command line makes a thumbnail of the example map; the git attributes
# snippet and the map drivers are installed.
#   tests/package/installed_tree.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in desktop-file-validate appstreamcli update-mime-database gio identify; do
  command -v "$tool" >/dev/null || { echo "installed_tree: missing tool $tool" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kelmar-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
DESTDIR=$work/root cmake --install "$build" >/dev/null
root=$work/root$prefix
share=$root/share

echo "-- links of the installed documentation"
while IFS= read -r md; do
  dir=$(dirname "$md")
  # [text](target): relative targets only, without their #fragment.
  { grep -o '](\([^)]*\))' "$md" || true; } | sed 's/^](//; s/)$//; s/#.*//' | while IFS= read -r target; do
    case "$target" in ''|http://*|https://*|mailto:*) continue ;; esac
    [ -e "$dir/$target" ] || echo "${md#"$root"/}: $target"
  done
done < <(find "$share/doc/kelmar-editor" -name '*.md') >"$work/broken"
[ ! -s "$work/broken" ] || fail "broken links: $(cat "$work/broken")"

echo "-- installed paths named by the manual pages"
for page in "$share"/man/man*/*.gz; do
  # roff's zero-width and font escapes come out first: README\&.md is README.md.
  zcat "$page" | sed 's/\\&//g; s/\\f[BIRP]//g; s/\\-/-/g' | { grep -o "$prefix/[A-Za-z0-9_./-]*" || true; } | sed 's/[.]$//' | sort -u | while IFS= read -r path; do
    [ -e "$work/root$path" ] || echo "$(basename "$page"): $path"
  done
done >"$work/missing"
[ ! -s "$work/missing" ] || fail "named but not installed: $(cat "$work/missing")"
[ -f "$share/kelmar-editor/demo/maps/E1M1.qm" ] || fail "no example map installed"
[ -f "$share/doc/kelmar-editor/docs/recovery.md" ] || fail "docs/recovery.md not installed"
[ -f "$share/doc/kelmar-editor/copyright" ] && grep -q '^License: Expat' "$share/doc/kelmar-editor/copyright" ||
  fail "no MIT (Expat) copyright file"
# What docs/version-control.md tells a team to use: the attributes line and
# the three programs git runs, on PATH.
grep -qx '[*][.]qm merge=kelmar diff=kelmar' "$share/kelmar-editor/gitattributes" 2>/dev/null ||
  fail "no gitattributes snippet naming the map drivers"
for program in kelmar-diff kelmar-merge kelmar-history; do
  [ -x "$root/bin/$program" ] || fail "$program not installed"
done

echo "-- desktop entry and AppStream metadata"
desktop-file-validate "$share/applications/kelmar-editor.desktop" || fail "desktop entry"
grep -q '^Exec=kelmar-editor %f$' "$share/applications/kelmar-editor.desktop" || fail "Exec without %f"
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml >"$work/appstream" 2>&1 ||
  fail "AppStream: $(cat "$work/appstream")"

echo "-- icons"
for size in 16 32 48 64 128 256; do
  icon=$share/icons/hicolor/${size}x${size}/apps/kelmar-editor.png
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "icon $size: $(identify "$icon" 2>&1)"
done

echo "-- map file type"
mkdir -p "$work/mime/mime/packages" "$work/files"
cp /usr/share/mime/packages/freedesktop.org.xml "$share/mime/packages/kelmar-editor.xml" "$work/mime/mime/packages/"
XDG_DATA_DIRS=$work/mime update-mime-database "$work/mime/mime" 2>"$work/mime.err" || fail "update-mime-database"
[ ! -s "$work/mime.err" ] || fail "update-mime-database: $(cat "$work/mime.err")"
cp "$share/kelmar-editor/demo/maps/E1M1.qm" "$work/files/E1M1.qm"
printf 'TILES\n0\nSECTORS\n0\nTHINGS\n0\n' >"$work/files/E2M1.qm"
# A compiled Qt translation starts with this 16-byte magic number.
printf '\x3c\xb8\x64\x18\xca\xef\x9c\x95\xcd\x21\x1c\xbf\x60\xa1\xbd\xdd\x42\x00\x00\x00\x00' >"$work/files/app_de.qm"
printf 'TILES\r\n0\r\n' >"$work/files/notes.txt"
while read -r file want; do
  got=$(XDG_DATA_DIRS=$work/mime XDG_DATA_HOME=$work/no-home gio info -a standard::content-type "$work/files/$file" |
        sed -n 's/^ *standard::content-type: //p')
  [ "$got" = "$want" ] || fail "$file: $got, not $want"
done <<'TABLE'
E1M1.qm application/x-kelmar-map
E2M1.qm application/x-kelmar-map
app_de.qm application/x-qt-translation
notes.txt text/plain
TABLE

echo "-- thumbnailer"
exec_line=$(sed -n 's/^Exec=//p' "$share/thumbnailers/kelmar-editor.thumbnailer")
try_exec=$(sed -n 's/^TryExec=//p' "$share/thumbnailers/kelmar-editor.thumbnailer")
[ -x "$root/bin/$try_exec" ] || fail "TryExec $try_exec is not installed"
read -r -a words <<<"$exec_line"
for i in "${!words[@]}"; do
  words[i]=${words[i]//%s/128}
  words[i]=${words[i]//%i/$share/kelmar-editor/demo/maps/E1M1.qm}
  words[i]=${words[i]//%o/$work/thumb.png}
done
PATH=$root/bin:$PATH "${words[@]}" || fail "thumbnailer exit status $?"
[ "$(identify -format '%wx%h' "$work/thumb.png" 2>/dev/null)" = "128x75" ] ||
  fail "thumbnail is $(identify -format '%wx%h' "$work/thumb.png" 2>&1), not 128x75"
[ "$(identify -format '%k' "$work/thumb.png")" -gt 20 ] || fail "the thumbnail shows no map"

[ "$failures" -eq 0 ] || exit 1
echo "-- all passed"
