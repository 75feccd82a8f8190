#!/usr/bin/env bash
# The Windows installer under Wine, silently (/S): into Program Files with the template under
# share\quorvel (the installed layout), a Start-menu entry and an uninstaller; the installed program
# prints its version; the silent uninstall removes what it installed and leaves the user's list in
# %APPDATA% and a file of the user's in the program's folder. Exit 77 (skipped) when the installer
# has not been built (scripts/windows-build.sh makes it).
#   bash installer.sh <setup.exe> <source-dir>
set -euo pipefail

(($# == 2)) || { echo "usage: installer.sh <setup.exe> <source-dir>" >&2; exit 2; }
setup=$1
source_dir=$2
wine_run=${QUORVEL_WINE_RUN:-$source_dir/scripts/windows/wine-run.sh}
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f $setup ]] || { echo "SKIP: no installer at $setup (bash scripts/windows-build.sh makes it)"; exit 77; }

# A Wine prefix of the test's own: the installation is the whole of what it checks.
export QUORVEL_WINEPREFIX
QUORVEL_WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-installer.XXXXXX")
cleanup() {
  WINEPREFIX=$QUORVEL_WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$QUORVEL_WINEPREFIX"
}
trap cleanup EXIT
unset WINEPATH QUORVEL_WIN_DLLS

"$wine_run" "$setup" /S || fail "the silent install ended with status $?"
WINEPREFIX=$QUORVEL_WINEPREFIX wineserver -w
drive=$QUORVEL_WINEPREFIX/drive_c
program=$drive/Program\ Files/Quorvel
[[ -f $program/Quorvel.exe ]] || fail "no Quorvel.exe in Program Files"
[[ -f $program/share/quorvel/Quorvel.xml && ! -e $program/Quorvel.xml ]] || fail "not the installed layout"
[[ -f $program/uninstall.exe ]] || fail "no uninstaller"
menu=$(find "$drive" -path '*Start Menu/Programs/Quorvel/Quorvel.lnk' | head -1)
[[ -n $menu ]] || fail "no Start-menu entry"

version=$("$wine_run" "$program/Quorvel.exe" --version 2>&1 | tr -d '\r')
grep -qx 'Quorvel [0-9][0-9.]*' <<<"$version" || fail "the installed program printed: $version"

# The user's files: the list in their data folder, and one they left in the program's folder.
appdata=$(find "$drive/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | head -1)
[[ -n $appdata ]] || fail "no %APPDATA% in the Wine prefix"
mkdir -p "$appdata/Quorvel"
printf 'C:\\declarations\\a.xml\r\n' >"$appdata/Quorvel/SavePath.txt"
printf 'mine' >"$program/my notes.txt"

# _?= keeps the uninstaller in place, so that it has ended when wine returns.
"$wine_run" "$program/uninstall.exe" /S '_?=C:\Program Files\Quorvel' || fail "the silent uninstall ended with status $?"
WINEPREFIX=$QUORVEL_WINEPREFIX wineserver -w
rm -f "$program/uninstall.exe"
[[ ! -e $program/Quorvel.exe && ! -e $program/lib/quorvel ]] || fail "the uninstall left the program: $(ls "$program")"
[[ $(ls "$program") == "my notes.txt" ]] || fail "the program's folder holds: $(ls "$program")"
[[ -f $appdata/Quorvel/SavePath.txt ]] || fail "the uninstall removed the user's list"
[[ -z $(find "$drive" -path '*Start Menu/Programs/Quorvel*' -print -quit) ]] || fail "the Start-menu entry is still there"
echo "PASS: silent install into Program Files (installed layout, Start menu), --version, silent uninstall leaving the user's files"
