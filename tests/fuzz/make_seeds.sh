#!/usr/bin/env bash
# Seeds each fuzz target's corpus from the real files of the tree: make_seeds.sh SOURCE OUT
set -euo pipefail
src=$1
out=$2
rm -rf "$out"
mkdir -p "$out"/{scene,scenario,loadout,remote_config,ad_network,ghost,tuning}
cp "$src"/scenes/*.json "$out/scene/"
for p in "$src"/scenes/prefabs/*.json; do
  { printf '{"name": "start", "objects": [{"name": "Fuzz", "prefab": "prefabs/fuzz.json"}]}\n@@prefab@@\n'
    cat "$p"; } > "$out/scene/with-$(basename "$p")"
done
cp "$src"/scenarios/*.scn "$src"/tests/scenarios/*.scn "$src"/tests/window/*.scn "$out/scenario/"
cp "$src"/config/remote_config.json "$out/remote_config/"
cp "$src"/config/ad_network.json "$out/ad_network/"
cp "$src"/config/tuning.json "$out/tuning/"
# Loadout and customization records as the game writes them (and an older, shorter one).
printf '%s' '{"paint":{"r":0.8,"g":0.06,"b":0.06,"a":1.0},"spoiler":2,"siren":-1,"wheel":-1,"engineLevel":0,"handlingLevel":0,"brakeLevel":0}' > "$out/loadout/loadout.json"
printf '%s' '{"paint":{"r":1.0,"g":1.0,"b":1.0,"a":0.0},"spoiler":-1,"siren":-1,"wheel":3,"engineLevel":1,"handlingLevel":2,"brakeLevel":3}' > "$out/loadout/fresh.json"
printf '%s' '{"currentwheelindex":2,"mirrortextsave":"MINE","noplatetextsave":"CD 2026"}' > "$out/loadout/record.json"
printf '%s' '{"brakeLevel":2,"paint":{"a":1,"g":0.5},"siren":0}' > "$out/loadout/partial.json"
# A level's best run as the game saved it.
cp "$src"/tests/fuzz/seeds/ghost/* "$out/ghost/"
# Deep and wide inputs, so each run starts where nesting and size faults live: values nested
# 100 to 20,000 deep where a scene, a prefab, the ad network and a loadout hold values, and texts
# and lists far longer than any message should quote.
nest() { # nest DEPTH INNER
  printf '%*s' "$1" '' | tr ' ' '['; printf '%s' "$2"; printf '%*s' "$1" '' | tr ' ' ']'
}
long=$(printf '%*s' 20000 '' | tr ' ' 'x')
for depth in 100 1000 20000; do
  printf '{"name": "start", "objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontSize": %s}}]}]}' \
    "$(nest $depth 1)" > "$out/scene/deep-field-$depth.json"
  printf '{"name": "start", "objects": [{"name": %s}]}' "$(nest $depth '"n"')" > "$out/scene/deep-name-$depth.json"
  printf '{"name": "start", "objects": [{"name": "Fuzz", "prefab": "prefabs/fuzz.json"}]}\n@@prefab@@\n{"name": "P", "components": [{"type": "Text", "fields": {"text": %s}}]}' \
    "$(nest $depth '"t"')" > "$out/scene/deep-prefab-$depth.json"
  printf '{"fill_rate": %s}' "$(nest $depth 0.5)" > "$out/ad_network/deep-$depth.json"
  printf '{"appversion": %s}' "$(nest $depth '"1"')" > "$out/remote_config/deep-$depth.json"
  printf '{"paint": %s, "spoiler": 1}' "$(nest $depth 1)" > "$out/loadout/deep-$depth.json"
  printf '{"rewards": {"video": %s}}' "$(nest $depth 1)" > "$out/tuning/deep-$depth.json"
done
printf '{"name": "start", "objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontSize": "%s", "text": ["%s"]}}]}]}' \
  "$long" "$long" > "$out/scene/long-texts.json"
printf '{"fill_rate": "%s", "reward_type": ["%s"]}' "$long" "$long" > "$out/ad_network/long-texts.json"
# Wide: many objects and components in one file.
{ printf '{"name": "start", "objects": ['
  for i in $(seq 2000); do printf '%s{"name": "o%d", "components": [{"type": "Panel"}, {"type": "Text"}]}' "$([ $i = 1 ] || echo ,)" $i; done
  printf ']}'; } > "$out/scene/wide.json"
