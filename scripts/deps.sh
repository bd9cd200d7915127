#!/usr/bin/env bash
# Installs the Debian packages a build needs, only when some are missing.
#
#   scripts/deps.sh game   what building and running the game takes (scripts/play.sh)
#   scripts/deps.sh [all]  that and everything the tests, benchmarks and fuzz runs use
#                          (scripts/test.sh)
set -euo pipefail

# The compiler and build tools, the libraries the game and its data compiler link, and Mesa's
# OpenGL driver for the window.
GAME=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libspeexdsp-dev libpng-dev zlib1g-dev liblzma-dev
  libgl1-mesa-dri
)
# GoogleTest, the benchmark library, clang for the fuzz targets, and the programs the tests run:
# an X server and its tools, image and sound tools, archivers, Python and the freedoom WAD.
TESTS=(
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev python3
  xvfb xauth x11-utils xdotool imagemagick sox zip unzip p7zip-full gzip
  mesa-utils freedoom
)

case "${1:-all}" in
  game) PACKAGES=("${GAME[@]}") ;;
  all) PACKAGES=("${GAME[@]}" "${TESTS[@]}") ;;
  *)
    echo "usage: $0 [game|all]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
