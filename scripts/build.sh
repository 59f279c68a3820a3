#!/usr/bin/env bash
# Installs the packages, configures and builds into build/ (or $NORVELK_BUILD_DIR); the arguments
# go to cmake. NORVELK_DEPS=build installs only what the programs need (install-deps.sh build),
# for a caller that turns the tests off.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NORVELK_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh" "${NORVELK_DEPS:-all}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${NORVELK_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
