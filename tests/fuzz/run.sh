#!/usr/bin/env bash
# Usage: run.sh BUILD_FOLDER SECONDS. Corpora, logs and findings stay in BUILD_FOLDER/runs.
set -euo pipefail
make_export=$(realpath "$(dirname "$0")/../rig/make_export.py")
readonly FUZZERS=(container drawing expression address)
seconds=$2
mkdir -p "$1/runs"
cd "$1/runs"
mkdir -p "${FUZZERS[@]}"

for release in R12 R2004 R2018; do
  /usr/bin/python3 "$make_export" "drawing/$release.dxf" 5 $release
done
for method in Copy Deflate Deflate64 BZip2 LZMA XZ; do
  7z a -tzip -mm=$method "$method.zip" drawing/R12.dxf >/dev/null
  perl -0777 -pe '$_ = ~$_' "$method.zip" >"container/$method"
  rm "$method.zip"
done
echo -n '宽度|深度|(1200-18*2)/-3.5|高度|1e3' >expression/seed
echo -n 'https://api.localhost:443/api/' >address/https
echo -n 'wss://localhost/ws?a#b' >address/wss

echo "Fuzzing ${FUZZERS[*]} for $seconds s"
declare -A job
for name in "${FUZZERS[@]}"; do
  "../tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -artifact_prefix="$name-" \
    "$name" &>"$name.log" &
  job[$name]=$!
done
status=0
for name in "${FUZZERS[@]}"; do
  wait "${job[$name]}" || { status=1; tail -n 40 "$name.log"; }
  echo "$name: $(tail -n 1 "$name.log")"
done
exit $status
