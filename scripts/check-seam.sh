#!/usr/bin/env bash
# Every modal dialog goes through src/platform/Dialogs.h so that tests can answer it:
# no message box or file dialog is called from anywhere else.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
hits=$(grep -rnE 'QMessageBox::|QFileDialog::|QPrintDialog|QMessageBox[[:space:]]+[a-zA-Z_]+[({]|QFileDialog[[:space:]]+[a-zA-Z_]+[({]' \
         "$root/src" --include='*.cpp' --include='*.h' | grep -v "^$root/src/platform/" || true)
if [[ -n "$hits" ]]; then
  echo "Dialogs called outside the seam (src/platform/Dialogs.h):"
  echo "$hits"
  exit 1
fi
echo "dialog seam: ok"
