#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang
  qt6-base-dev qt6-image-formats-plugins libqt6svg6
  zlib1g-dev libjpeg-dev libopenjp2-7-dev libjbig2dec0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  hunspell hunspell-ru libhunspell-dev manpages-ru
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  unzip xvfb python3
  poppler-utils qpdf fonts-urw-base35 python3-fonttools
  openssl  # the update check's tests make throw-away certificates with it
  libcpp-httplib-dev  # norvelk-server's HTTP layer
  chromium  # the check page's browser test (driven by puppeteer-core from npm, no browser download)
)
# Node and npm for that test, unless a Node of its own is there already.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
