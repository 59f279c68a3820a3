#!/bin/sh
# Runs the page test: installs puppeteer-core (no browser of its own; the system's Chromium is
# used) into the output folder once, then drives the page.
#   run.sh SERVER CHECKER EXAMPLES_DIR OUTPUT_DIR
set -eu
out=$4
mkdir -p "$out"
if [ ! -d "$out/node_modules/puppeteer-core" ]; then
  npm install --prefix "$out" --no-audit --no-fund --silent puppeteer-core@24.43.1
fi
exec node "$(dirname "$0")/page_test.mjs" "$@"
