#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Fast when everything is there already: apt is only asked for what is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpulse-dev libtag1-dev libspeechd-dev libbrlapi-dev
  libgtest-dev libgmock-dev libxcb1-dev libfontconfig-dev
  # window activation on Wayland: the xdg-activation protocol on the
  # toolkit's own connection
  libwayland-dev wayland-protocols qt6-base-private-dev
  # benchmarks: the start-up watcher sees the first drawing
  libxcb-damage0-dev
  # run time: sound server, encoder, speech
  pulseaudio pulseaudio-utils lame speech-dispatcher
  # run time: a native window in Wayland sessions
  qt6-wayland
  # the engine tests against PipeWire's PulseAudio server as well
  # (scripts/test-pipewire-server.sh)
  pipewire pipewire-pulse wireplumber
  # install and package checks: the desktop entry, the AppStream file, the
  # Debian package (dpkg-shlibdeps, lintian)
  desktop-file-utils appstream dpkg-dev file lintian
  # Qt's own German texts for the standard dialogs and boxes
  qt6-translations-l10n
  # tests and benchmarks
  time xvfb xauth procps xdotool sox
  # the recording's fdatasync rhythm, watched from outside
  strace
  # window search tests: a small window manager, xprop to see it is ready
  openbox x11-utils
  # the screen-reader test: Orca on a private desktop, driven by real keys
  orca at-spi2-core dbus python3-pyatspi locales
  # screenshots (scripts/take-screenshots.sh)
  imagemagick
  # a second MP3 decoder, and MPEG layer II files, for the append tests
  mpg123 twolame
  # tray tests: a small notification area (system tray) host
  trayer
  # the Wayland test: a headless compositor, keys and pictures
  sway wtype grim
  # scripts/stress-tests.sh: the whole suite under a busy processor
  stress-ng
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
