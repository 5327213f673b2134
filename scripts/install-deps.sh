#!/usr/bin/env bash
# Installs the Debian packages of the sets named on the command line:
#
#   install-deps.sh run       building and running the program (scripts/run.sh)
#   install-deps.sh test      what the tests add (scripts/run-tests.sh installs
#                             run, test and package: CTest checks the package)
#   install-deps.sh package   what building and checking the .deb adds
#
# Without an argument: run.  Packages are chosen per release from
# /etc/os-release (Debian 12 "bookworm" and Debian 13 "trixie"); another
# system gets a list of what is missing and where to look, and nothing is
# installed.  Fast when everything is there already: apt is only asked for
# what is missing.
#
# The run set never brings a second sound server, a screen reader or test
# tools.  Only on a machine without any sound server does it install the
# release's default one, and says so.  The test set needs both PulseAudio and
# PipeWire for the private test servers; whichever of them the machine did not
# use before stays switched off for user sessions, so a user's desktop keeps
# its own sound server.
set -euo pipefail

usage() {
  echo "usage: $0 [run] [test] [package]" >&2
  exit 2
}

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(run)
for s in "${sets[@]}"; do
  case "$s" in run | test | package) ;; *) usage ;; esac
done
wants() { # wants SET: whether SET was asked for
  local s
  for s in "${sets[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}

os_release=${TW_OS_RELEASE:-/etc/os-release}
id="" codename=""
if [ -r "$os_release" ]; then
  id=$(. "$os_release" && echo "${ID:-}")
  codename=$(. "$os_release" && echo "${VERSION_CODENAME:-}")
fi

installed() { # installed PACKAGE
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# --- a release these lists do not know --------------------------------------
# Names what the build and the program need and is not found, with the
# Debian names to look for; installs nothing.
unknown_release() {
  local missing=() tool
  for tool in "cmake:cmake" "ninja:ninja-build" "g++:g++ (GCC 12 or newer)" \
    "pkg-config:pkg-config (or pkgconf)" "lame:lame" \
    "speech-dispatcher:speech-dispatcher" "pactl:pulseaudio-utils"; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool%%:*}  (package ${tool#*:})")
  done
  if command -v pkg-config >/dev/null 2>&1; then
    local module
    for module in "Qt6Widgets:Qt 6 Widgets, 6.4 or newer (qt6-base-dev, qt6-base-dev-tools)" \
      "libpulse:libpulse (libpulse-dev)" \
      "taglib:TagLib 1.x or 2.x (libtag1-dev or libtag-dev)" \
      "speech-dispatcher:libspeechd (libspeechd-dev)" \
      "xcb:xcb (libxcb1-dev)" "fontconfig:fontconfig (libfontconfig-dev)"; do
      pkg-config --exists "${module%%:*}" 2>/dev/null || missing+=("${module#*:}")
    done
  fi
  local what="${id:-unknown}${codename:+ ($codename)}"
  if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: $what is not a release these lists know (Debian 12 bookworm," \
      "Debian 13 trixie); the build tools and libraries are all found, so nothing is" \
      "installed. The tests need more (see the test set in $0)." >&2
    wants test || wants package || return 0
    return 1
  fi
  {
    echo "install-deps: $what is not a release these lists know (Debian 12 bookworm,"
    echo "Debian 13 trixie), so nothing is installed. Missing for the build and the program:"
    printf '  - %s\n' "${missing[@]}"
    echo "Install those with the system's package manager (the names in brackets are"
    echo "Debian's; other systems name them alike), then run the command again."
  } >&2
  return 1
}

# --- the package lists ----------------------------------------------------
case "$id:$codename" in
  debian:bookworm)
    taglib_dev=libtag1-dev
    clang=(clang-14 libclang-rt-14-dev)
    default_sound_server=(pulseaudio)
    ;;
  debian:trixie)
    taglib_dev=libtag-dev
    clang=(clang libclang-rt-dev)
    default_sound_server=(pipewire pipewire-pulse wireplumber)
    ;;
  *)
    unknown_release
    exit $?
    ;;
esac

run_packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpulse-dev "$taglib_dev" libspeechd-dev libbrlapi-dev
  libxcb1-dev libfontconfig-dev
  # window activation on Wayland: the xdg-activation protocol on the
  # toolkit's own connection
  libwayland-dev wayland-protocols qt6-base-private-dev
  # run time: the encoder, speech, pactl (run.sh asks whether a sound
  # server answers), Qt's own German texts for the standard dialogs, a
  # native window in Wayland sessions
  lame speech-dispatcher pulseaudio-utils qt6-translations-l10n qt6-wayland
  # the metric twin of Arial, the default font
  fonts-liberation2
)

test_packages=(
  libgtest-dev libgmock-dev
  # the compiler cache: a fresh clone (CI) compiles only what changed
  ccache
  # the fuzzers (libFuzzer)
  "${clang[@]}"
  # benchmarks: the start-up watcher sees the first drawing
  libxcb-damage0-dev
  # the private test servers: PulseAudio, and PipeWire's PulseAudio server
  # (scripts/test-pipewire-server.sh), its tones made by sox
  pulseaudio pipewire pipewire-pulse wireplumber dbus sox
  # the install checks: desktop entry and AppStream validators
  desktop-file-utils appstream
  # tests and benchmarks
  time xvfb xauth procps xdotool
  # window search tests: a small window manager, xprop to see it is ready
  openbox x11-utils
  # the screen-reader test: Orca on a private desktop, driven by real keys
  orca at-spi2-core python3-pyatspi locales
  # screenshots (scripts/take-screenshots.sh)
  imagemagick
  # a second MP3 decoder, and MPEG layer II files, for the append tests
  mpg123 twolame
  # tray tests: a small notification area (system tray) host
  trayer
  # the recording's fdatasync rhythm, watched from outside
  strace
  # the Wayland test: a headless compositor, keys and pictures
  sway wtype grim
  # scripts/stress-tests.sh: the whole suite under a busy processor
  stress-ng
)

package_packages=(
  # cpack -G DEB: dpkg-shlibdeps computes Depends, file finds the ELF files
  dpkg-dev file
  # the package's check
  lintian
)

# The machine's own sound server, before anything is installed.
machine_servers=()
for p in pulseaudio pipewire-pulse; do
  if installed "$p"; then machine_servers+=("$p"); fi
done

wanted=()
notes=()
if wants run || wants test || wants package; then wanted+=("${run_packages[@]}"); fi
if [ ${#machine_servers[@]} -eq 0 ] && ! wants test; then
  wanted+=("${default_sound_server[@]}")
  # run.sh starts a private server with test devices where none answers;
  # PipeWire's makes its tones with sox.
  [ "$codename" = trixie ] && wanted+=(sox dbus)
  notes+=("No sound server is installed: installing this release's default" \
    "(${default_sound_server[*]}).")
fi
if wants test; then wanted+=("${test_packages[@]}" "${package_packages[@]}"); fi
if wants package; then wanted+=("${package_packages[@]}"); fi

missing=()
for p in "${wanted[@]}"; do
  installed "$p" || missing+=("$p")
done
# Each package once, in the order first named.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk 'NF && !seen[$0]++')

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
[ ${#notes[@]} -eq 0 ] || echo "install-deps: ${notes[*]}" >&2
echo "install-deps ($codename, ${sets[*]}): installing ${missing[*]}" >&2
"${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=900 \
  install -y -q --no-install-recommends "${missing[@]}"

# The test set brings both sound servers for the private test servers.  The
# one the machine did not use before must not start in users' sessions (both
# user services declare each other as conflicting): switch it off for them.
if wants test && command -v systemctl >/dev/null 2>&1; then
  keep=${machine_servers[0]:-}
  if [ -z "$keep" ]; then
    keep=pulseaudio
    [ "$codename" = trixie ] && keep=pipewire-pulse
  fi
  for server in pulseaudio pipewire-pulse; do
    [ "$server" = "$keep" ] && continue
    printf '%s\n' "${machine_servers[@]}" | grep -qx "$server" && continue
    echo "install-deps: $server is for the private test servers only; its user" \
      "service stays off ($keep remains the desktop's sound server)." >&2
    "${SUDO[@]}" systemctl --global disable "$server.socket" "$server.service" >/dev/null 2>&1 || true
  done
fi
