#!/usr/bin/env bash
# Builds the benchmarks and runs them all, then prints one table: every figure as a ratio to a floor
# measured in the same run, so that the load of a shared machine mostly cancels out.
# Usage: scripts/bench.sh [build-dir]
#   BENCH_REPETITIONS  repetitions of every Google Benchmark figure (default 5; medians are used)
#   BENCH_LAUNCH_RUNS  whole-process start-ups per round and program (default 20, three rounds)
#   BENCH_FIRST_RUNS   fresh processes per first-use figure and floor (default 9; medians are used)
# Results (JSON, text and the table as Markdown) stay in <build-dir>/bench-results.
#
# Everything that paints on a display runs on one Xvfb server started here with -noreset and kept
# up for the whole run: a server that resets when its last client leaves makes the next program
# wait for the reset, which would be counted as start-up of whichever program comes next.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
repetitions=${BENCH_REPETITIONS:-5}
launch_runs=${BENCH_LAUNCH_RUNS:-20}
first_runs=${BENCH_FIRST_RUNS:-9}
jobs=$(nproc)
((jobs > 8)) && jobs=8

QUORVEL_SETUP_EXTRA="${QUORVEL_SETUP_EXTRA:-} bench" bash "$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=ON >/dev/null
cmake --build "$build" --target quorvel_bench -j"$jobs" >/dev/null

bin=$build/bench/bin
out=$build/bench-results
rm -rf "$out"
mkdir -p "$out"

# What the run leaves behind is removed at the end, and the display server is stopped.
cleanup=()
finish() {
  local item
  for item in "${cleanup[@]}"; do eval "$item"; done
}
trap finish EXIT

# Qt asks for a runtime folder of its own; a private one keeps its warning out of the output.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  cleanup+=("rm -rf '$XDG_RUNTIME_DIR'")
fi
# Files the benchmarks make once and share between processes (the save's attachments, the lists).
BENCH_SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench.XXXXXX")
export BENCH_SCRATCH
cleanup+=("rm -rf '$BENCH_SCRATCH'")

# The machine's load while the figures are taken, for the reader of the table.
load() { echo "$1 $(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/load.txt"; }

# A display that stays up: the first free number from 90 on.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do ((display++)); done
Xvfb ":$display" -screen 0 1280x1024x24 -noreset -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup=("kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null || true" "${cleanup[@]}")
for _ in $(seq 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.1
done
if [[ ! -e /tmp/.X11-unix/X$display ]]; then
  echo "bench: Xvfb did not start (see $out/xvfb.log)" >&2
  exit 1
fi
on_display=(env DISPLAY=":$display" QT_QPA_PLATFORM=xcb)
offscreen=(env QT_QPA_PLATFORM=offscreen)

gbench=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
        --benchmark_min_time=0.5 --benchmark_report_aggregates_only=true --benchmark_out_format=json)

load "start"
echo "bench: record store" >&2
"$bin/bench_store" "${gbench[@]}" --benchmark_out="$out/store.json" >"$out/store.txt"
load "after the store"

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
# Wall time against the number of cores, whole processes, against libxml2 in as many processes.
bash "$root/bench/table_scaling.sh" "$build/bin/Quorvel" "$sets/10000" 5 >"$out/table-scaling.md"
rm -rf "$sets"

echo "bench: saved-files list" >&2
"$bin/bench_storage" "${gbench[@]}" --benchmark_out="$out/storage.json" >"$out/storage.txt"

echo "bench: save, load, chooser (headless)" >&2
"${offscreen[@]}" "$bin/bench_forms" "${gbench[@]}" --benchmark_filter='^BM_(Save|LoadAttachmentRows/|Chooser)' \
  --benchmark_out="$out/forms.json" >"$out/forms.txt" 2>"$out/forms.log"
load "after save, load, chooser"

echo "bench: attachment rows on the display" >&2
"${on_display[@]}" "$bin/bench_forms" "${gbench[@]}" --benchmark_filter='OnDisplay' \
  --benchmark_out="$out/rows-display.json" >"$out/rows-display.txt" 2>"$out/rows-display.log"
load "after the rows on the display"

echo "bench: start-up (display)" >&2
"${on_display[@]}" "$bin/bench_startup" "${gbench[@]}" --benchmark_out="$out/startup.json" \
  >"$out/startup.txt" 2>"$out/startup.log"
# Whole processes: three rounds, the order swapped between rounds against drift.
for round in 1 2 3; do
  if ((round == 2)); then order=("$bin/bench_launch_bare" "$bin/bench_launch_main");
  else order=("$bin/bench_launch_main" "$bin/bench_launch_bare"); fi
  "${on_display[@]}" hyperfine -N --warmup 3 --runs "$launch_runs" --export-json "$out/launch-$round.json" \
    "${order[@]}" >"$out/launch-$round.txt" 2>&1
done
# The first start of each program after a pause, as a user starts it: no warm-up, alternating.
: >"$out/launch-first.txt"
for i in $(seq "$first_runs"); do
  for program in bench_launch_main bench_launch_bare; do
    sleep 0.5
    start=$(date +%s%N)
    "${on_display[@]}" "$bin/$program" 2>>"$out/startup.log"
    echo "$program $(( ($(date +%s%N) - start) / 1000 ))" >>"$out/launch-first.txt"
  done
done
# Peak resident memory, alternating the two programs.
: >"$out/memory.txt"
for i in $(seq 9); do
  for program in bench_launch_main bench_launch_bare; do
    "${on_display[@]}" /usr/bin/time -f "$program %M" -a -o "$out/memory.txt" "$bin/$program" 2>>"$out/startup.log"
  done
done
load "after the start-ups"

echo "bench: first use in fresh processes" >&2
: >"$out/first-use.txt"
for i in $(seq "$first_runs"); do
  for what in window bare; do
    "${on_display[@]}" "$bin/bench_startup" --first-use=$what >>"$out/first-use.txt" 2>>"$out/first-use.log"
  done
  for what in chooser chooser-floor chooser-shown load save; do
    "${offscreen[@]}" "$bin/bench_forms" --first-use=$what >>"$out/first-use.txt" 2>>"$out/first-use.log"
  done
done
load "after the first uses"

echo "bench: the chooser's memory over 1,000,000 lines" >&2
: >"$out/chooser-memory.txt"
for i in 1 2 3; do
  "${offscreen[@]}" "$bin/bench_forms" --chooser-memory >>"$out/chooser-memory.txt" 2>>"$out/chooser-memory.log"
done
load "end"

python3 "$root/bench/report.py" "$out" | tee "$out/table.md"
