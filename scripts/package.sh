#!/usr/bin/env bash
# Builds the Debian package quorvel_<version>_<arch>.deb into the project's folder (installing
# what it needs first). Its dependencies are read from the libraries the program links.
# Usage: scripts/package.sh [build-dir]
# Then: sudo apt-get install ./quorvel_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}
jobs=$(nproc)
((jobs > 8)) && jobs=8

QUORVEL_SETUP_EXTRA="${QUORVEL_SETUP_EXTRA:-} package" bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
cmake --build "$build" --target Quorvel -j"$jobs"
# The launcher entry, the AppStream description and the MIME type must validate before they are
# shipped.
bash "$root/tests/install/metadata.sh" "$root/data/org.quorvel.Quorvel.desktop" \
  "$build/data/org.quorvel.Quorvel.metainfo.xml" "$root/data/org.quorvel.Quorvel.mime.xml" \
  "$root/tests/summary/data/folders/a/point_source.xml" "$root/tests/summary/data/folders/c/foreign_gb2312.xml"
(cd "$build" && cpack -G DEB >/dev/null)
rm -f "$root"/quorvel_*.deb
cp "$build"/quorvel_*.deb "$root/"
deb=$(ls "$root"/quorvel_*.deb)
# The program loads these when first used; without them it would start and fail only then. (The
# listing is read whole first: grep -q ending the pipe early would fail it under pipefail.)
contents=$(dpkg-deb --contents "$deb")
for module in quorvel_summary_xlsx.so quorvel_print.so quorvel_pdf_data_module.so; do
  grep -q "/quorvel/$module\$" <<<"$contents" || { echo "package: $module is missing" >&2; exit 1; }
done
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "package: $deb"
