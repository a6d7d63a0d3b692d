# Map files that pile drawing up under the window at camera (0, 0), as a
# hostile or damaged file can: written on the spot (a few seconds each, tens
# of MB), never kept. Used by the end-to-end tests and by bench/render_probe.sh.
# Texture names must hold no spaces.

# write_floor_pile FILE NAME: 1,000,000 floors 0,0,100000,100000 of texture
# NAME, each covering any window near the origin.
write_floor_pile() {
  awk -v name="$2" 'BEGIN {
    printf "TILES\r\n0\r\nSECTORS\r\n1000000\r\n"
    for (i = 0; i < 1000000; i++) printf "0,0,100000,100000,0,%s\r\n", name
    printf "THINGS\r\n0\r\n"
  }' >"$1"
}

# write_stacked_pile FILE NAME...: 1,000,000 tiles on the cell at (160, 160)
# and 1,000,000 things on the next cell to the right, going through the
# texture NAMEs in turn, tile ids 1..255 and thing flags 0..255 and angles
# 0..7, so no two neighbours in a pile look the same.
write_stacked_pile() {
  local file=$1
  shift
  awk -v names="$*" 'BEGIN {
    k = split(names, t, " ")
    printf "TILES\r\n1000000\r\n"
    for (i = 0; i < 1000000; i++) printf "160,160,0,%s,0,%d\r\n", t[i % k + 1], i % 255 + 1
    printf "SECTORS\r\n0\r\nTHINGS\r\n1000000\r\n"
    for (i = 0; i < 1000000; i++) printf "176,160,%d,%s,%d\r\n", i % 256, t[i % k + 1], i % 8
  }' >"$file"
}

# write_wide_sector FILE NAME: one floor 0,0,100000,100000 of texture NAME.
write_wide_sector() {
  printf 'TILES\r\n0\r\nSECTORS\r\n1\r\n0,0,100000,100000,0,%s\r\nTHINGS\r\n0\r\n' "$2" >"$1"
}

# write_empty_map FILE
write_empty_map() {
  printf 'TILES\r\n0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n' >"$1"
}

# write_big_texture FILE.png: an opaque 2048 x 2048 picture (needs ImageMagick).
write_big_texture() {
  convert -size 2048x2048 gradient:'#a05030-#3070b0' -depth 8 -type TrueColor "$1"
}

# write_offset_sectors FILE COUNT CLASS NAME [COUNT CLASS NAME]...: for each
# group, COUNT sectors 2048 x 2048 of class CLASS and texture NAME, the i-th
# at (-(i%7)*16, -(i%5)*16): neighbours never draw the same, so no pile of
# identical entries forms, and each one's copies overlap those of the rest.
write_offset_sectors() {
  local file=$1
  shift
  awk -v groups="$*" 'BEGIN {
    n = split(groups, g, " ")
    total = 0
    for (k = 1; k <= n; k += 3) total += g[k]
    printf "TILES\r\n0\r\nSECTORS\r\n%d\r\n", total
    for (k = 1; k <= n; k += 3)
      for (i = 0; i < g[k]; i++) {
        x = -(i % 7) * 16; y = -(i % 5) * 16
        printf "%d,%d,%d,%d,%d,%s\r\n", x, y, x + 2048, y + 2048, g[k + 1], g[k + 2]
      }
    printf "THINGS\r\n0\r\n"
  }' >"$file"
}

# write_translucent_texture FILE.png [ALPHA]: a 2048 x 2048 picture at half
# alpha, or at ALPHA (a percentage such as 1%; needs ImageMagick).
write_translucent_texture() {
  convert -size 2048x2048 gradient:'#30a050-#b07030' -alpha set -channel A -evaluate set "${2:-50%}" +channel \
    -depth 8 "PNG32:$1"
}
