#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (run as root). Skips apt-get when
# everything is there already.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev
  libzstd-dev # the receive history's blocks on disk
  # the toolkit's own Chinese texts (file dialogs, standard buttons, context menus)
  qt6-translations-l10n
  libgtest-dev
  clang libclang-rt-14-dev
  fonts-arphic-uming
  xvfb xauth xdg-utils
  # building and checking the Debian package (tools/package.sh, tools/check-package.sh)
  dpkg-dev lintian appstream desktop-file-utils file man-db
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
