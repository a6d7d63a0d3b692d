#!/usr/bin/env bash
# Installs a built package on a clean Debian 12 and checks that it works there
# as a user would meet it: a throw-away root made by debootstrap (minimal
# variant) with the package's dependencies, the package installed with
# apt-get, then
#   - kelmar-check --version, kelmar-render on the installed example map,
#     man -w kelmar-editor;
#   - the map file type registered with the system's MIME database;
#   - the installed editor started on the installed example map by its path,
#     on a private X server: its window must appear and show what the
#     installed kelmar-capture shows for that map loaded (a screenshot of the
#     window is kept at SCREENSHOT.png);
#   - apt-get remove: no file of the package is left, and the root holds
#     exactly the files it held before the package was installed.
#   tests/package/fresh_machine.sh PACKAGE.deb SCREENSHOT.png
# Needs root, debootstrap, Xvfb, xdotool, ImageMagick and the network (or a
# mirror in KELMAR_DEBIAN_MIRROR); removes its root folder at the end
# whatever happens.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath "$1")
shot=$(realpath -m "$2")
mirror=${KELMAR_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# shellcheck source=../e2e/lib/xvfb.bash
source "$here/../e2e/lib/xvfb.bash"

root=$(mktemp -d "${TMPDIR:-/tmp}/kelmar-fresh.XXXXXX")
XVFB_PID=""
EDITOR_PID=""
cleanup() {
  [ -n "$EDITOR_PID" ] && kill "$EDITOR_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  for m in tmp/.X11-unix proc dev/pts dev sys; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
  rm -f "$root".*
}
trap cleanup EXIT

step() { echo "fresh machine: $*"; }
fail() { echo "fresh machine: FAIL: $*" >&2; exit 1; }
step "debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# Manual pages are left out of minimal roots; a desktop install has them.
rm -f "$root/etc/dpkg/dpkg.cfg.d/excludes"
cp "$deb" "$root/tmp/"
name=$(basename "$deb")

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
apt_in_root() { in_root env DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" >/dev/null; }

# What is in the root, apart from what changes by itself (package manager
# state and caches, logs, temporary files) and the MIME cache files, which
# are rewritten whenever any type is added or removed.
list_files() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./tmp -o -path ./run \
      -o -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log \) -prune \
      -o -print | sort)
}

step "the package's dependencies, and what a desktop has (MIME database, man)"
apt_in_root update
apt_in_root install man-db shared-mime-info
apt_in_root satisfy "$(dpkg-deb -f "$deb" Depends)"
list_files >"$root.before"

step "apt-get install ./$name"
apt_in_root install "/tmp/$name"
in_root dpkg -L kelmar-editor >"$root.files"

step "kelmar-check --version"
in_root kelmar-check --version
step "kelmar-render on the installed example map"
in_root kelmar-render /usr/share/kelmar-editor/demo/maps/E1M1.qm -o /tmp/demo.png
in_root sh -c 'head -c 8 /tmp/demo.png | od -An -c | grep -q "P   N   G"' || fail "not a PNG"
step "man -w kelmar-editor"
in_root man -w kelmar-editor
step "the map file type is registered"
[ -f "$root/usr/share/mime/application/x-kelmar-map.xml" ] || fail "the MIME database has no map type"

step "the installed editor on the installed example map, under Xvfb"
start_xvfb || fail "cannot start Xvfb"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
in_root env DISPLAY="$DISPLAY" kelmar-editor /usr/share/kelmar-editor/demo/maps/E1M1.qm \
  >"$root.editor.out" 2>"$root.editor.err" &
EDITOR_PID=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^Kelmar Editor II$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  kill -0 "$EDITOR_PID" 2>/dev/null || fail "the editor ended: $(cat "$root.editor.err")"
  sleep 0.1
done
[ -n "$window" ] || fail "no editor window within 20 s"
step "window $window is up; the map shown is the example map, loaded"
printf 'key U\nframes 1\npointer 200 150\nframes 2\n' >"$root/tmp/load.txt"
in_root kelmar-capture /usr/share/kelmar-editor/demo /tmp/load.txt /tmp/headless.png >/dev/null
left=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left X: *//p')
top=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left Y: *//p')
xdotool mousemove $((left + 200)) $((top + 150))
same=""
for _ in $(seq 50); do
  import -window "$window" "$shot"
  differing=$(compare -metric AE "$shot" "$root/tmp/headless.png" null: 2>&1) || true
  [ "$differing" = 0 ] && { same=yes; break; }
  sleep 0.2
done
[ -n "$same" ] || fail "the window differs from the headless picture of the loaded map in $differing pixels"
step "screenshot in $shot ($(identify -format '%wx%h, %k colours' "$shot"))"
kill "$EDITOR_PID"
wait "$EDITOR_PID" 2>/dev/null || true
EDITOR_PID=""
umount "$root/tmp/.X11-unix"

step "apt-get remove kelmar-editor"
apt_in_root remove kelmar-editor
while IFS= read -r path; do
  [ -d "$root$path" ] && [ ! -L "$root$path" ] && continue
  [ ! -e "$root$path" ] && [ ! -L "$root$path" ] || echo "$path"
done <"$root.files" >"$root.left"
[ ! -s "$root.left" ] || fail "left behind: $(cat "$root.left")"
list_files >"$root.after"
diff "$root.before" "$root.after" >"$root.diff" || fail "the root differs from before the install: $(head -20 "$root.diff")"
[ ! -e "$root/usr/share/mime/application/x-kelmar-map.xml" ] || fail "the map type stayed in the MIME database"
rm -f "$root.before" "$root.after" "$root.diff" "$root.files" "$root.left" "$root.editor.out" "$root.editor.err"
step "passed"
