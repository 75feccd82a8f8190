#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: ctest in the build folder on one X server of its own,
# each test program through scripts/windows/wine-run.sh (the build's CMAKE_CROSSCOMPILING_EMULATOR).
#
#   run-tests.sh BUILD_DIR [CTEST ARGUMENT...]
#
# QUORVEL_WIN_TEST_JOBS sets ctest's parallel jobs (default: half the cores, at most 6). Ends
# Wine's server for the tests' prefix afterwards, so nothing of the run stays behind.
set -euo pipefail

(($# >= 1)) || { echo "usage: $0 BUILD_DIR [CTEST ARGUMENT...]" >&2; exit 2; }
build="$(cd "$1" && pwd)"
shift
root="${QUORVEL_WIN_ROOT:-/var/tmp/quorvel-win}"
cores="$(nproc)"
half=$(( cores / 2 > 0 ? cores / 2 : 1 ))
jobs="${QUORVEL_WIN_TEST_JOBS:-$(( half < 6 ? half : 6 ))}"
export QUORVEL_WINEPREFIX="${QUORVEL_WINEPREFIX:-$root/wine-$(id -u)}"

status=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
  bash -c 'cd "$1" && shift && ctest "$@"; s=$?; WINEPREFIX="$QUORVEL_WINEPREFIX" wineserver -k 2>/dev/null; exit $s' \
  run-tests "$build" -j "$jobs" --output-on-failure "$@" || status=$?
exit "$status"
