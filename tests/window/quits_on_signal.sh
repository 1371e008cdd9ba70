#!/usr/bin/env bash
# A scenario played in the window stops on SIGTERM and on Ctrl-C (SIGINT) as the game played by
# hand does: it quits at the next frame, saving, instead of running to the scenario's end.
# Run under a virtual display (xvfb-run).
set -u
# Job control: a background job keeps SIGINT as a terminal's foreground program has it (not ignored).
set -m
citydrive=$1
work=$(mktemp -d /tmp/citydrive-signal-XXXXXX)
game=""
trap '[ -n "$game" ] && kill -KILL "$game" 2>/dev/null; rm -rf "$work"' EXIT
{ printf 'store set coine 4321\nstart mainmenu\n'; for _ in $(seq 100); do echo "frames 1000000"; done; } > "$work/long.scn"
for signal in TERM INT; do
  rm -rf "$work/data"
  SDL_AUDIODRIVER=dummy "$citydrive" --require-window --scenario "$work/long.scn" --data-dir "$work/data" \
    > "$work/$signal.log" 2>&1 &
  game=$!
  # Playing once its number is in the data folder's lock file; then a few frames more.
  for _ in $(seq 300); do
    [ "$(cat "$work/data/citydrive.lock" 2>/dev/null)" = "$game" ] && break
    sleep 0.1
  done
  sleep 1
  kill -"$signal" "$game"
  for _ in $(seq 300); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$game" 2>/dev/null; then echo "SIG$signal: still running 30 s later"; cat "$work/$signal.log"; exit 1; fi
  wait "$game"
  rc=$?
  game=""
  [ $rc = 1 ] || { echo "SIG$signal: exit status $rc, not 1"; cat "$work/$signal.log"; exit 1; }
  grep -q "stopped here: the program was asked to quit" "$work/$signal.log" || {
    echo "SIG$signal: no word of stopping"; cat "$work/$signal.log"; exit 1; }
  [ -s "$work/data/save.db" ] || { echo "SIG$signal: nothing saved"; exit 1; }
  echo "SIG$signal: stopped and quit"
done
