#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, but only those that are
# missing, so that a second run costs nothing. Safe to run as root on a fresh Debian 12 machine.
set -euo pipefail

# qt6-base-dev holds Qt Concurrent (Qt6ConcurrentConfig.cmake) as well as Core, Gui and Widgets.
# zlib1g-dev: libxlsxwriter's pkg-config file names -lz, but its -dev package does not depend on it.
# scripts/bare-machine.sh proves on a bare Debian 12 that nothing else is missing.
packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libxml2-dev libxlsxwriter-dev zlib1g-dev libqpdf-dev libqrencode-dev
  xvfb xauth x11-utils xdotool imagemagick fonts-noto-cjk fonts-dejavu-core fontconfig poppler-utils zbar-tools
  dbus at-spi2-core python3-pyatspi python3-openpyxl
  desktop-file-utils appstream shared-mime-info libglib2.0-bin
  e2fsprogs mount # the power-cut test: mkfs.ext4, losetup, mount
)
if [[ "${QUORVEL_SETUP_EXTRA:-}" == *fuzz* ]]; then packages+=(clang libclang-rt-14-dev); fi
if [[ "${QUORVEL_SETUP_EXTRA:-}" == *bench* ]]; then packages+=(libbenchmark-dev hyperfine time libxml2-utils); fi
if [[ "${QUORVEL_SETUP_EXTRA:-}" == *package* ]]; then packages+=(dpkg-dev file); fi
if [[ "${QUORVEL_SETUP_EXTRA:-}" == *icons* ]]; then packages+=(librsvg2-bin); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
