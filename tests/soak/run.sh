#!/usr/bin/env bash
# Usage: run.sh SEED. 25,000 events in each pairing of the mouse and focus modes, 100,000 in one of
# them so that a slow leak shows, and the kills during saves; side by side, each in a Wine of its
# own. It takes about half an hour.
set -euo pipefail
cd "$(dirname "$0")/../.."
export SEED=$1
# Wine's Unix side allocates through the C library, which gives busy threads heap arenas of their
# own; their slack grows slowly as threads come and go, which a program on Windows never sees. With
# one arena the working set of a long run is flat, and what the soak measures is the program's own.
export MALLOC_ARENA_MAX=1
jobs=()
start() {
  tools/in-wine node --test-reporter=spec "tests/soak/$1.mjs" "${@:2}" 2>&1 | sed -u "/^ℹ/d; s/^/[$*] /" &
  jobs+=($!)
}
for mouse in polling hook; do
  for focus in polling events; do
    start random_input $mouse $focus $([[ $mouse/$focus == hook/events ]] && echo 100000 || echo 25000)
  done
done
start killed_saves

status=0
for job in "${jobs[@]}"; do wait "$job" || status=1; done
exit $status
