#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing and we run as root.
# Sourced by the run and test commands; it does nothing for a user who already has them.
kel_install_deps() {
  # man-db and manpages bring the real manual pages that the converter's round trips read;
  # the fonts are the host's font catalogue; cairo and libpng draw and capture the host's
  # windows; libx11-dev and x11proto-dev are the X11 headers whose types the toolkit's Xlib
  # emulation uses; x11-common's rgb.txt is the source of the toolkit's colour-name table;
  # the XCB libraries show the windows on a display, xvfb and xauth run the display tests;
  # Pillow, netpbm and giflib make and decode the image fixtures and round trips and are the
  # image benchmarks' peers; ghostscript renders the canvas's PostScript for its tests; xdotool,
  # x11-apps (xwd) and imagemagick drive and capture the demo application under Xvfb.
  local pkgs=(cmake ninja-build g++ libgtest-dev man-db manpages
    libfreetype-dev fonts-dejavu-core xfonts-100dpi fonts-urw-base35
    pkg-config libcairo2-dev libpng-dev libx11-dev x11proto-dev x11-common
    libxcb1-dev libxcb-shm0-dev libxcb-keysyms1-dev libxcb-icccm4-dev libxcb-xtest0-dev xvfb xauth
    python3-pil netpbm libgif-dev ghostscript xdotool x11-apps imagemagick)
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "missing packages: ${missing[*]} (install them, or run as root to have them installed)" >&2
    return 1
  fi
}
