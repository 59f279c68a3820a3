#!/usr/bin/env bash
# Builds the programs and checks the bundled example documents as a bachelor thesis.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NORVELK_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
status=0
"$build/src/cli/norvelk-check" --kind bak "$root"/examples/*.docx "$root"/examples/*.pdf || status=$?
# 1 means "remarks were found", which is the point of the example.
[ "$status" -le 1 ]
