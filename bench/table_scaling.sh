#!/usr/bin/env bash
# The summary table's wall time against the number of cores, as whole processes: the program's
# `--table OUT.csv|OUT.xlsx FOLDER` pinned to the first N cores, against its floor, libxml2
# parsing the same files (`xmllint --noout`) in N processes on the same N cores. Prints a Markdown
# table of medians (of `runs` runs each) and the ratios; also the CPU time of the program against a
# single-threaded parse.
#   bash bench/table_scaling.sh QUORVEL FOLDER [runs]
set -euo pipefail
program=$1
folder=$2
runs=${3:-5}
command -v xmllint >/dev/null || { echo "table_scaling: xmllint is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find "$folder" -name '*.xml' -type f | sort >"$work/files"
count=$(wc -l <"$work/files")
cores=$(nproc)

# Median of the wall (or user+sys) seconds of `runs` runs of the command that follows.
median() {
    local what=$1 i
    shift
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >/dev/null 2>&1
        if [[ $what == wall ]]; then awk '{ print $1 }' "$work/t"; else awk '{ print $2 + $3 }' "$work/t"; fi
    done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

single=$(median cpu xargs -a "$work/files" xmllint --noout)
echo "| form | cores | program, wall | libxml2 in as many processes | ratio | program's CPU time | against one parse ($single s) |"
echo "|---|---|---|---|---|---|---|"
for form in csv xlsx; do
    for n in 1 2 4 8 15; do
        ((n <= cores)) || continue
        wall=$(median wall taskset -c "0-$((n - 1))" "$program" --table "$work/t.$form" "$folder")
        cpu=$(median cpu taskset -c "0-$((n - 1))" "$program" --table "$work/t.$form" "$folder")
        # The floor: the files split evenly among n xmllint processes on the same cores.
        base=$(median wall taskset -c "0-$((n - 1))" xargs -a "$work/files" -P "$n" -n $(((count + n - 1) / n)) \
            xmllint --noout)
        printf '| %s | %d | %s s | %s s | %.2f | %s s | %.2f |\n' "$form" "$n" "$wall" "$base" \
            "$(awk -v a="$wall" -v b="$base" 'BEGIN { print a / b }')" "$cpu" \
            "$(awk -v a="$cpu" -v b="$single" 'BEGIN { print a / b }')"
    done
done
