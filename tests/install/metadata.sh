#!/usr/bin/env bash
# The launcher entry and the AppStream description pass the desktop's validators without errors
# and name the same application and icon.
#   bash metadata.sh <desktop-file> <metainfo-file>
set -euo pipefail
desktop=$1
metainfo=$2
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
desktop-file-validate "$desktop"
# No network: the screenshot's address is checked for its form only.
appstreamcli validate --no-net --explain "$metainfo"
id=$(basename "$desktop" .desktop)
grep -q "<id>$id</id>" "$metainfo" || { echo "FAIL: $metainfo does not describe $id"; exit 1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    { echo "FAIL: $metainfo does not launch $id.desktop"; exit 1; }
grep -qx "Icon=$id" "$desktop" || { echo "FAIL: the entry's icon is not $id"; exit 1; }
echo "PASS: $id.desktop and its AppStream description validate"
