#!/usr/bin/env bash
# Installs a built package on a clean Debian 12 and checks that it works there:
# a throw-away root made by debootstrap (minimal variant), the package
# installed with apt-get as a user would, then kelmar-check --version,
# kelmar-render on the demo map and man -w kelmar-editor inside it.
#   tests/package/fresh_machine.sh PACKAGE.deb DEMO_MAP.qm
# Needs root, debootstrap and the network (or a mirror); removes its root
# folder at the end whatever happens.
set -euo pipefail
deb=$(realpath "$1")
map=$(realpath "$2")
mirror=${KELMAR_DEBIAN_MIRROR:-http://deb.debian.org/debian}

root=$(mktemp -d "${TMPDIR:-/tmp}/kelmar-fresh.XXXXXX")
cleanup() {
  for m in proc dev/pts dev sys; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

step() { echo "fresh machine: $*"; }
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
mkdir -p "$root/tmp/demo/maps"
cp "$map" "$root/tmp/demo/maps/E1M1.qm"
textures=$(dirname "$map")/../textures
[ -d "$textures" ] && cp -r "$textures" "$root/tmp/demo/textures"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
step "apt-get install ./$(basename "$deb")"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq man-db "/tmp/$(basename "$deb")" >/dev/null

step "kelmar-check --version"
in_root kelmar-check --version
step "kelmar-render on the demo map"
in_root kelmar-render /tmp/demo/maps/E1M1.qm -o /tmp/demo.png
in_root sh -c 'head -c 8 /tmp/demo.png | od -An -c | grep -q "P   N   G"' || { echo "not a PNG" >&2; exit 1; }
step "man -w kelmar-editor"
in_root man -w kelmar-editor
step "passed"
