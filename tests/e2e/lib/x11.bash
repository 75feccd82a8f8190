# Helpers for the tests that drive the built program in a real X server (sourced, not run).

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/setup.sh installs it)"
    done
}

# Prints the id of the top-level window named $1 that carries a window class (the program's own
# window, not the toolkit's helper windows of the same name); nothing when there is none yet.
window_id() {
    xwininfo -root -tree | awk -v name="\"$1\":" '$2 == name && $3 ~ /^\("/ { print $1; exit }'
}

# Waits up to $2 seconds for the window named $1 while process $3 lives; prints its id.
wait_for_window() {
    local name=$1 seconds=$2 pid=$3 id="" tries=$(($2 * 5))
    while ((tries-- > 0)); do
        id=$(window_id "$name")
        [[ -n $id ]] && { echo "$id"; return 0; }
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window \"$name\" appeared"
        sleep 0.2
    done
    fail "no window \"$name\" within $seconds s"
}

# Client size of window $1 as WIDTHxHEIGHT.
window_size() {
    xwininfo -id "$1" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'
}

# Writes a PNG of window $1 to $2 once two captures in a row show the same pixels (the window has
# finished painting); returns 1 when no image tool is installed.
capture_window() {
    local id=$1 out=$2 previous="" current="" tries=25
    command -v import >/dev/null 2>&1 || return 1
    while ((tries-- > 0)); do
        current=$(import -silent -window "$id" rgb:- 2>/dev/null | md5sum)
        [[ -n $previous && $current == "$previous" ]] && break
        previous=$current
        sleep 0.2
    done
    import -silent -window "$id" "png:$out"
}

# Waits up to $2 seconds for process $1 to end and sets exit_status to its status. Must run in the
# shell that started the process (not inside "$(...)"): only the parent can collect its status.
wait_for_exit() {
    local pid=$1 tries=$(($2 * 5))
    while ((tries-- > 0)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            exit_status=0
            wait "$pid" || exit_status=$?
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# Waits up to $1 seconds for a shown top-level window with one of the names that follow (one that
# can take the focus: a window is listed before it is mapped); prints its id. The program under
# test is process $pid: its end stops the wait. With quiet set, a window that does not come
# returns 1 instead of failing.
wait_for_any() {
    local tries=$(($1 * 5)) name found
    shift
    while ((tries-- > 0)); do
        for name in "$@"; do
            found=$(window_id "$name")
            if [[ -n $found ]] && xwininfo -id "$found" | grep -q 'Map State: IsViewable'; then
                echo "$found"
                return 0
            fi
        done
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for a window \"$1\""
        sleep 0.2
    done
    [[ -n ${quiet:-} ]] && return 1
    fail "no window \"$*\" within the time"
}

# Clicks the toolbar button of window $id at x = $1 until a window named $2 (or $3, ...) shows,
# and prints its id; each click waits click_wait seconds (4 unless set). A click that comes while
# a slow start-up is still settling can be lost; one that comes while the dialog is already
# opening goes to a window that a modal dialog blocks, so a second click is harmless.
open_by_click() {
    local x=$1 tries=5 found
    shift
    while ((tries-- > 0)); do
        xdotool mousemove --window "$id" "$x" 20 click 1
        found=$(quiet=1 wait_for_any "${click_wait:-4}" "$@") && { echo "$found"; return 0; }
    done
    fail "no window \"$*\" after clicking the toolbar at $x"
}

# Waits up to gone_wait seconds (10 unless set) for the window named $1 to close.
wait_gone() {
    local tries=$((${gone_wait:-10} * 5))
    while ((tries-- > 0)); do
        [[ -z $(window_id "$1") ]] && return 0
        sleep 0.2
    done
    fail "the window \"$1\" did not close"
}

# Waits up to ack_wait seconds (20 unless set) for the message box "提示" and closes it with Enter.
acknowledge() {
    local box
    box=$(wait_for_any "${ack_wait:-20}" 提示)
    xdotool windowfocus --sync "$box" key Return
    wait_gone 提示
}

# The chooser of the load button " 加 载  ": the list gets the focus (Tab, Tab), the keys given
# choose a line (the first key pressed in the list selects its first line: Home, or Home End for
# the last), Tab moves to OK and Enter presses it. The load ends with a message box "提示", which
# Enter closes.
load() {
    local chooser
    chooser=$(open_by_click 91 文件加载)
    xdotool windowfocus --sync "$chooser" key Tab Tab "$@" Tab Return
    wait_gone 文件加载
    acknowledge
}
