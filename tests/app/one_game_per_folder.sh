#!/usr/bin/env bash
# A second copy of the program on a data folder another copy is playing on says so and exits 2,
# and its --fresh-data removes nothing from under the first.
set -u
citydrive=$1
work=$(mktemp -d /tmp/citydrive-two-copies-XXXXXX)
first=""
trap '[ -n "$first" ] && kill "$first" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
{ printf 'store set coine 4321\nstart mainmenu\n'; for _ in $(seq 100); do echo "frames 1000000"; done; } > "$work/long.scn"
printf 'start mainmenu\nframes 2\n' > "$work/short.scn"
"$citydrive" --headless --scenario "$work/long.scn" --data-dir "$work/data" > "$work/first.log" 2>&1 &
first=$!
# The first holds the folder once its number is in the lock file.
for _ in $(seq 200); do
  [ "$(cat "$work/data/citydrive.lock" 2>/dev/null)" = "$first" ] && break
  sleep 0.05
done
[ "$(cat "$work/data/citydrive.lock" 2>/dev/null)" = "$first" ] || { echo "the first copy never started"; cat "$work/first.log"; exit 1; }
sleep 0.3  # a few frames, so the first copy's save is on disk
for fresh in "" --fresh-data; do
  "$citydrive" --headless --scenario "$work/short.scn" --data-dir "$work/data" $fresh > "$work/second.log" 2>&1
  rc=$?
  [ $rc = 2 ] || { echo "second copy ($fresh) exited $rc, not 2"; cat "$work/second.log"; exit 1; }
  grep -q "is in use by another running copy of the game (process $first)" "$work/second.log" || {
    echo "the second copy ($fresh) does not say why"; cat "$work/second.log"; exit 1; }
  [ -f "$work/data/save.db" ] || { echo "--fresh-data removed the first copy's save"; exit 1; }
done
kill -0 "$first" || { echo "the first copy stopped"; cat "$work/first.log"; exit 1; }
echo "second copy refused with status 2"
