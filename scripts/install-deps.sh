#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing kavrel
# need, when any of them is missing; with --programs, only those that
# building and running kavrel and kavrel-query need.
#
#   scripts/install-deps.sh [--programs]
set -euo pipefail

optional=()
packages=(
  cmake ninja-build g++ pkg-config
  libicu-dev qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
  qt6-translations-l10n libcli11-dev nlohmann-json3-dev libmaxminddb-dev
  libpng-dev libfreetype-dev qt6-charts-dev libqt6opengl6-dev
)
if [ "${1:-}" != --programs ]; then
  packages+=(
    libgtest-dev libbenchmark-dev
    dpkg-dev lintian desktop-file-utils appstream man-db shared-mime-info
    xvfb xauth x11-utils imagemagick
    clang libclang-rt-14-dev
    hyperfine time iprange
    python3 nftables ipset
    mmdb-bin python3-maxminddb libmaxmind-db-writer-perl python3-png
  )
  # Servers that end-to-end tests start for themselves: a test skips,
  # saying so, where one cannot be installed.
  optional=(postgresql nginx-light libnginx-mod-http-geoip2 curl)
fi

# The packages of those named that are not installed.
missing_of() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
      echo "$package"
    fi
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_optional < <(missing_of "${optional[@]:+${optional[@]}}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -q
install() {
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "$@"
}
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  install "${missing[@]}"
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
  echo "Installing if possible: ${missing_optional[*]}"
  install "${missing_optional[@]}" || echo "Not installed: ${missing_optional[*]}; their tests are skipped"
fi
