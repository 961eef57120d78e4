#!/usr/bin/env bash
# Usage: run.sh [desktop|converter|log|ring]
# Makes the drawings, times ezdxf on one, and runs bench.exe. It takes about five minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
drawings=$PWD/build/bench
for entities in 100000 400000; do
  mkdir -p "$drawings/$entities"
  [[ -e $drawings/$entities/a.dxf ]] ||
    /usr/bin/python3 tests/rig/make_export.py "$drawings/$entities/a.dxf" $entities
done

ezdxf_seconds=$(/usr/bin/python3 - "$drawings" <<'PYTHON'
import sys, time, ezdxf
start = time.perf_counter()
ezdxf.readfile(f"{sys.argv[1]}/100000/a.dxf").saveas(f"{sys.argv[1]}/ezdxf.dxf")
print(time.perf_counter() - start)
PYTHON
)
# The ring that is linked in writes its protocol's lines too.
tools/in-wine build/windows/tests/bench/bench.exe "Z:$drawings" "$ezdxf_seconds" "$@" |
  grep --line-buffered -v '^MENU_'
