#!/usr/bin/env bash
# CI's Windows part: the Windows program and its tests built with scripts/windows-build.sh (the
# libraries' prefix reused when it was built from the same sources and flags), the zip and the
# installer packed, and the tests run under Wine (scripts/windows/run-tests.sh).
#
# It needs cores: the libraries alone take about 25 CPU-minutes to build the first time, and the
# window tests run several times slower under Wine. On a machine with fewer than
# QUORVEL_WINDOWS_MIN_CORES cores (default 8) it says loudly that it was skipped, and why, and
# succeeds; QUORVEL_WINDOWS_CI=skip skips it anywhere, =force runs it anywhere.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
min_cores="${QUORVEL_WINDOWS_MIN_CORES:-8}"
cores="$(nproc)"
mode="${QUORVEL_WINDOWS_CI:-auto}"

skip() {
  echo "################################################################################"
  echo "## WINDOWS BUILD AND TESTS SKIPPED: $*"
  echo "################################################################################"
  exit 0
}

[[ $mode == skip ]] && skip "QUORVEL_WINDOWS_CI=skip"
if [[ $mode != force ]] && ((cores < min_cores)); then
  skip "this machine has $cores cores, fewer than the $min_cores the Windows part needs to fit in CI's time (QUORVEL_WINDOWS_MIN_CORES)"
fi
# The storage unit's Windows half is what the program's file road runs on there.
if [[ ! -f $repo/src/storage/FileSystemWin32.cpp ]]; then
  skip "the storage unit has no Windows implementation (src/storage/FileSystemWin32.cpp) in this checkout"
fi

start=$SECONDS
bash "$repo/scripts/windows-build.sh" --build-dir "$repo/build-win64"
echo "windows-ci: built and packed in $((SECONDS - start)) s"
tests_start=$SECONDS
# The tests listed in tests/windows/not-yet-on-windows.txt run too, but only the others decide.
pending=$(grep -v '^#' "$repo/tests/windows/not-yet-on-windows.txt" | awk 'NF { print $1 }' | paste -sd'|')
status=0
bash "$repo/scripts/windows/run-tests.sh" "$repo/build-win64" ${pending:+-E "^($pending)\$"} || status=$?
if [[ -n $pending ]]; then
  pending_status=0
  bash "$repo/scripts/windows/run-tests.sh" "$repo/build-win64" -R "^($pending)\$" || pending_status=$?
  echo "################################################################################"
  echo "## WINDOWS: the tests in tests/windows/not-yet-on-windows.txt ran without deciding"
  echo "## (status $pending_status); see their reasons there."
  echo "################################################################################"
fi
echo "windows-ci: tests under Wine in $((SECONDS - tests_start)) s, $((SECONDS - start)) s in all"
exit "$status"
