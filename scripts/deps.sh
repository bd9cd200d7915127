#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev zlib1g-dev python3
  libbenchmark-dev clang libclang-rt-14-dev
  libsdl2-dev libspeexdsp-dev libpng-dev liblzma-dev
  xvfb xauth x11-utils xdotool imagemagick sox zip unzip p7zip-full gzip
  libgl1-mesa-dri mesa-utils freedoom
)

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
