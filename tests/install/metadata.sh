#!/usr/bin/env bash
# The launcher entry and the AppStream description pass the desktop's validators without errors
# and name the same application and icon.
# The MIME type of a declaration: given by its root element, not by the name ".xml".
#   bash metadata.sh <desktop-file> <metainfo-file> <mime-package> <declaration> <declaration>
set -euo pipefail
desktop=$1
metainfo=$2
mime=$3
declaration=$4
gb2312=$5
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
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$mime")
grep -qx "Exec=Quorvel %f" "$desktop" || { echo "FAIL: the entry does not take a file"; exit 1; }
grep -qx "MimeType=$type;" "$desktop" || { echo "FAIL: the entry does not open $type"; exit 1; }
if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/share/mime/packages"
    cp /usr/share/mime/packages/freedesktop.org.xml "$work/share/mime/packages/"
    cp "$mime" "$work/share/mime/packages/$id.xml"
    update-mime-database "$work/share/mime" 2>/dev/null
    kind() { XDG_DATA_DIRS=$work/share XDG_DATA_HOME=$work/none gio info -a standard::content-type "$1" | sed -n 's/.*content-type: //p'; }
    printf '<?xml version="1.0"?>\n<root/>\n' >"$work/plain.xml"
    printf '<?xml version="1.0"?>\n<root><declaration/></root>\n' >"$work/inner.xml"
    for xml in "$declaration" "$gb2312"; do
        [[ $(kind "$xml") == "$type" ]] || { echo "FAIL: $xml is $(kind "$xml")"; exit 1; }
    done
    for xml in "$work/inner.xml" "$work/plain.xml"; do
        [[ $(kind "$xml") == application/xml ]] || { echo "FAIL: $xml is $(kind "$xml"), not application/xml"; exit 1; }
    done
else
    echo "note: update-mime-database or gio missing; the MIME type's matching is not tried"
fi
echo "PASS: $id.desktop and its AppStream description validate; declarations are $type"
