#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing kavrel
# need, when any of them is missing; with --programs, only those that
# building and running kavrel and kavrel-query need.
#
#   scripts/install-deps.sh [--programs]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libicu-dev qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
  qt6-translations-l10n libcli11-dev nlohmann-json3-dev
)
if [ "${1:-}" != --programs ]; then
  packages+=(
    libgtest-dev libbenchmark-dev
    dpkg-dev lintian desktop-file-utils appstream man-db shared-mime-info
    xvfb xauth x11-utils imagemagick
    clang libclang-rt-14-dev
    hyperfine time
    python3 nftables
    libmaxminddb-dev mmdb-bin python3-maxminddb postgresql
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
