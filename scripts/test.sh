#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NORVELK_BUILD_DIR:-$root/build}
# CI builds with warnings as errors, so that a new warning fails the run instead of piling up.
werror=OFF
if [ "${CI:-}" = true ]; then
  werror=ON
fi
bash "$root/scripts/build.sh" -DNORVELK_WERROR=$werror
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 900
