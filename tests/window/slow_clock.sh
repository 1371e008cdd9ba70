#!/usr/bin/env bash
# On a slow machine the window's game keeps time: with every drawn frame taking 40 ms (where a
# game step is 1/60 s), fifteen seconds of play on the clock are fifteen seconds of game time, within
# 2 %, because several fixed steps run per drawn frame. One step per frame would give 42 %.
set -u
citydrive=$1
xvfb=$2
work=$(mktemp -d /tmp/citydrive-clock-XXXXXX)
trap 'rm -rf "$work"' EXIT
SDL_AUDIODRIVER=dummy "$xvfb" -a -s "-screen 0 1280x720x24" "$citydrive" --require-window \
  --data-dir "$work/data" --fresh-data --frame-delay 40 --quit-after 15 \
  --frame-report "$work/frames.json" > "$work/out.log" 2>&1
rc=$?
[ $rc = 0 ] || { cat "$work/out.log"; exit 1; }
line=$(grep "s on the clock" "$work/out.log")
echo "$line"
grep -q '"dropped_steps"' "$work/frames.json" || { echo "the frame report does not count dropped steps"; exit 1; }
echo "$line" | awk '{
  wall = $2; game = $7;
  ratio = game / wall;
  printf "game time / clock time: %.4f\n", ratio;
  exit (ratio >= 0.98 && ratio <= 1.02) ? 0 : 1
}'
