#!/usr/bin/env bash
# What assistive tools are told about the built program, read over AT-SPI as a screen reader
# reads it: the declaration window is a frame named "Quorvel", every toolbar button announces its
# caption, every input its caption (lists by their label or description), and the saved-file
# chooser names its list and buttons.
#   bash accessibility.sh <path-to-Quorvel> <build-dir>
# Needs Xvfb, a D-Bus session, the AT-SPI bus and Python's pyatspi (Debian: xvfb, xauth, xdotool,
# dbus, at-spi2-core, python3-pyatspi); skips when one of them is missing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/x11.bash
source "$here/lib/x11.bash"
python=/usr/bin/python3

skip() {
    echo "SKIP: $* - accessibility not checked"
    exit 0
}

if [[ ${1:-} != --inside ]]; then
    (($# == 2)) || fail "usage: accessibility.sh <path-to-Quorvel> <build-dir>"
    need_tools xvfb-run xauth xwininfo xdotool
    command -v dbus-run-session >/dev/null 2>&1 || skip "dbus-run-session is not installed (package dbus)"
    [[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "the AT-SPI bus is not installed (package at-spi2-core)"
    "$python" -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed (package python3-pyatspi)"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "${BASH_SOURCE[0]}" --inside "$@"
fi
shift
program=$1
source_dir=${QUORVEL_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
helper=(timeout 60 "$python" "$here/lib/atspi_tree.py")

work=$(mktemp -d)
pid=""
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp "$program" "$work/Quorvel"
cp "$source_dir/data/Quorvel.xml" "$work/Quorvel.xml"
printf '%s\r\n' "$work/saved/declaration.xml" >"$work/SavePath.txt"

# The registry must be up before the program asks for it, or the program stays unannounced.
"${helper[@]}" ready || skip "the accessibility registry does not answer"
cd /
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$work/Quorvel" >"$work/output.txt" 2>&1 &
pid=$!
id=$(wait_for_window Quorvel 20 "$pid")

"${helper[@]}" window || fail "the declaration window announces itself wrongly (above)"

# The load button " 加 载  ", the second picture button of the toolbar, opens the chooser.
xdotool mousemove --window "$id" 91 20 click 1
"${helper[@]}" chooser || fail "the saved-file chooser announces itself wrongly (above)"
# Cancelled from the keyboard: Tab to the cancel button, Enter presses it.
xdotool key Tab Return
for _ in $(seq 50); do
    [[ -z $(window_id 文件加载) ]] && break
    sleep 0.2
done
[[ -z $(window_id 文件加载) ]] || fail "the chooser did not close on its cancel button"

# The exit button "退  出", after "保 存" and "导 出".
xdotool mousemove --window "$id" 265 20 click 1
wait_for_exit "$pid" 10 || fail "the window did not close on its exit button"
status=$exit_status
pid=""
[[ $status == 0 ]] || { cat "$work/output.txt" >&2; fail "the program ended with status $status"; }
echo "PASS: window, toolbar, inputs and chooser announce their captions"
