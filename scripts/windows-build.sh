#!/usr/bin/env bash
# The Windows program, built on Debian 12: installs the MinGW-w64 toolchain, Wine and NSIS,
# builds the libraries for Windows from Debian's source packages into a prefix outside the
# checkout (scripts/windows/deps.sh; reused when built from the same versions and flags), builds
# the program and its tests, and packs
#
#   <build>/Quorvel-<version>-win64.zip         the portable folder: unpack anywhere and run
#   <build>/Quorvel-<version>-win64-setup.exe   the installer (Program Files, Start menu)
#
#   bash scripts/windows-build.sh [--build-dir DIR] [--no-tests] [--test] [--no-package]
#
#   --build-dir DIR  the build folder (default: build-win64 in the checkout)
#   --no-tests       build the program only, not its tests
#   --test           run the tests under Wine afterwards (ctest, see scripts/windows/wine-run.sh)
#   --no-package     leave out the zip and the installer
# QUORVEL_WIN_JOBS sets the parallel jobs (default: the cores, at most 8).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build-win64"
tests=ON
run_tests=0
package=1
while (($#)); do
  case "$1" in
    --build-dir) build="$(realpath -m "$2")"; shift ;;
    --no-tests) tests=OFF ;;
    --test) run_tests=1 ;;
    --no-package) package=0 ;;
    *) echo "unknown option $1 (see the head of $0)" >&2; exit 2 ;;
  esac
  shift
done
cores="$(nproc)"
export QUORVEL_WIN_JOBS="${QUORVEL_WIN_JOBS:-$(( cores < 8 ? cores : 8 ))}"

log() { printf '[windows-build] %s\n' "$*" >&2; }

# --- the machine's packages, only those missing ------------------------------------------
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  binutils-mingw-w64-x86-64 cmake ninja-build pkg-config perl xz-utils bzip2
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n # Qt's host tools for the cross-build
  wine wine64 libwine fonts-wine fonts-noto-cjk locales
  nsis zip unzip
  xvfb xauth x11-utils xdotool poppler-utils python3-openpyxl imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- the libraries -----------------------------------------------------------------------
prefix="$(bash "$repo/scripts/windows/deps.sh" | tail -1)"
log "libraries: $prefix"

# --- the program and its tests -----------------------------------------------------------
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DQUORVEL_WIN_PREFIX="$prefix" \
  -DQUORVEL_TESTS="$tests" >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log" >&2; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" -j "$QUORVEL_WIN_JOBS"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="Quorvel-$version-win64"

if ((package)); then
  # The portable folder, zipped with the folder itself at the top.
  staging="$build/package"
  rm -rf "$staging"
  mkdir -p "$staging"
  bash "$repo/scripts/windows/deploy.sh" "$build" "$prefix" "$staging/$name" >/dev/null
  rm -f "$build/$name.zip"
  (cd "$staging" && zip -q -r -X "$build/$name.zip" "$name")
  log "portable: $build/$name.zip"

  # The installer, from the installed layout. The uninstaller's list is the installed files.
  inst="$staging/installed"
  bash "$repo/scripts/windows/deploy.sh" --installed "$build" "$prefix" "$inst" >/dev/null
  files="$staging/files.nsh"
  unfiles="$staging/unfiles.nsh"
  : >"$files"
  : >"$unfiles"
  win() { printf '%s' "${1//\//\\}"; }
  while read -r dir; do
    rel="${dir#"$inst"}"; rel="${rel#/}"
    printf 'SetOutPath "$INSTDIR%s"\n' "${rel:+\\$(win "$rel")}" >>"$files"
    find "$dir" -maxdepth 1 -type f | sort | while read -r f; do
      printf 'File "%s"\n' "$f" >>"$files"
      printf 'Delete "$INSTDIR\\%s"\n' "$(win "${f#"$inst"/}")" >>"$unfiles"
    done
  done < <(find "$inst" -type d | sort)
  # Folders deepest first, each only if empty.
  find "$inst" -mindepth 1 -type d | sort -r | while read -r dir; do
    printf 'RMDir "$INSTDIR\\%s"\n' "$(win "${dir#"$inst"/}")" >>"$unfiles"
  done
  makensis -V2 -DVERSION="$version" -DFILES="$files" -DUNFILES="$unfiles" \
    -DOUTFILE="$build/$name-setup.exe" "$repo/packaging/windows/quorvel.nsi" >&2
  log "installer: $build/$name-setup.exe"
fi

if ((run_tests)); then
  [[ $tests == ON ]] || { log "--test needs the tests: drop --no-tests"; exit 2; }
  bash "$repo/scripts/windows/run-tests.sh" "$build"
fi
