#!/usr/bin/env bash
# The built program in a real X window: it starts from a folder of its own with the template next
# to it, shows the declaration window "Quorvel" with its design client size, opens the menu of its
# export button, and ends when its exit button is clicked, without a question.
#   bash window.sh <path-to-Quorvel> <build-dir>
# With QUORVEL_SCREENSHOT set, the window's picture is also written there.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/x11.bash
source "$here/lib/x11.bash"

if [[ ${1:-} != --inside ]]; then
    (($# == 2)) || fail "usage: window.sh <path-to-Quorvel> <build-dir>"
    need_tools xvfb-run xauth xwininfo xdotool
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" --inside "$@"
fi
shift
program=$1
build_dir=$2
source_dir=${QUORVEL_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
screenshot_copy=""
[[ -n ${QUORVEL_SCREENSHOT:-} ]] && screenshot_copy=$(realpath -m "$QUORVEL_SCREENSHOT")

work=$(mktemp -d)
pid=""
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp "$program" "$work/Quorvel"
cp "$source_dir/data/Quorvel.xml" "$work/Quorvel.xml"
# Started from elsewhere: the program finds its template by its own folder, not the current one.
cd /
QT_QPA_PLATFORM=xcb "$work/Quorvel" >"$work/output.txt" 2>&1 &
pid=$!

id=$(wait_for_window Quorvel 20 "$pid")
size=$(window_size "$id")
[[ $size == 947x556 ]] || fail "client size $size, expected 947x556"

shot_dir="$(realpath -m "$build_dir")/e2e"
mkdir -p "$shot_dir"
if capture_window "$id" "$shot_dir/window.png"; then
    echo "screenshot: $shot_dir/window.png"
    if [[ -n $screenshot_copy ]]; then
        cp "$shot_dir/window.png" "$screenshot_copy"
    fi
else
    echo "no image tool (ImageMagick's import): screenshot skipped"
fi

# The export button "导 出", right after "保 存", opens its menu (a window of its own) with the
# commands "导出PDF…" and "打印…"; Escape closes it again.
menu_id() {
    xwininfo -root -tree | awk -v main="$id" '$2 == "\"Quorvel\":" && $3 ~ /^\("/ && $1 != main { print $1; exit }'
}
xdotool mousemove --window "$id" 202 20 click 1
for _ in $(seq 50); do
    [[ -n $(menu_id) ]] && break
    sleep 0.2
done
[[ -n $(menu_id) ]] || fail "the export button opened no menu"
xdotool key Escape
for _ in $(seq 50); do
    [[ -z $(menu_id) ]] && break
    sleep 0.2
done
[[ -z $(menu_id) ]] || fail "the export menu did not close on Escape"

# The exit button "退  出", the fifth picture button of the toolbar (55 wide, after two 8-pixel
# separators; the third separator is hidden).
xdotool mousemove --window "$id" 265 20 click 1
wait_for_exit "$pid" 10 || fail "the window did not close on its exit button"
status=$exit_status
pid=""
[[ $status == 0 ]] || { cat "$work/output.txt" >&2; fail "the program ended with status $status"; }
[[ -z $(window_id Quorvel) ]] || fail "a window \"Quorvel\" is still shown after the exit"
echo "PASS: window shown at 947x556, its export menu opened, and closed by its exit button"
