#!/bin/sh
# make_manpage.sh SCDOC GZIP SOURCE.scd OUT: roff in OUT, compressed in OUT.gz.
set -eu
"$1" < "$3" > "$4.tmp"
mv "$4.tmp" "$4"
"$2" -9nc "$4" > "$4.gz.tmp"
mv "$4.gz.tmp" "$4.gz"
