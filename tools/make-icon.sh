#!/usr/bin/env bash
# Renders assets/velka.svg into assets/velka.ico. Needs Debian's librsvg2-bin and icoutils.
set -euo pipefail
cd "$(dirname "$0")/../assets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images=()
for size in 32 64 128 256; do
  rsvg-convert -w $size -h $size velka.svg -o "$work/$size.png"
  images+=(--raw "$work/$size.png")
done
icotool --create -o velka.ico "${images[@]}"
