#!/usr/bin/env bash
# Builds the programs and checks the bundled example documents as a bachelor thesis.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NORVELK_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
status=0
"$build/src/cli/norvelk-check" --kind bak "$root"/examples/*.docx "$root"/examples/*.pdf || status=$?
# 0 no remark, 1 remarks, 2 a message instead of remarks (a document the
# readers refuse): each means the check ran and printed its outcome. 3 is a
# usage error and anything higher a crash.
[ "$status" -le 2 ]
