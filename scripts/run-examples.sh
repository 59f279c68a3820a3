#!/usr/bin/env bash
# Builds the programs and checks the bundled example documents as a bachelor thesis.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NORVELK_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
status=0
"$build/src/cli/norvelk-check" --kind bak "$root"/examples/*.docx "$root"/examples/*.pdf || status=$?
# The examples are nearly right on purpose, so each gets remarks (1). A message
# instead of remarks (2) means a reader refused one of them, 3 is a usage error
# and anything higher a crash: the script fails on all of these.
[ "$status" -le 1 ]
