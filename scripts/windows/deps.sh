#!/usr/bin/env bash
# Builds the libraries the Windows program links (Qt, libxml2, libxlsxwriter,
# qpdf with libjpeg, libqrencode) from Debian's source packages into a prefix
# outside the checkout, and prints the prefix's path on its last line.
#
# A prefix is named after a hash of what went into it: the source packages'
# versions, this script (which holds every flag) and the compiler's version.
# When a finished prefix of that name exists, it is reused as it is.
#
#   QUORVEL_WIN_ROOT   where prefixes, sources and build folders go
#                      (default /var/tmp/quorvel-win)
#   QUORVEL_WIN_JOBS   parallel jobs (default: the cores, at most 8)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
root="${QUORVEL_WIN_ROOT:-/var/tmp/quorvel-win}"
cores="$(nproc)"
jobs="${QUORVEL_WIN_JOBS:-$(( cores < 8 ? cores : 8 ))}"
mingw=x86_64-w64-mingw32
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"

log() { printf '[windows-deps] %s\n' "$*" >&2; }

# The source packages, by Debian name. qt6-base is Qt 6.4.2's qtbase.
packages=(qt6-base libxml2 libxlsxwriter qpdf libjpeg-turbo qrencode)

# --- Debian's sources, through an apt configuration of our own --------------
# A deb-src copy of the machine's own sources; the machine's apt lists and
# caches are left as they are.
apt_dir="$root/apt"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" \
         "$apt_dir/cache/archives/partial" "$apt_dir/src"
src_list="$apt_dir/sources.list.d/debian-src.sources"
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$src_list.new"
else
  # Older machines keep one-line sources.list entries.
  grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >"$apt_dir/sources.list.d/debian-src.list"
  : >"$src_list.new"
fi
mv "$src_list.new" "$src_list"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o Debug::NoLocking=1)

# The lists are fetched once a day at most; versions come from them.
if [[ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mtime -1 2>/dev/null | head -1)" ]]; then
  log "updating the source lists"
  apt-get "${apt_opts[@]}" update -q >&2
fi

declare -A version
for p in "${packages[@]}"; do
  v="$(apt-cache "${apt_opts[@]}" showsrc "$p" 2>/dev/null | awk '/^Version:/{print $2}' | sort -V | tail -1)"
  [[ -n "$v" ]] || { log "no source package $p"; exit 1; }
  version[$p]="$v"
done

stamp_text="$(
  for p in "${packages[@]}"; do echo "$p ${version[$p]}"; done
  sha256sum "$0" "$toolchain" | awk '{print $1}'
  "$mingw-g++-posix" --version | head -1
  dpkg-query -W -f='${Package} ${Version}\n' qt6-translations-l10n
)"
hash="$(printf '%s\n' "$stamp_text" | sha256sum | cut -c1-12)"
prefix="$root/prefix-$hash"

if [[ -f "$prefix/.complete" ]]; then
  log "reusing $prefix"
  echo "$prefix"
  exit 0
fi

# Only the upstream tarballs are used; Debian's own changes concern its
# packaging on Linux. The orig tarball is fetched by its name from the .dsc so
# a missing Debian tarball on the mirror does not stop the build.
src_dir="$apt_dir/src"
orig_of() { # package -> path of the upstream tarball
  local p="$1" v="${version[$1]}" base
  base="${v#*:}"; base="${base%-*}"
  ls "$src_dir/${p}_${base}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1
}
missing=()
for p in "${packages[@]}"; do [[ -n "$(orig_of "$p")" ]] || missing+=("$p"); done
if ((${#missing[@]})); then
  log "fetching sources: ${missing[*]}"
  (cd "$src_dir" && apt-get "${apt_opts[@]}" source --download-only "${missing[@]}" >&2) || true
  for p in "${missing[@]}"; do
    [[ -n "$(orig_of "$p")" ]] || { log "could not fetch the source of $p"; exit 1; }
  done
fi

work="$root/build-$hash"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/toolchain"
cp "$toolchain" "$prefix/toolchain/"
export QUORVEL_WIN_PREFIX="$prefix"

unpack() { # package -> source folder
  local t; t="$(orig_of "$1")"
  local top; top="$(tar tf "$t" | head -1 | cut -d/ -f1)"
  tar xf "$t" -C "$work"
  echo "$work/$top"
}

cmake_build() { # name source-dir cmake-args...
  local name="$1" src="$2"; shift 2
  local t0=$SECONDS
  log "building $name"
  cmake -S "$src" -B "$work/$name-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$work/$name.log" 2>&1 \
    && cmake --build "$work/$name-build" -j "$jobs" >>"$work/$name.log" 2>&1 \
    && cmake --install "$work/$name-build" >>"$work/$name.log" 2>&1 \
    || { tail -40 "$work/$name.log" >&2; log "$name failed: $work/$name.log"; exit 1; }
  log "$name done in $((SECONDS - t0)) s"
}

# The MinGW runtime beside the libraries, so one folder holds all a program
# built here needs (the deploy step copies from here). It goes first: qpdf's
# build looks for the DLLs its programs need along PATH.
gcc_dir="$(dirname "$("$mingw-g++-posix" -print-libgcc-file-name)")"
mkdir -p "$prefix/bin"
for dll in "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" \
           "/usr/$mingw/lib/libwinpthread-1.dll" "/usr/$mingw/lib/zlib1.dll"; do
  [[ -f "$dll" ]] || { log "missing runtime DLL $dll"; exit 1; }
  cp "$dll" "$prefix/bin/"
done
export PATH="$prefix/bin:$PATH"

# libjpeg: for qpdf's DCT filter. No SIMD, so no assembler is needed.
cmake_build libjpeg "$(unpack libjpeg-turbo)" \
  -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF

# qpdf with its own crypto: nothing of gnutls or openssl on Windows. Its AES
# header uses uint32_t without <cstdint>, which MinGW's headers do not bring in
# by the way.
cmake_build qpdf "$(unpack qpdf)" -DCMAKE_CXX_FLAGS="-include cstdint" \
  -DBUILD_STATIC_LIBS=OFF -DBUILD_DOC=OFF -DINSTALL_EXAMPLES=OFF \
  -DUSE_IMPLICIT_CRYPTO=OFF -DREQUIRE_CRYPTO_NATIVE=ON -DDEFAULT_CRYPTO=native

cmake_build qrencode "$(unpack qrencode)" \
  -DBUILD_SHARED_LIBS=ON -DWITH_TOOLS=OFF -DWITHOUT_PNG=ON -DWITH_TESTS=OFF
# It installs its DLL beside the import library; Windows looks for DLLs in bin.
mv "$prefix"/lib/libqrencode*.dll "$prefix/bin/"

# libxlsxwriter: the bundled minizip, zlib from libz-mingw-w64-dev, and the
# locale-independent number formatting.
cmake_build xlsxwriter "$(unpack libxlsxwriter)" \
  -DBUILD_SHARED_LIBS=ON -DUSE_DTOA_LIBRARY=ON -DUSE_SYSTEM_MINIZIP=OFF \
  -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF

# libxml2 without iconv or ICU: the program registers its own handler for the
# Chinese code pages, built on the Windows code-page calls.
cmake_build libxml2 "$(unpack libxml2)" \
  -DBUILD_SHARED_LIBS=ON -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
  -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF \
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF \
  -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF

# Qt's qtbase, with the host's Qt 6.4.2 tools (moc, rcc, uic) from Debian.
cmake_build qtbase "$(unpack qt6-base)" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF \
  -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF -DFEATURE_dynamicgl=OFF \
  -DFEATURE_concurrent=ON -DFEATURE_testlib=ON -DFEATURE_printsupport=ON \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_doubleconversion=OFF

# Qt's own texts in Chinese (the buttons of its dialogs): Debian's translations are the same
# files on every system (qt6-translations-l10n).
mkdir -p "$prefix/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qt_zh_CN.qm "$prefix/translations/"

printf '%s\n' "$stamp_text" >"$prefix/.stamp"
touch "$prefix/.complete"
rm -rf "$work"
log "prefix complete: $prefix"
echo "$prefix"
