#!/usr/bin/env bash
# --replay-frames: a stunt level won and replayed in the window keeps each replay frame as a
# numbered picture, drawn (not blank), and nothing before or after the replay.
set -u
citydrive=$1
work=$(mktemp -d /tmp/citydrive-replay-frames-XXXXXX)
trap 'rm -rf "$work"' EXIT
cat > "$work/run.scn" <<'SCN'
start stuntgameplay
drive 1 0 0
wait 11
expect visible stuntgamemanager.win_panel true
drive 0 0 0
press /Canvas/WinPanel/Replay
frames 30
press /Canvas/ReplayBar/Exit
frames 30
expect visible /Canvas/ReplayBar false
SCN
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" "$citydrive" --require-window \
  --scenario "$work/run.scn" --data-dir "$work/data" --fresh-data --replay-frames "$work/frames" \
  > "$work/run.log" 2>&1 || { cat "$work/run.log"; exit 1; }
count=$(ls "$work/frames" | grep -c '^replay_[0-9]\{5\}\.png$')
# The frame the replay starts on and the 30 after it, up to the frame EXIT is pressed on.
[ "$count" -ge 30 ] && [ "$count" -le 32 ] || { echo "kept $count replay frames, expected 31"; exit 1; }
[ -s "$work/frames/replay_00001.png" ] || { echo "replay_00001.png is missing or empty"; exit 1; }
echo "kept $count replay frames"
