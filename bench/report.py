#!/usr/bin/env python3
"""Turns the results of scripts/bench.sh into one Markdown table of ratios against their floors."""
import json
import os
import re
import statistics
import subprocess
import sys

out = sys.argv[1]


def medians(name):
    """Median real time in milliseconds of every benchmark in one Google Benchmark JSON file."""
    path = os.path.join(out, name)
    result = {}
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "median") != "median" or b.get("error_occurred"):
            continue
        key = re.sub(r"/(real_time|manual_time|iterations:\d+|repeats:\d+)", "", b["run_name"])
        result[key] = b["real_time"] * factor[b["time_unit"]]
    return result


def launch_medians():
    times = {}
    for round_ in (1, 2, 3):
        path = os.path.join(out, f"launch-{round_}.json")
        with open(path, encoding="utf-8") as f:
            for r in json.load(f)["results"]:
                name = os.path.basename(r["command"])
                times.setdefault(name, []).extend(r["times"])
    return {k: statistics.median(v) * 1e3 for k, v in times.items()}


def memory_medians():
    peaks = {}
    with open(os.path.join(out, "memory.txt"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[1].isdigit():
                peaks.setdefault(parts[0], []).append(int(parts[1]))
    return {k: statistics.median(v) / 1024 for k, v in peaks.items()}


rows = []


def row(figure, measured, floor, ratio, goal, limit, floor_text=None):
    if measured is None or floor is None:
        rows.append((figure, "missing", "", "", goal, "?"))
        return
    met = "" if limit is None else ("yes" if ratio <= limit else "**no**")
    rows.append((figure, measured, floor_text or floor, f"{ratio:.2f}", goal, met))


def ms(value):
    return f"{value:.3g} ms" if value < 100 else f"{value:.0f} ms"


def optional_medians(name):
    return medians(name) if os.path.exists(os.path.join(out, name)) else {}


def summary_memory():
    peaks = {}
    path = os.path.join(out, "summary-memory.txt")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2 and parts[1].isdigit():
                    peaks.setdefault(parts[0], []).append(int(parts[1]))
    return {k: statistics.median(v) / 1024 for k, v in peaks.items()}


startup = medians("startup.json")
summary = medians("summary.json") if os.path.exists(os.path.join(out, "summary.json")) else {}
summary_peaks = summary_memory()
store = medians("store.json")
forms = medians("forms.json")
rows_display = optional_medians("rows-display.json")
storage = medians("storage.json") if os.path.exists(os.path.join(out, "storage.json")) else {}
launch = launch_medians()
memory = memory_medians()


def pairs(name, scale=1.0):
    """Medians of "<name> <value>" lines of a text file, by name."""
    values = {}
    path = os.path.join(out, name)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2:
                    try:
                        values.setdefault(parts[0], []).append(float(parts[1]) * scale)
                    except ValueError:
                        pass
    return {k: statistics.median(v) for k, v in values.items()}


first_use = pairs("first-use.txt")
launch_first = pairs("launch-first.txt", 1e-3)


def ratio_row(figure, results, name, floor_name, goal, limit, floor_results=None):
    a, b = results.get(name), (floor_results if floor_results is not None else results).get(floor_name)
    if a is None or b is None:
        row(figure, None, None, None, goal, limit)
    else:
        row(figure, ms(a), ms(b), a / b, goal, limit)


def value_row(figure, value, note=""):
    rows.append((figure, ms(value) if value else "missing", "—", "", note, ""))


# The window's own part of the start, against a window with next to nothing to build: shown to
# say where the start goes; the goal is the whole process's, what the user waits for.
ratio_row("start-up to first paint, in one process (steady state)", startup, "BM_StartupWindow",
          "BM_StartupWindow_Floor", "—", None)
ratio_row("start-up to first paint, first window of a fresh process", first_use, "startup-window",
          "startup-bare", "—", None)
a, b = launch.get("bench_launch_main"), launch.get("bench_launch_bare")
row("start-up to first paint, whole process (steady state)", a and ms(a), b and ms(b), a / b if a and b else None,
    "≤ 1.3", 1.3)
ratio_row("start-up to first paint, whole process, first start after a pause", launch_first, "bench_launch_main",
          "bench_launch_bare", "≤ 1.3", 1.3)
a, b = memory.get("bench_launch_main"), memory.get("bench_launch_bare")
row("peak memory (RSS) at first paint", a and f"{a:.1f} MiB", b and f"{b:.1f} MiB", a / b if a and b else None,
    "≤ 1.3", 1.3)
for n in (50, 1000, 10000):
    ratio_row(f"store: load, 50 look-ups and sets, save; {n:,} records", store, f"BM_StoreCycle/{n}",
              f"BM_StoreCycle_Floor/{n}", "≤ 1.2 at 10,000" if n == 10000 else "—", 1.2 if n == 10000 else None)
ratio_row("store, 10,000 records, against a floor that also syncs and renames", store, "BM_StoreCycle/10000",
          "BM_StoreCycle_DurableFloor/10000", "—", None)
ratio_row("save with 10 attachments of 100 MB, against cp + sync", forms, "BM_Save10x100MB", "BM_Save10x100MB_Floor", "≤ 1.0", 1.0)
ratio_row("save with 10 attachments of 100 MB, first save of a fresh process, against cp + sync", first_use, "save",
          "BM_Save10x100MB_Floor", "≤ 1.0", 1.0, floor_results=forms)
ratio_row("save of 2 x 100 MB from a source giving 40 MB/s, against reading them at that pace", forms,
          "BM_SaveSlowSource", "BM_SaveSlowSource_Floor", "≤ 1.05", 1.05)
for form in ("xlsx", "csv"):
    for n in (1000, 10000):
        ratio_row(f"summary table to {form.upper()}, {n:,} declarations, against libxml2 reading them", summary,
                  f"BM_SummaryTable/{form}/{n}", f"BM_SummaryTable_Floor/{n}",
                  "≤ 1.5 at 10,000" if n == 10000 else "—", 1.5 if n == 10000 else None)
    a, b = summary_peaks.get(f"summary-{form}-10000"), summary_peaks.get(f"summary-{form}-1000")
    row(f"summary table to {form.upper()}: peak memory, 10,000 declarations against 1,000",
        a and f"{a:.1f} MiB", b and f"{b:.1f} MiB", a / b if a and b else None, "≤ 1.1", 1.1)
for n in (10, 100, 1000):
    value_row(f"load with {n:,} attachment rows (headless)", forms.get(f"BM_LoadAttachmentRows/{n}"))
value_row("load with 100 attachment rows, first load of a fresh process", first_use.get("load"),
          "beside the 100 rows above")
a, b = forms.get("BM_LoadAttachmentRows/1000"), forms.get("BM_LoadAttachmentRows/100")
row("load: 1,000 rows against 100 rows (headless)", a and ms(a), b and ms(b), a / b if a and b else None, "≤ 12", 12)
for n in (1000, 5000, 10000):
    value_row(f"load with {n:,} attachment rows on the display, pointer over the window",
              rows_display.get(f"BM_LoadAttachmentRowsOnDisplay/{n}"))
a, b = rows_display.get("BM_LoadAttachmentRowsOnDisplay/5000"), rows_display.get("BM_LoadAttachmentRowsOnDisplay/1000")
row("load on the display: 5,000 rows against 1,000 rows", a and ms(a), b and ms(b), a / b if a and b else None,
    "≤ 5.5", 5.5)
# The curve further out, without a goal of its own: linear rows give about 10.
a = rows_display.get("BM_LoadAttachmentRowsOnDisplay/10000")
row("load on the display: 10,000 rows against 1,000 rows", a and ms(a), b and ms(b), a / b if a and b else None,
    "linear: about 10", None)
for n in (1000, 100000):
    ratio_row(f"chooser over {n:,} lines, against reading the file at once and splitting it", forms,
              f"BM_Chooser/{n}", f"BM_Chooser_Floor/{n}", "—", None)
ratio_row("chooser over 1,000 lines, first chooser of a fresh process, against the first reading", first_use,
          "chooser", "chooser-floor", "—", None)
value_row("chooser over 1,000 lines shown and painted, first of a fresh process", first_use.get("chooser-shown"),
          "beside the repeated figure below")
value_row("chooser over 1,000 lines shown and painted, repeated", forms.get("BM_ChooserShown/1000"))
a, b = forms.get("BM_Chooser/100000"), forms.get("BM_Chooser/1000")
row("chooser: 100,000 lines against 1,000", a and ms(a), b and ms(b), a / b if a and b else None, "≤ 120", 120)
a, b = forms.get("BM_ChooserShown/100000"), forms.get("BM_ChooserShown/1000")
row("chooser shown and painted: 100,000 lines against 1,000", a and ms(a), b and ms(b),
    a / b if a and b else None, "≤ 120", 120)

# The chooser's memory: "chooser-memory <file> <before> <peak> <after>" in MiB, one line per run.
memory_runs = []
path = os.path.join(out, "chooser-memory.txt")
if os.path.exists(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 5 and parts[0] == "chooser-memory":
                memory_runs.append([float(x) for x in parts[1:]])
if memory_runs:
    size, before, peak, after = (statistics.median(r[i] for r in memory_runs) for i in range(4))
    grown = peak - before
    row("chooser over 1,000,000 lines: peak growth against the list file's size", f"{grown:.0f} MiB",
        f"{size:.0f} MiB", grown / size, "≤ 2", 2)
    kept = after - before
    rows.append(("chooser over 1,000,000 lines: kept after the dialog has closed", f"{kept:.1f} MiB",
                 f"{before:.0f} MiB before", "", "≤ 20 MiB", "yes" if kept <= 20 else "**no**"))
else:
    rows.append(("chooser over 1,000,000 lines: memory", "missing", "", "", "", "?"))
for n in (1000, 1000000):
    ratio_row(f"remember a new path in a list of {n:,} lines, against reading it", storage,
              f"BM_RememberNewPath/{n}", f"BM_Remember_Floor/{n}", "—", None)
    ratio_row(f"remember a listed path in a list of {n:,} lines, against reading it", storage,
              f"BM_RememberListedPath/{n}", f"BM_Remember_Floor/{n}", "—", None)
v = storage.get("BM_RememberNewPath/1000000")
rows.append(("remember a new path, 1,000,000 lines", ms(v) if v else "missing", "—", "", "≤ 200 ms",
             "" if v is None else ("yes" if v <= 200 else "**no**")))


def machine():
    def sh(cmd):
        try:
            return subprocess.run(cmd, shell=True, capture_output=True, text=True).stdout.strip()
        except OSError:
            return "?"
    cpu = sh("lscpu | sed -n 's/^Model name: *//p' | head -1")
    mem = sh("free -h | awk '/^Mem:/ {print $2}'")
    disk = sh(f"df -hT '{out}' | awk 'NR==2 {{print $2\", \"$3\" total, \"$5\" free\"}}'")
    return f"{sh('nproc')} CPUs ({cpu}), {mem} memory, disk {disk}"


print(f"Machine: {machine()}\n")
load_path = os.path.join(out, "load.txt")
if os.path.exists(load_path):
    with open(load_path, encoding="utf-8") as f:
        marks = [line.rsplit(None, 3) for line in f if line.strip()]
    print("Load average (1, 5, 15 min): " + "; ".join(f"{m[0]} {m[1]}/{m[2]}/{m[3]}" for m in marks if len(m) == 4)
          + "\n")
print("| figure | measured | floor | ratio | goal | met |")
print("|---|---|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(str(c) for c in r) + " |")
