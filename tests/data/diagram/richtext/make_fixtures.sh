#!/usr/bin/env bash
# Remakes the RTF fixtures of the annotation text tests from the HTML
# sources beside this script, with LibreOffice Writer, and the plain text
# that unrtf extracts from them. Needs soffice and unrtf; the tests need only
# unrtf.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for src in *.html; do
  soffice --headless --infilter="HTML (StarWriter)" --convert-to "rtf:Rich Text Format" --outdir . "$src" >/dev/null
  unrtf --html "${src%.html}.rtf" 2>/dev/null >"${src%.html}.unrtf.html"
done
