#!/usr/bin/env bash
# Installs what the programs need, builds them without the tests into build-run/ (or
# $NORVELK_BUILD_DIR) and checks the bundled example documents as a bachelor thesis.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A folder of its own, so that the test build in build/ keeps its tests; the options are given
# every time, so that a shared folder (NORVELK_BUILD_DIR set for both scripts) is switched
# over by a reconfigure instead of keeping whatever the other script left.
export NORVELK_BUILD_DIR=${NORVELK_BUILD_DIR:-$root/build-run}
NORVELK_DEPS=build bash "$root/scripts/build.sh" -DNORVELK_BUILD_TESTS=OFF -DNORVELK_BUILD_BENCH=OFF
status=0
"$NORVELK_BUILD_DIR/src/cli/norvelk-check" --kind bak "$root"/examples/*.docx "$root"/examples/*.pdf || status=$?
# The examples are nearly right on purpose, so each gets remarks (1). A message
# instead of remarks (2) means a reader refused one of them, 3 is a usage error
# and anything higher a crash: the script fails on all of these.
[ "$status" -le 1 ]
