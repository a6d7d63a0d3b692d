#!/usr/bin/env bash
# Maps in a real git repository, set up as docs/version-control.md says
# (its git config lines and the packaged gitattributes are what is run):
# two branches painting different rooms merge cleanly, also by rebase and
# cherry-pick; the same cell painted differently stops in git's conflict
# state with a whole map holding every other edit of both sides and a line
# naming the cell; git diff and git log -p show entity changes; the
# documented pre-commit hook refuses a staged map kelmar-check finds wrong.
# Arguments: <kelmar-editor> <build-dir>. Needs no display.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <kelmar-editor> <build-dir>" >&2; exit 2; }
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=$(cd "$2" && pwd)
command -v git >/dev/null || { echo "FAIL: git is missing" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kelmar-git.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

# The programs as an installed package puts them: on PATH, by name.
export PATH="$BUILD_DIR:$PATH"
# Nothing from the machine's own git configuration.
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=tester GIT_AUTHOR_EMAIL=tester@example.invalid
export GIT_COMMITTER_NAME=tester GIT_COMMITTER_EMAIL=tester@example.invalid

# map FILE TILE-LINES... -- SECTOR-LINES... -- THING-LINES...: a map file with
# CR LF endings and the right counts.
map() {
  local file=$1; shift
  local section=0 lines=() names=(TILES SECTORS THINGS)
  : >"$file"
  flush() {
    printf '%s\r\n%s\r\n' "${names[$section]}" "${#lines[@]}" >>"$file"
    [ ${#lines[@]} -eq 0 ] || printf '%s\r\n' "${lines[@]}" >>"$file"
    lines=()
  }
  for arg in "$@"; do
    if [ "$arg" = -- ]; then flush; section=$((section + 1)); else lines+=("$arg"); fi
  done
  flush
  while [ $section -lt 2 ]; do section=$((section + 1)); flush; done
}

# Two rooms: walls of room A around x 0..64, of room B around x 320..384,
# a floor in each, a lamp in A.
BASE_TILES=(0,0,0,brick,0,0 16,0,0,brick,0,0 32,0,0,brick,0,0 48,0,0,brick,0,0
  320,0,0,stone,0,0 336,0,0,stone,0,0 352,0,0,stone,0,0 368,0,0,stone,0,0)
BASE_SECTORS=(0,16,64,64,0,floor 320,16,384,64,0,floor)
BASE_THINGS=(16,32,0,lamp,2)

repo=$WORK/repo
git init -q -b main "$repo"
cd "$repo"
cat "$SOURCE_DIR/packaging/gitattributes" >.gitattributes
grep -E '^git config ' "$SOURCE_DIR/docs/version-control.md" >"$WORK/setup.sh"
[ "$(wc -l <"$WORK/setup.sh")" -ge 3 ] || fail "docs/version-control.md lost its git config lines"
bash -e "$WORK/setup.sh"
mkdir maps
map maps/E1M1.qm "${BASE_TILES[@]}" -- "${BASE_SECTORS[@]}" -- "${BASE_THINGS[@]}"
git add .gitattributes maps && git commit -qm base

# count FILE SECTION: the count line of a section.
count() { awk -v s="$2" '{ sub(/\r$/, "") } prev == s { print; exit } { prev = $0 }' "$1"; }
# records FILE SECTION: how many records follow the section's header and count.
records() {
  awk -v s="$2" '{ sub(/\r$/, "") } /^(TILES|SECTORS|THINGS)$/ { in_ = ($0 == s); skip = 1; next }
    in_ && skip { skip = 0; next } in_ { n++ } END { print n + 0 }' "$1"
}
# whole FILE: every count matches its records, no conflict marker, and
# kelmar-check finds nothing wrong with how it loads.
whole() {
  local s
  for s in TILES SECTORS THINGS; do
    [ "$(count "$1" $s)" = "$(records "$1" $s)" ] || fail "$1: $s counts $(count "$1" $s), holds $(records "$1" $s)"
  done
  ! grep -qE '^(<<<<<<<|=======|>>>>>>>)' "$1" || fail "$1 holds conflict markers"
  kelmar-check "$1" >"$WORK/check.out" 2>&1 || { cat "$WORK/check.out"; fail "kelmar-check finds fault with $1"; }
}
has() { grep -qF -- "$2" "$1" || fail "$1 lacks the record $2"; }

# Painting a cell, as the editor does: the old tile goes, the new one is
# appended at the end of the list.
paint() {  # FILE X,Y TEXTURE
  local tiles=()
  mapfile -t tiles < <(awk '{ sub(/\r$/, "") } /^SECTORS$/ { exit } NR > 2' "$1")
  local kept=() t
  for t in "${tiles[@]}"; do case "$t" in "$2,"*) ;; *) kept+=("$t") ;; esac; done
  kept+=("$2,0,$3,0,0")
  local sectors things
  mapfile -t sectors < <(awk '{ sub(/\r$/, "") } /^SECTORS$/ { on = 1; getline; next } /^THINGS$/ { exit } on' "$1")
  mapfile -t things < <(awk '{ sub(/\r$/, "") } /^THINGS$/ { on = 1; getline; next } on' "$1")
  map "$1" "${kept[@]}" -- "${sectors[@]}" -- "${things[@]}"
}

note "two branches paint different rooms"
git checkout -q -b left main
paint maps/E1M1.qm 32,32 moss
paint maps/E1M1.qm 32,48 moss
git commit -qam "left room"
git checkout -q -b right main
paint maps/E1M1.qm 352,32 sand
git commit -qam "right room"
git diff main right -- maps/E1M1.qm >"$WORK/diff.out"
grep -q 'b/maps/E1M1.qm:[0-9]*: tile 352,32 (cell 22,2) added: "sand"' "$WORK/diff.out" ||
  { cat "$WORK/diff.out"; fail "git diff does not show the painted tile as an added entity"; }
git log -p -1 right -- maps/E1M1.qm | grep -q '^+tile 352,32 (cell 22,2): "sand"' || fail "git log -p shows no entity change"
git log -p --ext-diff -1 right -- maps/E1M1.qm | grep -q 'tile 352,32 (cell 22,2) added' || fail "git log -p --ext-diff shows no entity change"

git checkout -q -b merged left
git merge -q --no-edit right >"$WORK/merge.out" 2>&1 || { cat "$WORK/merge.out"; fail "the merge of two rooms stopped"; }
whole maps/E1M1.qm
[ "$(count maps/E1M1.qm TILES)" = 11 ] || fail "the merge should hold 8 + 3 tiles"
has maps/E1M1.qm 32,32,0,moss && has maps/E1M1.qm 32,48,0,moss && has maps/E1M1.qm 352,32,0,sand
[ "$(count maps/E1M1.qm THINGS)" = 1 ] && [ "$(count maps/E1M1.qm SECTORS)" = 2 ] || fail "sectors or things were lost"

note "the same by rebase and by cherry-pick"
git checkout -q -b rebased right
git rebase -q left >"$WORK/rebase.out" 2>&1 || { cat "$WORK/rebase.out"; fail "the rebase stopped"; }
whole maps/E1M1.qm
git show merged:maps/E1M1.qm >"$WORK/merged.qm"
kelmar-diff maps/E1M1.qm "$WORK/merged.qm" >/dev/null || fail "rebase and merge disagree"
git checkout -q -b picked left
git cherry-pick right >"$WORK/pick.out" 2>&1 || { cat "$WORK/pick.out"; fail "the cherry-pick stopped"; }
whole maps/E1M1.qm
kelmar-diff maps/E1M1.qm "$WORK/merged.qm" >/dev/null || fail "cherry-pick and merge disagree"

note "the same cell painted differently"
git checkout -q -b one main
paint maps/E1M1.qm 32,32 moss
git commit -qam "moss at 32,32"
git checkout -q -b two main
paint maps/E1M1.qm 32,32 stone
paint maps/E1M1.qm 336,48 sand
git commit -qam "stone at 32,32, sand in the other room"
git checkout -q one
if git merge --no-edit two >"$WORK/conflict.out" 2>&1; then fail "a merge of two paintings of one cell went through"; fi
grep -q 'conflict at tile 32,32 (cell 2,2)' "$WORK/conflict.out" || { cat "$WORK/conflict.out"; fail "no line names the cell"; }
[ "$(grep -c 'conflict at' "$WORK/conflict.out")" = 1 ] || { cat "$WORK/conflict.out"; fail "one conflict, one line"; }
git ls-files -u maps/E1M1.qm | grep -q . || fail "git does not hold the map as conflicted"
whole maps/E1M1.qm
has maps/E1M1.qm 32,32,0,moss
has maps/E1M1.qm 336,48,0,sand
! grep -q '32,32,0,stone' maps/E1M1.qm || fail "theirs' tile at the conflicting cell was kept beside ours"
[ "$(count maps/E1M1.qm TILES)" = 10 ] || fail "8 tiles, ours at 32,32 and theirs at 336,48"
git merge --abort

note "git diff with an added map"
git checkout -q main
map maps/E1M2.qm 0,0,0,brick,0,0
git add maps/E1M2.qm
git diff --cached >"$WORK/added.out"
grep -q 'b/maps/E1M2.qm:3: tile 0,0 (cell 0,0) added' "$WORK/added.out" || { cat "$WORK/added.out"; fail "an added map shows no entities"; }
note "the pre-commit hook refuses a map kelmar-check finds fault with"
# The hook exactly as docs/version-control.md gives it.
awk '/<!-- the pre-commit hook/ { found = 1; next }
     found && /^```sh/ { inside = 1; next }
     inside && /^```/ { exit }
     inside { print }' "$SOURCE_DIR/docs/version-control.md" >.git/hooks/pre-commit
head -1 .git/hooks/pre-commit | grep -q '^#!' || fail "docs/version-control.md has no pre-commit hook"
chmod +x .git/hooks/pre-commit
# A repository without a texture folder: the names go unchecked.
git commit -qm "a second map" >"$WORK/hook.out" 2>&1 || { cat "$WORK/hook.out"; fail "the hook refused a good map"; }
# refused MESSAGE: a commit of what is staged is refused, naming maps/E1M3.qm.
refused() {
  local head
  head=$(git rev-parse HEAD)
  if git commit -qm "$1" >"$WORK/hook.out" 2>&1; then fail "the hook let $1 be committed"; fi
  [ "$(git rev-parse HEAD)" = "$head" ] || fail "a refused commit moved HEAD"
  grep -q '^pre-commit: kelmar-check finds fault with maps/E1M3.qm:$' "$WORK/hook.out" ||
    { cat "$WORK/hook.out"; fail "the hook does not name the map"; }
  grep -q '^maps/E1M3.qm:[0-9]*: ' "$WORK/hook.out" ||
    { cat "$WORK/hook.out"; fail "the hook does not give kelmar-check's findings by the map's name"; }
}
mkdir textures
cp "$SOURCE_DIR/demo/textures/brick.png" textures/
# TILES counts 2 but holds 1 record: the editor reads SECTORS as a tile.
printf 'TILES\r\n2\r\n0,0,0,brick,0,0\r\nSECTORS\r\n0\r\nTHINGS\r\n0\r\n' >maps/E1M3.qm
git add maps/E1M3.qm
refused "a map with a wrong count"
map maps/E1M3.qm 0,0,0,nosuch,0,0
git add maps/E1M3.qm
refused "a map naming a texture textures/ lacks"
# What is staged counts, not the working tree.
map maps/E1M3.qm 0,0,0,brick,0,0
git add maps/E1M3.qm
printf 'TILES\r\n2\r\n' >maps/E1M3.qm
git commit -qm "a mended map" >"$WORK/hook.out" 2>&1 || { cat "$WORK/hook.out"; fail "the hook refused a good staged map"; }
git show HEAD:maps/E1M3.qm | kelmar-check --textures textures - >/dev/null || fail "the commit holds a map kelmar-check finds fault with"
echo "git maps: all passed"
