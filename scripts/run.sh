#!/usr/bin/env bash
# Builds the program (installing what it needs first) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target Quorvel -j"$(nproc)"
exec "$root/build/bin/Quorvel"
