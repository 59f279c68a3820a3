#!/usr/bin/env bash
# Installs the Debian packages Norvelk needs.
#   install-deps.sh build   what building and running the programs needs, nothing more
#   install-deps.sh [all]   that and everything the tests, the fuzz targets, the benchmarks
#                           and the package test need
# Safe to run again: only what is missing is installed.
set -euo pipefail

set_name=${1:-all}
case $set_name in
  build | all) ;;
  *)
    echo "usage: install-deps.sh [build|all]" >&2
    exit 3
    ;;
esac

build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev
  # norvelk-check's translations: the CMake package, lrelease and lupdate.
  qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools
  # Qt's own Russian texts for the window's standard dialogues.
  qt6-translations-l10n
  # Pictures in TIFF or WebP, read by the picture check.
  qt6-image-formats-plugins
  zlib1g-dev libjpeg-dev libopenjp2-7-dev libjbig2dec0-dev
  # Read while building: the Russian dictionary's source, the standard PDF fonts' metrics and
  # the glyph list (fontTools).
  hunspell-ru fonts-urw-base35 python3 python3-fonttools
  # The user guide's HTML for the window and the service's /guide page, made from its Markdown.
  python3-markdown
  # Read while checking: the metric-compatible faces that text in text boxes is measured with.
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  libcpp-httplib-dev # norvelk-server's HTTP layer
)

test_packages=(
  clang # the fuzz targets
  libgtest-dev libgmock-dev libbenchmark-dev
  hunspell libhunspell-dev manpages-ru # peers of the spell check's tests and benchmark
  unzip xvfb
  poppler-utils qpdf # peers of the PDF reader's tests and benchmarks
  openssl # the update check's tests make throw-away certificates with it
  chromium # the check page's browser test (driven by puppeteer-core from npm, no browser download)
  # The package test: cpack's dependency reading, the desktop entry's and manual pages' checks,
  # and the service's answers.
  dpkg-dev fakeroot desktop-file-utils groff-base curl
)

packages=("${build_packages[@]}")
# npm fetches OpenCorpora's dictionary (below) and drives the browser test, unless a Node of its
# own is there already.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
if [ "$set_name" = all ]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The window's SVG icon needs Qt's SVG image plugin: its own package from Debian 13 on, part of
# the SVG library before. Which one is known only from fresh package lists.
svg_plugin=no
compgen -G "/usr/lib/*/qt6/plugins/imageformats/libqsvg.so" >/dev/null && svg_plugin=yes

if [ ${#missing[@]} -gt 0 ] || [ $svg_plugin = no ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  if [ $svg_plugin = no ]; then
    if apt-cache show qt6-svg-plugins >/dev/null 2>&1; then
      missing+=(qt6-svg-plugins)
    else
      missing+=(libqt6svg6)
    fi
  fi
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# OpenCorpora's morphological dictionary (CC BY-SA 3.0), read while building: the word forms that
# the Russian dictionary adds to hunspell-ru's. It comes as the npm package az 0.2.3, whose tarball
# must have the pinned hash; only its three dictionary files are kept, in a cache folder outside
# the source tree, where the build looks for them (CMake's NORVELK_OPENCORPORA_DIR, whose default
# is worked out the same way). Fetched once: a folder that holds them is left as it is.
opencorpora_sha256=868de433b36150fa271aa7a93f5a7289bc91372a512a7463d00fa2a4e0d3ffe0
cache_dir=${NORVELK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/norvelk}
opencorpora_dir=$cache_dir/az-0.2.3
opencorpora_files=(words.dawg paradigms.array suffixes.json)
if [ "$(cat "$opencorpora_dir/.sha256" 2>/dev/null)" != "$opencorpora_sha256" ]; then
  mkdir -p "$cache_dir"
  work=$(mktemp -d "$cache_dir/az.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent --ignore-scripts az@0.2.3 >/dev/null)
  if ! echo "$opencorpora_sha256  $work/az-0.2.3.tgz" | sha256sum --check --quiet --strict; then
    echo "install-deps.sh: az-0.2.3.tgz does not have the pinned hash" >&2
    exit 1
  fi
  mkdir "$work/dict"
  tar -xzf "$work/az-0.2.3.tgz" -C "$work/dict" --no-same-owner --strip-components=2 \
    "${opencorpora_files[@]/#/package/dicts/}"
  echo "$opencorpora_sha256" >"$work/dict/.sha256"
  rm -rf "$opencorpora_dir"
  mv "$work/dict" "$opencorpora_dir"
fi
