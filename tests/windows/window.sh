#!/usr/bin/env bash
# The portable Windows folder's window under Wine and Xvfb, driven through the X server as a user
# would (xdotool): it loads a declaration with an attachment from its list, saves it again through
# the save dialog into a folder of its own with a copy of the attachment, finds the new file in its
# list, loads it back and ends on its exit button.
#   bash window.sh <portable-folder> <source-dir>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../e2e/lib/x11.bash
source "$here/../e2e/lib/x11.bash"

if [[ ${1:-} != --inside ]]; then
  (($# == 2)) || fail "usage: window.sh <portable-folder> <source-dir>"
  need_tools xvfb-run xauth xwininfo xdotool
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" --inside "$@"
fi
shift
portable=$1
source_dir=$2
wine_run=${QUORVEL_WINE_RUN:-$source_dir/scripts/windows/wine-run.sh}

work=$(mktemp -d)
# A Wine prefix of the test's own: no draft of an earlier run in its %APPDATA% asks to be restored.
export QUORVEL_WINEPREFIX=$work/wine
pid=""
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null || true
  WINEPREFIX=$QUORVEL_WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$portable" "$work/Quorvel"
folder=$work/Quorvel
# An earlier declaration with one attachment beside it, in the list the program keeps beside
# itself (Windows paths, CR LF ends).
mkdir -p "$work/早先"
awk 'prev ~ /<record name="attach">/ && /<description>/ { print; getline; sub(/<value\/>/, "<value>方案.doc</value>") } { print; prev = $0 }' \
  "$source_dir/tests/e2e/data/declaration.xml" >"$work/早先/申报.xml"
grep -q '<value>方案.doc</value>' "$work/早先/申报.xml" || fail "the fixture has no attachment"
printf 'attachment of the earlier declaration\n' >"$work/早先/方案.doc"
printf 'Z:%s\r\n' "$(printf '%s' "$work/早先/申报.xml" | tr / '\\')" >"$folder/SavePath.txt"

unset WINEPATH QUORVEL_WIN_DLLS
# Under Wine a dialog takes longer to come and to go.
click_wait=6
gone_wait=20
ack_wait=30
start() {
  cd "$work"
  "$wine_run" "$folder/Quorvel.exe" >>"$work/output.txt" 2>&1 &
  pid=$!
  id=$(wait_for_window Quorvel 60 "$pid")
  id=$(wait_for_any 30 Quorvel)
}

# The save button "保 存": Windows' own save dialog, in the program's folder (portable).
save() {
  local dialog
  dialog=$(open_by_click 153 另存为 "Save As")
  sleep 1
  xdotool windowfocus --sync "$dialog" key ctrl+a
  xdotool type --delay 30 "$1"
  xdotool key Return
  acknowledge
}

list() { tr -d '\r' <"$folder/SavePath.txt"; }

start
load Home
save mine.xml
saved=$(find "$folder" -mindepth 2 -name '*.xml' | head -1)
[[ -n $saved ]] || { find "$work" >&2; fail "no declaration saved into a folder of its own under $folder"; }
[[ -f $(dirname "$saved")/方案.doc ]] || { ls -la "$(dirname "$saved")" >&2; fail "the attachment was not copied beside $saved"; }
cmp -s "$(dirname "$saved")/方案.doc" "$work/早先/方案.doc" || fail "the copied attachment differs"
(($(list | wc -l) == 2)) || fail "the list holds: $(list)"
list | tail -1 | grep -qi "$(basename "$saved")" || fail "the list does not name $saved: $(list)"
load Home End
xdotool mousemove --window "$id" 265 20 click 1
wait_for_exit "$pid" 20 || fail "the window did not close on its exit button"
pid=""
echo "PASS: loaded, saved with its attachment into $(basename "$(dirname "$saved")"), listed, loaded back, closed"
