#!/bin/sh
# Fails when a built manual page has an error for mandoc or draws any warning
# from man (groff) while being formatted.
set -u
page=$1
mandoc -T lint -W error "$page" || exit 1
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
