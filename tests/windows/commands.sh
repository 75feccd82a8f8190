#!/usr/bin/env bash
# The portable Windows folder's command line under Wine, with nothing but the folder's own DLLs:
# `Quorvel.exe --version`, a declaration with an attachment rendered to a PDF (searchable text,
# fonts embedded, the file byte-exact as a PDF: no CR LF written into it), and the summary table
# of two folders written as XLSX and as CSV under Chinese file names and read back.
#   bash commands.sh <portable-folder> <source-dir>
set -euo pipefail

(($# == 2)) || { echo "usage: commands.sh <portable-folder> <source-dir>" >&2; exit 2; }
portable=$1
source_dir=$2
wine_run=${QUORVEL_WINE_RUN:-$source_dir/scripts/windows/wine-run.sh}
fixtures=$source_dir/tests/summary/data/folders

fail() { echo "FAIL: $*" >&2; exit 1; }
# Debian's interpreter, which has python3-openpyxl (another python3 earlier on PATH may not).
python=/usr/bin/python3
[[ -x $python ]] || python=python3
for tool in pdftotext pdffonts pdfinfo "$python"; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/windows-build.sh installs it)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$portable" "$work/Quorvel"
mkdir -p "$work/申报" "$work/汇总"
cp -r "$fixtures/a" "$work/申报/甲"
cp -r "$fixtures/b" "$work/申报/乙"
cd "$work"
unset WINEPATH QUORVEL_WIN_DLLS
run() { "$wine_run" Quorvel/Quorvel.exe "$@"; }

version=$(run --version 2>&1 | tr -d '\r')
grep -qx 'Quorvel [0-9][0-9.]*' <<<"$version" || fail "--version printed: $version"

run --pdf '申报/甲/point_source.xml' '申报/甲/申报书.pdf' >pdf.txt 2>&1 || { cat pdf.txt >&2; fail "--pdf failed"; }
pdf='申报/甲/申报书.pdf'
[[ -s $pdf ]] || fail "no PDF written"
pdfinfo "$pdf" >/dev/null 2>&1 || fail "the PDF does not read as a PDF: $(pdfinfo "$pdf" 2>&1 | head -3)"
pdftotext "$pdf" - | grep -q '太湖治理' || fail "the PDF's text has not the project's name"
fonts=$(pdffonts "$pdf" | tail -n +3)
[[ -n $fonts ]] || fail "the PDF has no fonts"
awk '$(NF-4) != "yes" { bad = 1 } END { exit bad }' <<<"$fonts" || fail "a font is not embedded: $fonts"

for table in 汇总/表.xlsx 汇总/表.csv; do
  run --table "$table" '申报/甲' '申报/乙' >table.txt 2>&1 || { cat table.txt >&2; fail "--table $table failed"; }
  [[ -s $table ]] || fail "no $table written"
done
"$python" - 汇总/表.xlsx 汇总/表.csv <<'EOF' || fail "the tables do not read back"
import csv, sys, openpyxl
xlsx, csv_path = sys.argv[1:3]
rows = list(openpyxl.load_workbook(xlsx).worksheets[0].iter_rows(values_only=True))
names = [str(cell) for row in rows for cell in row if cell is not None]
assert any("太湖治理" in n for n in names), "the XLSX has not the project's name"
with open(csv_path, encoding="utf-8-sig", newline="") as f:
    lines = list(csv.reader(f))
assert any("太湖治理" in cell for line in lines for cell in line), "the CSV has not the project's name"
EOF
echo "PASS: --version, a searchable PDF with embedded fonts, XLSX and CSV tables under Chinese names, from the folder's own DLLs"
