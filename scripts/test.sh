#!/usr/bin/env bash
# Installs everything, builds everything into build/ (or $NORVELK_BUILD_DIR) and runs every test,
# the package test among them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NORVELK_BUILD_DIR:-$root/build}
# CI builds with warnings as errors, so that a new warning fails the run instead of piling up.
werror=OFF
if [ "${CI:-}" = true ]; then
  werror=ON
fi
# The tests and the window are named, not left to the cache: a folder that run-examples.sh
# configured without the tests gets them back.
NORVELK_DEPS=all bash "$root/scripts/build.sh" -DNORVELK_WERROR=$werror -DNORVELK_BUILD_TESTS=ON \
  -DNORVELK_BUILD_APP=ON
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 900
