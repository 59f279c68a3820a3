#!/usr/bin/env bash
# Converts the example thesis source (examples/source/thesis.fodt) into the
# DOCX and PDF files that run-examples.sh checks. Needs LibreOffice Writer
# (libreoffice-writer-nogui is enough); it is a one-off tool for whoever
# changes the source, not a build dependency.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/examples/source/thesis.fodt"
office=$(command -v libreoffice || command -v soffice || true)
if [ -z "$office" ]; then
  echo "make-examples.sh: LibreOffice is needed (apt-get install libreoffice-writer-nogui)" >&2
  exit 1
fi
# A private profile, so that a running LibreOffice or a user's settings do
# not change the result.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
for fmt in docx pdf; do
  "$office" -env:UserInstallation="file://$profile" --headless --convert-to "$fmt" --outdir "$root/examples" "$src" >/dev/null
done
ls -l "$root/examples/thesis.docx" "$root/examples/thesis.pdf"
