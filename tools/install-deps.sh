#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need.
set -euo pipefail
packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git mold
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev sqlite3 zlib1g-dev libfontconfig-dev
  # the suite's own icon is an SVG picture
  libqt6svg6
  libgtest-dev libgmock-dev libgl-dev
  # the tests give input through the window system's queue, as real keys and clicks come
  qt6-base-private-dev
  fonts-dejavu-core
  # Chinese, Japanese and Korean text on screen and on paper
  fonts-noto-cjk
  # the icon theme used for the names the desktop's own theme lacks
  adwaita-icon-theme
  # peers of the tests
  zip unzip p7zip-full python3 units procps cpuid e2fsprogs strace
  dovecot-core dovecot-pop3d python3-aiosmtpd fetchmail python3-pyftpdlib desktop-file-utils
  pgpgpg gnupg
  # peers of the benchmarks
  libgmime-3.0-dev libdeflate-dev mpop strace aspell aspell-en
  netpbm libtiff-tools libspandsp-dev efax
  poppler-utils libreoffice-writer-nogui
  wamerican wdutch wfrench wngerman witalian wnorwegian wspanish hunspell hunspell-en-us
  xfonts-base pcf2bdf
  xvfb xauth xdotool imagemagick libxcb-damage0-dev libx11-dev
  # the terminal emulator of visible program runs
  xterm
  # the flag pictures of the installer's language page
  iso-flags-png-320x240
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=1200 update -qq
  # A service manager is absent in containers. Several builds on one machine wait for the package lock.
  $SUDO apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}"
fi
