#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: packages already present are left alone, and the
# package lists are refreshed only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libmp3lame-dev libsndfile1-dev libpcre2-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation fonts-liberation2
  # the effect pack's names are Chinese
  fonts-wqy-microhei
  libpugixml-dev libzip-dev libswresample-dev
  libdeflate-dev liblzma-dev
  bison ghostscript pstoedit
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev libgl-dev libqt6svg6
  qt6-webengine-dev qt6-webchannel-dev
  # lrelease: the translations built at build time
  qt6-l10n-tools
  # independent readers used by the tests
  python3 python3-olefile python3-pil python3-html5lib ffmpeg librsvg2-bin librsvg2-tests chromium pcre2-utils
  gifsicle openjdk-17-jre-headless
  # the layer check: the compiler's syntax tree (libclang's Python bindings,
  # of the clang above)
  python3-clang-14
  # locale sources, for the tests of number reading under a decimal comma
  locales
  # the program's smoke test and desktop entry check
  xvfb xauth xdotool imagemagick desktop-file-utils
  # the user journeys: the accessibility bus and its Python client, a
  # session bus, the windows' properties as a window manager reads them
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus-bin dbus-daemon x11-utils
  # and a window manager, for the journeys that run under one
  openbox
  # benchmark yardsticks
  libcairo2-dev
)
# Node.js (for the npm SWF parsers) may come with its own npm; take
# Debian's only when neither is there.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The movie player that the program's preview pages load, at the version the
# test player uses.
ruffle_version=$(sed -n 's/.*"@ruffle-rs\/ruffle": "\(.*\)".*/\1/p' "$(dirname "$0")/../tests/support/player/package.json")
ruffle_dir="$(dirname "$0")/../.deps/ruffle"
if [ ! -f "$ruffle_dir/node_modules/@ruffle-rs/ruffle/ruffle.js" ]; then
  mkdir -p "$ruffle_dir"
  npm install --silent --no-audit --no-fund --prefix "$ruffle_dir" "@ruffle-rs/ruffle@$ruffle_version" ||
    echo "Could not fetch the movie player; the build does not configure until scripts/setup.sh fetches it."
fi
