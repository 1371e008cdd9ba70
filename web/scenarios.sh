#!/usr/bin/env bash
# Runs every scenario of scenarios/ and tests/scenarios/ with the browser build's headless
# flavour under node, each on a fresh data folder.   usage: web/scenarios.sh PROGRAM.js DATA_DIR
set -uo pipefail
program=${1:?the headless program (.js)}
data=${2:?a folder for the data of the runs}
passed=0 failed=0
mkdir -p "$data"
for scenario in scenarios/*.scn tests/scenarios/*.scn; do
    name=$(basename "$scenario" .scn)
    log=$data/$name.log
    rm -rf "${data:?}/$name"
    # node's own fetch would take the runtime's file reads; the build reads files itself.
    if timeout 300 node --no-experimental-fetch "$program" --headless --scenario "$scenario" \
        --data-dir "$data/$name" --fresh-data > "$log" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED $scenario (exit $?), the end of $log:"
        tail -n 15 "$log"
    fi
done
echo "scenarios: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
