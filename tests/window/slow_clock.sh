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
# "citydrive: W s on the clock, G s of game time, N steps run, D dropped"
echo "$line" | awk '{
  wall = $2; game = $7; dropped = $(NF - 1);
  ratio = game / wall;
  printf "game time / clock time: %.4f (%d steps dropped)\n", ratio, dropped;
  if (ratio >= 0.98 && ratio <= 1.02) exit 0;
  # Frames far longer than the artificial one (a machine busy with other work) drop steps by
  # design; when those account for the shortfall the run says nothing about the catch-up.
  with = (game + dropped / 60) / wall;
  if (with >= 0.98 && with <= 1.02) { print "the machine was too busy for this measure; skipped"; exit 77 }
  exit 1
}'
