#!/usr/bin/env bash
# Renders the icon's PNG sizes for the hicolor theme from data/icons/org.quorvel.Quorvel.svg.
# The PNGs are kept in the repository (the window and the package use them), so run this after a
# change to the SVG and commit the result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
QUORVEL_SETUP_EXTRA=icons bash "$root/scripts/setup.sh"
icons=$root/data/icons
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/hicolor/${size}x$size/apps"
  rsvg-convert -w "$size" -h "$size" "$icons/org.quorvel.Quorvel.svg" \
    -o "$icons/hicolor/${size}x$size/apps/org.quorvel.Quorvel.png"
done
echo "icons: rendered into $icons/hicolor"
