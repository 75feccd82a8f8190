#!/usr/bin/env bash
# `cmake --install` lays out bin/Quorvel with its template in share/quorvel/, its loadable modules
# in <libdir>/quorvel/, the launcher entry, the icons and the AppStream description; the installed
# program answers --version and --help without a display, refuses an unknown option with its usage
# and status 2, and writes a summary table as XLSX through its installed module.
#   bash layout.sh <build-dir> <version> <libdir> <declaration-folder>
set -euo pipefail
build=$1
version=$2
libdir=$3
declarations=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.quorvel.Quorvel
expected=(
    bin/Quorvel
    "$libdir/quorvel/quorvel_summary_xlsx.so"
    "$libdir/quorvel/quorvel_print.so"
    "$libdir/quorvel/quorvel_pdf_data_module.so"
    share/quorvel/Quorvel.xml
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/mime/packages/$id.xml
    share/icons/hicolor/scalable/apps/$id.svg
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$id.png")
done
for file in "${expected[@]}"; do
    [[ -f $prefix/$file ]] || fail "$file is not installed"
done
[[ -x $prefix/bin/Quorvel ]] || fail "bin/Quorvel is not executable"
[[ ! -e $prefix/bin/Quorvel.xml ]] || fail "the template is installed beside the program as well"
for size in 16 22 24 32 48 64 128 256; do
    file=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
    # A PNG's width and height stand at bytes 16 to 23 of its header.
    dims=$(od -An -tu1 -j16 -N8 "$file" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [[ $dims == "${size}x$size" ]] || fail "$file is $dims"
done

# No display of any kind: --version and --help must not need one.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/Quorvel" "$@"
}
status=0
out=$(run --version 2>"$prefix/err") || status=$?
[[ $status == 0 ]] || fail "--version ended with status $status: $(cat "$prefix/err")"
[[ $out == "Quorvel $version" ]] || fail "--version printed '$out'"
[[ ! -s $prefix/err ]] || fail "--version wrote to standard error: $(cat "$prefix/err")"

status=0
out=$(run --help 2>"$prefix/err") || status=$?
[[ $status == 0 ]] || fail "--help ended with status $status"
[[ $out == "用法：Quorvel [选项]"* && $out == *--version* ]] || fail "--help printed '$out'"

status=0
out=$(run --no-such-option 2>"$prefix/err") || status=$?
[[ $status == 2 ]] || fail "an unknown option ended with status $status"
[[ -z $out ]] || fail "an unknown option printed to standard output: $out"
grep -q "未知的选项“--no-such-option”" "$prefix/err" || fail "no reason on standard error: $(cat "$prefix/err")"
grep -q "用法：Quorvel" "$prefix/err" || fail "no usage on standard error: $(cat "$prefix/err")"

# The modules are found relative to the program, wherever the prefix is, by their path and not by
# a search path of the program's: it has none.
paths=$(readelf -d -W "$prefix/bin/Quorvel" | grep -E '\((RUNPATH|RPATH)\)' || true)
[[ -z $paths ]] || fail "the installed program has a search path of its own: $paths"
status=0
out=$(run --table "$prefix/table.xlsx" "$declarations" 2>"$prefix/err") || status=$?
[[ $status == 0 ]] || fail "--table ended with status $status: $(cat "$prefix/err")"
[[ $out == *"读取 3 份申报书"* ]] || fail "--table printed '$out'"
[[ $(head -c 2 "$prefix/table.xlsx") == PK ]] || fail "--table wrote no workbook"
echo "PASS: installed layout under $prefix; --version, --help and an unknown option answered without a display; an XLSX table written"
