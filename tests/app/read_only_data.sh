#!/usr/bin/env bash
# A data folder that can only be read, holding a save: the game reads the save and says that
# progress cannot be saved. Needs a private mount namespace for the read-only folder; where the
# machine gives none, the test is skipped (status 77).
set -u
citydrive=$1
work=$(mktemp -d /tmp/citydrive-readonly-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/ro"
printf 'store set coine 4321\nstart mainmenu\nframes 2\n' > "$work/save.scn"
printf 'start mainmenu\nframes 2\nexpect store coine 4321\nexpect text mainmenu.coine "4321"\n' > "$work/read.scn"
"$citydrive" --headless --scenario "$work/save.scn" --data-dir "$work/data" > "$work/save.log" 2>&1 || {
  cat "$work/save.log"; exit 1; }
unshare -m true 2>/dev/null || { echo "no private mount namespace here; skipped"; exit 77; }
unshare -m sh -c '
  mount --bind "$1/data" "$1/ro" && mount -o remount,ro,bind "$1/ro" || exit 77
  touch "$1/ro/probe" 2>/dev/null && exit 77
  "$2" --headless --trace --scenario "$1/read.scn" --data-dir "$1/ro"
' sh "$work" "$citydrive" > "$work/read.log" 2>&1
rc=$?
cat "$work/read.log" | grep -v "^  \[info\]" | tail -20
[ $rc = 77 ] && exit 77
[ $rc = 0 ] || exit 1
grep -q "save store: cannot write" "$work/read.log" || { echo "the player is not told progress cannot be saved"; exit 1; }
