#!/usr/bin/env bash
# Lays out the Windows program's folder from a build: what Windows users unpack from the zip
# (portable) or what the installer puts into Program Files (installed).
#
#   deploy.sh [--installed] BUILD_DIR PREFIX OUT_DIR
#
#   Quorvel.exe            the program
#   Quorvel.xml            the template (portable: the list SavePath.txt is written beside it)
#   share/quorvel/         the template instead (installed: the list and drafts go to %APPDATA%)
#   lib/quorvel/           the program's loadable modules (printing, XLSX, PDF data)
#   *.dll                  Qt, libxml2, qpdf, libjpeg, libqrencode, libxlsxwriter, zlib and the
#                          MinGW runtime: every DLL that the program, its modules and Qt's plugins
#                          import and that Windows itself does not have
#   platforms/ styles/ imageformats/   Qt's plugins
#   translations/          Qt's own texts in Chinese
#   qt.conf                tells Qt that the plugins and translations are in this folder
set -euo pipefail

installed=0
if [[ "${1:-}" == --installed ]]; then
  installed=1
  shift
fi
(($# == 3)) || { echo "usage: $0 [--installed] BUILD_DIR PREFIX OUT_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
prefix="$(cd "$2" && pwd)"
out="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
objdump=x86_64-w64-mingw32-objdump

fail() { echo "deploy: $*" >&2; exit 1; }

[[ -f "$build/bin/Quorvel.exe" ]] || fail "no $build/bin/Quorvel.exe: build the program first"
rm -rf "$out"
mkdir -p "$out/lib/quorvel" "$out/platforms" "$out/styles" "$out/imageformats" "$out/translations"

cp "$build/bin/Quorvel.exe" "$out/"
modules=("$build"/bin/lib/quorvel/*.dll)
[[ -f "${modules[0]}" ]] || fail "no modules in $build/bin/lib/quorvel"
cp "${modules[@]}" "$out/lib/quorvel/"
if ((installed)); then
  mkdir -p "$out/share/quorvel"
  cp "$source_dir/data/Quorvel.xml" "$out/share/quorvel/"
else
  cp "$source_dir/data/Quorvel.xml" "$out/"
fi
[[ -f "$source_dir/LICENSE" ]] && cp "$source_dir/LICENSE" "$out/LICENSE.txt"

# The plugins the program needs: the Windows platform, the native look, and the image formats a
# user's attachment or the program's icons may come in.
cp "$prefix/plugins/platforms/qwindows.dll" "$out/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"
for format in qico qjpeg qgif; do
  cp "$prefix/plugins/imageformats/$format.dll" "$out/imageformats/"
done
cp "$prefix"/translations/*.qm "$out/translations/"
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$out/qt.conf"

# The DLLs imported, followed through the DLLs they import in turn. A DLL found in none of the
# folders searched is Windows' own (KERNEL32.dll, USER32.dll ...).
search=("$prefix/bin" "$prefix/lib")
declare -A seen=()
queue=("$out/Quorvel.exe" "$out"/lib/quorvel/*.dll "$out"/platforms/*.dll "$out"/styles/*.dll
       "$out"/imageformats/*.dll)
while ((${#queue[@]})); do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while read -r dll; do
    key="${dll,,}"
    [[ -n "${seen[$key]:-}" ]] && continue
    seen[$key]=1
    for dir in "${search[@]}"; do
      found="$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit)"
      if [[ -n "$found" ]]; then
        cp "$found" "$out/"
        queue+=("$out/$(basename "$found")")
        break
      fi
    done
  done < <("$objdump" -p "$file" | awk '/DLL Name:/ { print $3 }')
done

# No debugging sections in what users get: a RelWithDebInfo build is several times the size.
find "$out" \( -name '*.dll' -o -name '*.exe' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# Every DLL of the folder is there for a reason: none of the build machine's leaks in.
for f in "$out"/*.dll "$out"/lib/quorvel/*.dll "$out/Quorvel.exe"; do
  "$objdump" -f "$f" | grep -q 'file format pei-x86-64' || fail "$f is not a 64-bit Windows file"
done
echo "$out"
