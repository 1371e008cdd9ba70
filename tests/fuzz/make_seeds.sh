#!/usr/bin/env bash
# Seeds each fuzz target's corpus from the real files of the tree: make_seeds.sh SOURCE OUT
set -euo pipefail
src=$1
out=$2
rm -rf "$out"
mkdir -p "$out"/{scene,scenario,loadout,remote_config,ad_network,ghost}
cp "$src"/scenes/*.json "$out/scene/"
for p in "$src"/scenes/prefabs/*.json; do
  { printf '{"name": "start", "objects": [{"name": "Fuzz", "prefab": "prefabs/fuzz.json"}]}\n@@prefab@@\n'
    cat "$p"; } > "$out/scene/with-$(basename "$p")"
done
cp "$src"/scenarios/*.scn "$src"/tests/scenarios/*.scn "$src"/tests/window/*.scn "$out/scenario/"
cp "$src"/config/remote_config.json "$out/remote_config/"
cp "$src"/config/ad_network.json "$out/ad_network/"
# Loadout and customization records as the game writes them (and an older, shorter one).
printf '%s' '{"paint":{"r":0.8,"g":0.06,"b":0.06,"a":1.0},"spoiler":2,"siren":-1,"wheel":-1,"engineLevel":0,"handlingLevel":0,"brakeLevel":0}' > "$out/loadout/loadout.json"
printf '%s' '{"paint":{"r":1.0,"g":1.0,"b":1.0,"a":0.0},"spoiler":-1,"siren":-1,"wheel":3,"engineLevel":1,"handlingLevel":2,"brakeLevel":3}' > "$out/loadout/fresh.json"
printf '%s' '{"currentwheelindex":2,"mirrortextsave":"MINE","noplatetextsave":"CD 2026"}' > "$out/loadout/record.json"
printf '%s' '{"brakeLevel":2,"paint":{"a":1,"g":0.5},"siren":0}' > "$out/loadout/partial.json"
# A level's best run as the game saved it.
cp "$src"/tests/fuzz/seeds/ghost/* "$out/ghost/"
