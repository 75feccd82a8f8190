#!/usr/bin/env bash
# Runs a Windows program built here under Wine, as a Chinese Windows desktop would run it:
#
#   wine-run.sh [--dlls DIR[:DIR...]] PROGRAM.exe [ARGUMENT...]
#
# - a Wine prefix of its own (QUORVEL_WINEPREFIX, default under QUORVEL_WIN_ROOT), made once
#   with `wineboot -i`; the user's own ~/.wine is never touched;
# - the Chinese locale (zh_CN.UTF-8, compiled into a private LOCPATH when the machine lacks it),
#   so that Windows' ANSI code page is 936 as on the applicants' desktops;
# - Qt's windows platform (not offscreen: fonts come from the system there), on the X display
#   given, or on an Xvfb of its own when there is none;
# - the DLLs from the folders given with --dlls (Qt, libxml2, the MinGW runtime ...), found
#   through WINEPATH, and Qt's plugins beside them;
# - for a Qt Test program (QUORVEL_QTEST=1 in the environment, as the build's tests set it), the
#   test's report written to a file with `-o FILE,txt` and printed afterwards: what a Windows
#   program writes to its standard output does not always reach the terminal under Wine.
# The exit code is the program's.
set -euo pipefail

root="${QUORVEL_WIN_ROOT:-/var/tmp/quorvel-win}"
dlls="${QUORVEL_WIN_DLLS:-}"
if [[ "${1:-}" == --dlls ]]; then
  dlls="$2"
  shift 2
fi
[[ $# -ge 1 ]] || { echo "usage: $0 [--dlls DIR[:DIR...]] PROGRAM.exe [ARGUMENT...]" >&2; exit 2; }

# A Qt Test program gets an X server of its own even where there is a display: the tests run in
# parallel, and a window test types into the window that has the focus.
if [[ -z "${DISPLAY:-}" || ( "${QUORVEL_QTEST:-}" == 1 && -z "${QUORVEL_WINE_OWN_DISPLAY:-}" ) ]]; then
  export QUORVEL_WINE_OWN_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" ${dlls:+--dlls "$dlls"} "$@"
fi

mkdir -p "$root"
export WINEPREFIX="${QUORVEL_WINEPREFIX:-$root/wine-$(id -u)}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs, no menu entries for the desktop.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=;winemenubuilder.exe=d}"

# The prefix is made once; parallel tests wait for the first.
(
  flock 9
  if [[ ! -f "$WINEPREFIX/.quorvel-ready" ]]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.quorvel-ready"
  fi
) 9>"$root/wine-$(id -u).lock"

# A Qt Test program also runs in a Wine prefix of its own, a clone of the one above: Wine keeps
# one foreground window and one clipboard for all the programs of a prefix, which parallel window
# tests would take from each other. The clone links the prefix's files (Wine replaces its registry
# files by renaming new ones over them, and those are copied anyway), so it costs milliseconds.
private=""
if [[ "${QUORVEL_QTEST:-}" == 1 ]]; then
  private="$(mktemp -d "$root/wine-run.XXXXXX")"
  cp -al "$WINEPREFIX/." "$private/"
  for reg in "$WINEPREFIX"/*.reg; do cp --remove-destination "$reg" "$private/"; done
  export WINEPREFIX="$private"
fi

# The Chinese locale; Wine takes its code page from it.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  export LOCPATH="$root/locale"
  if [[ ! -d "$LOCPATH/zh_CN.UTF-8" ]]; then
    (
      flock 9
      [[ -d "$LOCPATH/zh_CN.UTF-8" ]] || { mkdir -p "$LOCPATH" && localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8"; }
    ) 9>"$root/locale.lock"
  fi
fi
# (bash itself cannot take a locale from a LOCPATH set in the same shell: it need not.)
{ export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 LANGUAGE=zh_CN; } 2>/dev/null
export QT_QPA_PLATFORM="${QUORVEL_WIN_QPA:-windows}"
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE

# Unix folders as Windows sees them: Wine's drive Z: is the root.
dos() { local p="$1"; p="${p//\//\\}"; printf 'Z:%s' "$p"; }
winepath=""
IFS=: read -r -a dll_dirs <<<"$dlls"
for d in "${dll_dirs[@]}"; do
  [[ -n "$d" ]] || continue
  winepath+="${winepath:+;}$(dos "$d")"
  if [[ -d "$d/../plugins/platforms" ]]; then
    export QT_PLUGIN_PATH
    QT_PLUGIN_PATH="$(dos "$(cd "$d/../plugins" && pwd)")"
  fi
done
export WINEPATH="$winepath${WINEPATH:+;$WINEPATH}"

program="$1"
shift
if [[ "${QUORVEL_QTEST:-}" == 1 ]]; then
  report="$(mktemp "${TMPDIR:-/tmp}/quorvel-qtest.XXXXXX")"
  trap 'rm -f "$report"; wineserver -k 2>/dev/null || true; rm -rf "$private"' EXIT
  set +e
  wine "$program" "$@" -o "$(dos "$report"),txt"
  status=$?
  set -e
  # The report is in the ANSI code page (936) where it is not UTF-8 already. Wine lacks one call
  # Qt makes for every window of a high-DPI desktop (EnableNonClientDpiScaling): its complaint,
  # one for each window, is left out.
  if iconv -f UTF-8 -t UTF-8 "$report" >/dev/null 2>&1; then
    cat "$report"
  else
    iconv -f GB18030 -t UTF-8 -c "$report"
  fi | grep -v 'EnableNonClientDpiScaling() failed' || true
  exit "$status"
fi
exec wine "$program" "$@"
