#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60) on a working copy of its seed corpus. Usage: scripts/fuzz.sh [seconds] [target...]
# Output per target: libFuzzer's final statistics line; a crash leaves its input in fuzz-out/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
QUORVEL_SETUP_EXTRA=fuzz bash "$root/scripts/setup.sh"
build=$root/build-fuzz
CXX=clang++ CC=clang cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON \
  -DQUORVEL_TESTS=OFF >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_number fuzz_split fuzz_gbk)
  [[ -f "$root/fuzz/store/CMakeLists.txt" ]] && targets+=(fuzz_store)
  [[ -f "$root/fuzz/pdf/CMakeLists.txt" ]] && targets+=(fuzz_pdf)
fi
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >/dev/null
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
status=0
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  out=$root/fuzz-out/$t
  mkdir -p "$out/corpus"
  cp -n "$root/fuzz/$name/corpus/"* "$out/corpus/" 2>/dev/null || true
  echo "== $t: ${seconds}s"
  if ! QT_QPA_PLATFORM=offscreen "$build/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" 2>"$out/log.txt"; then
    status=1
    tail -40 "$out/log.txt"
  fi
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$out/log.txt" || tail -3 "$out/log.txt"
done
exit $status
