#!/usr/bin/env bash
# Builds the benchmarks and runs them all, then prints one table: every figure as a ratio to a floor
# measured in the same run, so that the load of a shared machine mostly cancels out.
# Usage: scripts/bench.sh [build-dir]
#   BENCH_REPETITIONS  repetitions of every Google Benchmark figure (default 5; medians are used)
#   BENCH_LAUNCH_RUNS  whole-process start-ups per round and program (default 20, three rounds)
# Results (JSON and the table as Markdown) stay in <build-dir>/bench-results.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
repetitions=${BENCH_REPETITIONS:-5}
launch_runs=${BENCH_LAUNCH_RUNS:-20}
jobs=$(nproc)
((jobs > 8)) && jobs=8

QUORVEL_SETUP_EXTRA="${QUORVEL_SETUP_EXTRA:-} bench" bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=ON >/dev/null
cmake --build "$build" --target quorvel_bench -j"$jobs" >/dev/null

# Qt asks for a runtime folder of its own; a private one keeps its warning out of the output.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

bin=$build/bench/bin
out=$build/bench-results
rm -rf "$out"
mkdir -p "$out"
gbench=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
        --benchmark_min_time=0.5 --benchmark_report_aggregates_only=true --benchmark_out_format=json)

echo "bench: record store" >&2
"$bin/bench_store" "${gbench[@]}" --benchmark_out="$out/store.json" >"$out/store.txt"

echo "bench: summary table" >&2
"$bin/bench_summary" "${gbench[@]}" --benchmark_out="$out/summary.json" >"$out/summary.txt"
# Peak memory of the program's own command over 1,000 and 10,000 declarations, three runs each.
sets=$(mktemp -d)
for n in 1000 10000; do "$bin/bench_summary" --make "$sets/$n" "$n"; done
: >"$out/summary-memory.txt"
for i in 1 2 3; do
  for n in 1000 10000; do
    for form in xlsx csv; do
      /usr/bin/time -f "summary-$form-$n %M" -a -o "$out/summary-memory.txt" \
        "$build/bin/Quorvel" --table "$sets/table.$form" "$sets/$n" >/dev/null
    done
  done
done
rm -rf "$sets"

echo "bench: saved-files list" >&2
"$bin/bench_storage" "${gbench[@]}" --benchmark_out="$out/storage.json" >"$out/storage.txt"

echo "bench: save, load, chooser (headless)" >&2
QT_QPA_PLATFORM=offscreen "$bin/bench_forms" "${gbench[@]}" --benchmark_out="$out/forms.json" >"$out/forms.txt"

echo "bench: start-up (Xvfb)" >&2
# One display for everything that paints, so that the program and its floor share it.
export bin out repetitions launch_runs
xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb bash -c '
  set -euo pipefail
  "$bin/bench_startup" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.5 --benchmark_report_aggregates_only=true --benchmark_out_format=json \
    --benchmark_out="$out/startup.json" >"$out/startup.txt" 2>"$out/startup.log"
  # Whole processes: three rounds, the order swapped between rounds against drift.
  for round in 1 2 3; do
    if ((round == 2)); then order=("$bin/bench_launch_bare" "$bin/bench_launch_main");
    else order=("$bin/bench_launch_main" "$bin/bench_launch_bare"); fi
    hyperfine -N --warmup 3 --runs "$launch_runs" --export-json "$out/launch-$round.json" "${order[@]}" \
      >"$out/launch-$round.txt" 2>&1
  done
  # Peak resident memory, alternating the two programs.
  : >"$out/memory.txt"
  for i in $(seq 9); do
    for program in bench_launch_main bench_launch_bare; do
      /usr/bin/time -f "$program %M" -a -o "$out/memory.txt" "$bin/$program" 2>>"$out/startup.log"
    done
  done
'

python3 "$root/bench/report.py" "$out" | tee "$out/table.md"
