#!/usr/bin/env bash
# The installed layout in a real X window, run by an ordinary user: `cmake --install` into a
# scratch prefix, then the user loads a declaration from the list in their own data folder, types
# (a draft appears in their data folder), is killed and restores the draft at the next start, saves
# it through the save dialog, which starts in their documents folder, and after a restart finds
# the new declaration in the chooser and loads it. Nothing is written beside the program.
# Run as root, the user is nobody (with a home of the test's own); run by anyone else, that user.
#   bash installed.sh <path-to-Quorvel> <build-dir>
# With QUORVEL_INSTALLED_PREFIX set (/usr, after installing the Debian package) the program
# installed there is run instead.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/x11.bash
source "$here/lib/x11.bash"

skip() {
    echo "SKIP: $* - the installed layout not run"
    exit 0
}

if [[ ${1:-} != --inside ]]; then
    (($# == 2)) || fail "usage: installed.sh <path-to-Quorvel> <build-dir>"
    need_tools xvfb-run xauth xwininfo xdotool
    build_dir=$(realpath "$2")
    source_dir=${QUORVEL_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chmod 755 "$work"
    if [[ -n ${QUORVEL_INSTALLED_PREFIX:-} ]]; then
        ln -s "$QUORVEL_INSTALLED_PREFIX" "$work/prefix"
    else
        cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
    fi
    mkdir -p "$work/home" "$work/runtime"
    cp "$source_dir/tests/e2e/data/declaration.xml" "$work/declaration.xml"
    as_user=()
    if (($(id -u) == 0)); then
        command -v runuser >/dev/null || skip "runuser is not installed"
        id nobody >/dev/null 2>&1 || skip "there is no user nobody"
        chown -R nobody "$work/home" "$work/runtime"
        as_user=(runuser -u nobody --)
    fi
    chmod 700 "$work/runtime"
    # The user runs a copy of this script: the checkout may lie in a folder that only its owner
    # can enter (root's home folder, a folder made by mktemp -d).
    mkdir -p "$work/test/lib"
    cp "${BASH_SOURCE[0]}" "$work/test/installed.sh"
    cp "$here/lib/x11.bash" "$work/test/lib/"
    # So is a sanitizer build's suppressions file, which the sanitizer of the user's program reads.
    if [[ ${LSAN_OPTIONS:-} =~ suppressions=([^:]+) && -r ${BASH_REMATCH[1]} ]]; then
        cp "${BASH_REMATCH[1]}" "$work/test/lsan.supp"
        export LSAN_OPTIONS=${LSAN_OPTIONS/suppressions=${BASH_REMATCH[1]}/suppressions=$work/test/lsan.supp}
    fi
    chmod -R a+rX "$work/test" "$work/declaration.xml"
    # The user's own folders only: none of the caller's desktop session.
    "${as_user[@]}" env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_DOCUMENTS_DIR -u DISPLAY -u XAUTHORITY \
        -u DBUS_SESSION_BUS_ADDRESS -u QT_QPA_PLATFORM HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
        xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/test/installed.sh" --inside "$work"
    exit
fi
shift
work=$1
program=$work/prefix/bin/Quorvel
data=$HOME/.local/share/Quorvel
documents=$HOME/Documents
mkdir -p "$documents" "$data" "$HOME/earlier"
cp "$work/declaration.xml" "$HOME/earlier/declaration.xml"
printf '%s\r\n' "$HOME/earlier/declaration.xml" >"$data/SavePath.txt"

pid=""
cleanup() {
    [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null || true
}
trap cleanup EXIT

start() {
    cd /
    QT_QPA_PLATFORM=xcb "$program" >>"$HOME/output.txt" 2>&1 &
    pid=$!
    id=$(wait_for_window Quorvel 20 "$pid")
    id=$(wait_for_any 20 Quorvel)
}

# The save button "保 存". The save dialog opens only when the window holds a whole declaration
# (the checks before it pass), and it opens in the documents folder: the bare file name $1 puts
# the declaration's folder there. The save ends with its message box.
save() {
    local dialog
    dialog=$(open_by_click 153 另存为 "Save As" "Save File")
    xdotool windowfocus --sync "$dialog" key ctrl+a
    xdotool type --delay 20 "$1"
    xdotool key Return
    acknowledge
}

# The exit button "退  出", after "保 存" and "导 出".
quit() {
    xdotool mousemove --window "$id" 265 20 click 1
    wait_for_exit "$pid" 10 || fail "the window did not close on its exit button"
    local status=$exit_status
    pid=""
    [[ $status == 0 ]] || { cat "$HOME/output.txt" >&2; fail "the program ended with status $status"; }
}

# Prints the list's lines, without their line ends.
list() {
    tr -d '\r' <"$data/SavePath.txt"
}

start
# The window carries the program's icon in its small sizes (the desktop takes the larger ones from
# the icon theme).
if command -v xprop >/dev/null; then
    icons=$(xprop -id "$id" _NET_WM_ICON | grep -c '^.*Icon ([0-9]* x [0-9]*)' || true)
    ((icons >= 4)) || fail "the window carries $icons icon sizes"
fi
load Home

# Typing keeps a draft in the user's data folder; after a kill the next start offers it, and yes
# brings the typed text back into the window, so the save below writes it.
xdotool windowactivate --sync "$id" 2>/dev/null || true
xdotool mousemove --window "$id" 200 124 click 1
sleep 0.2
xdotool key End
xdotool type --delay 30 " 12345"
drafts_with() {
    grep -l -- "$1" "$data"/drafts/*.xml 2>/dev/null || true
}
tries=50
until [[ -n $(drafts_with 12345) ]]; do
    ((tries-- > 0)) || { cat "$HOME/output.txt" >&2; find "$data" >&2; fail "no draft with the typed text in $data/drafts within 10 s"; }
    sleep 0.2
done
sleep 2.5 # the last keys have reached the draft
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
start
question=$(wait_for_any 20 提问)
xdotool windowfocus --sync "$question" key Return # "是" is the default button
wait_gone 提问
save mine.xml
quit
[[ -z $(drafts_with 12345) ]] || fail "the draft is still there after the save"

saved=$(find "$documents" -name '*.xml')
[[ -n $saved && $(wc -l <<<"$saved") == 1 ]] || fail "not one declaration saved under $documents: '$saved'"
grep -q '<value>关键工艺</value>' "$saved" || fail "the saved declaration lost the loaded values"
grep -q '12345</value>' "$saved" || fail "the restored draft did not bring the typed text back"
[[ $(list) == "$HOME/earlier/declaration.xml"$'\n'"$saved" ]] || fail "the list in $data is: $(list)"
[[ ! -e $work/prefix/bin/SavePath.txt ]] || fail "a list was written beside the program"

# After a restart the chooser lists the new declaration last, and only it can be loaded now.
rm "$HOME/earlier/declaration.xml"
start
load Home End
save again.xml
quit
again=$(find "$documents" -name '*.xml' -not -path "$saved")
[[ -n $again ]] || fail "the declaration loaded after the restart was not saved again"
[[ $(list) == "$HOME/earlier/declaration.xml"$'\n'"$saved"$'\n'"$again" ]] || fail "the list in $data is: $(list)"
[[ ! -e $work/prefix/bin/SavePath.txt ]] || fail "a list was written beside the program"
echo "PASS: installed program run by $(id -un): a draft in $data restored after a kill, list in $data, saved under $documents, loaded after a restart"
