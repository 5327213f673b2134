#!/usr/bin/env bash
# What an installation of Tonwiege holds, and that it works there.
#
#   check-install.sh tree BUILD_DIR APP_ID VERSION
#       `cmake --install` into a temporary DESTDIR with the prefix /usr
#   check-install.sh package BUILD_DIR APP_ID VERSION
#       the Debian package built by `cpack -G DEB` (dpkg-deb -I, -c, -x;
#       lintian too where it is installed: scripts/install-deps.sh does;
#       with TW_TEST_APT_INSTALL=1 also installed by `apt install ./….deb`,
#       run from /usr and purged: only on a throw-away system)
#
# Both check that exactly the expected files are there, and run the
# installed program's --help and --version without a display, a sound
# server or a home of its own: they print in German, end with 0 and leave
# no file behind; an unknown option ends with 2 and the usage.  "tree" also
# runs desktop-file-validate and appstreamcli on the desktop entry and the
# AppStream file.
set -euo pipefail

mode=${1:-}
build=${2:-}
id=${3:-}
version=${4:-}
[ -n "$mode" ] && [ -d "$build" ] && [ -n "$id" ] && [ -n "$version" ] || {
  echo "usage: $0 tree|package BUILD_DIR APP_ID VERSION" >&2
  exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

icon_sizes=(16 24 32 48 64 128 256)

expected_files() {
  {
    echo usr/bin/tonwiege
    echo "usr/share/applications/$id.desktop"
    echo usr/share/doc/tonwiege/changelog.gz
    echo usr/share/doc/tonwiege/copyright
    for size in "${icon_sizes[@]}"; do
      echo "usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    done
    echo usr/share/man/man1/tonwiege.1.gz
    echo "usr/share/metainfo/$id.metainfo.xml"
    echo usr/share/tonwiege/History.txt
    echo usr/share/tonwiege/Kurztasten.txt
    echo usr/share/tonwiege/Tonwiege-Hilfe.txt
  } | sort
}

# check_files LIST-FILE: the files (one path a line, relative to /) are the
# expected ones.
check_files() {
  local unexpected
  if ! unexpected=$(diff <(expected_files) <(sort "$1")); then
    fail "installed files differ from the expected ones (< missing, > unexpected):"
    echo "$unexpected" >&2
  fi
}

# check_program ROOT: the installed program answers --help and --version
# without a display, a sound server or a home, and leaves nothing behind.
check_program() {
  local root=$1 option out err rc
  local program="$root/usr/bin/tonwiege"
  [ -x "$program" ] || { fail "$program is missing or not executable"; return; }
  mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/tmp"
  chmod 700 "$work/runtime"
  for option in --version --help; do
    rc=0
    env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
      XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" \
      PULSE_SERVER="unix:$work/no-sound-server" LANG=C.UTF-8 \
      "$program" "$option" >"$work/out" 2>"$work/err" || rc=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
    [ "$rc" -eq 0 ] || fail "tonwiege $option ended with $rc: $err"
    [ -z "$err" ] || fail "tonwiege $option wrote to standard error: $err"
    [ "$(head -n 1 "$work/out")" = "Tonwiege $version" ] ||
      fail "tonwiege $option does not begin with \"Tonwiege $version\": $out"
  done
  # Only --help's output is still in "out": German, and the help documents
  # as the installed program finds them, in its own data folder.
  grep -q "^Aufruf: tonwiege" "$work/out" || fail "--help shows no German usage line"
  grep -qx "Hilfe: *$root/usr/share/tonwiege/Tonwiege-Hilfe.txt" "$work/out" ||
    fail "--help does not name the installed help document: $(cat "$work/out")"
  grep -qx "Kurztasten: *$root/usr/share/tonwiege/Kurztasten.txt" "$work/out" ||
    fail "--help does not name the installed shortcut list"
  # An option it does not know: the usage on standard error, status 2,
  # still before a display, a lock or a sound server is looked for.
  rc=0
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" \
    PULSE_SERVER="unix:$work/no-sound-server" LANG=C.UTF-8 \
    "$program" --bogus >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" -eq 2 ] || fail "tonwiege --bogus ended with $rc, not 2: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "tonwiege --bogus wrote to standard output: $(cat "$work/out")"
  grep -q "unbekannte Option .--bogus." "$work/err" || fail "tonwiege --bogus does not name the option"
  grep -q "^Aufruf: tonwiege" "$work/err" || fail "tonwiege --bogus shows no usage"
  local left
  left=$(find "$work/home" "$work/config" "$work/runtime" "$work/tmp" -mindepth 1)
  [ -z "$left" ] || fail "--help, --version or --bogus left files behind: $left"
}

check_icons() {
  local root=$1 size kind
  for size in "${icon_sizes[@]}"; do
    kind=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" 2>/dev/null || true)
    case "$kind" in
      "PNG image data, $size x $size,"*) ;;
      *) fail "the ${size}x${size} icon is no PNG of that size: $kind" ;;
    esac
  done
}

check_desktop_files() {
  local root=$1
  local desktop="$root/usr/share/applications/$id.desktop"
  local metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
  local report
  report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
  local line
  # StartupWMClass: the class of the program's window (its application
  # name), by which a desktop matches the window to this entry.
  for line in "Exec=tonwiege" "Icon=$id" "Categories=AudioVideo;Audio;Recorder;" "Name=Tonwiege" \
    "Terminal=false" "StartupWMClass=Tonwiege"; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks $line"
  done
  for key in "Comment" "Comment\[de\]" "Keywords" "Keywords\[de\]" "GenericName\[de\]"; do
    grep -q "^$key=." "$desktop" || fail "the desktop entry has no ${key//\\/}"
  done
  report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
  grep -q "<id>$id</id>" "$metainfo" || fail "the AppStream file has another id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the AppStream file does not launch $id.desktop"
  grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" ||
    fail "the AppStream file lists no release $version"
}

case "$mode" in
  tree)
    root="$work/stage"
    if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
      cat "$work/install.log" >&2
      fail "cmake --install failed"
      exit 1
    fi
    (cd "$root" && find . -type f -printf '%P\n') >"$work/files"
    check_files "$work/files"
    check_icons "$root"
    check_desktop_files "$root"
    check_program "$root"
    ;;
  package)
    out="$work/package"
    mkdir -p "$out"
    if ! cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
      cat "$work/cpack.log" >&2
      fail "cpack -G DEB failed"
      exit 1
    fi
    deb="$out/tonwiege_${version}_$(dpkg --print-architecture).deb"
    [ -f "$deb" ] || { fail "no $deb"; ls "$out" >&2; exit 1; }

    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = tonwiege ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
    [ "$(field Section)" = sound ] || fail "Section: $(field Section)"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    [ "$(field Recommends)" = "pulseaudio | pipewire-pulse, orca, fonts-liberation2 | fonts-liberation, xdg-utils" ] ||
      fail "Recommends: $(field Recommends)"
    depends=$(field Depends)
    # The programs it runs, Qt's German texts, and the libraries it is
    # linked with, by the names this release gives their packages (Debian 13
    # renamed many, as libqt6core6t64, and TagLib 2 is libtag2).
    needed=(lame speech-dispatcher qt6-wayland qt6-translations-l10n)
    for library in libQt6Widgets.so.6 libQt6Gui.so.6 libQt6Core.so.6 libpulse.so.0 \
      'libtag.so.[12]' libspeechd.so.2; do
      owner=$(dpkg -S "*/$library" 2>/dev/null | grep -v -- '-dev' | head -n 1 | cut -d: -f1)
      [ -n "$owner" ] || { fail "no installed package holds $library"; continue; }
      needed+=("$owner")
    done
    # Depends by name, or through a package named there that depends on it
    # (Debian 12's libtag1v5 stands for libtag1v5-vanilla).
    mapfile -t named < <(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/[[:space:]]//g' | sed '/^$/d')
    for package in "${needed[@]}"; do
      found=
      for name in "${named[@]}"; do
        if [ "$name" = "$package" ] ||
           dpkg-query -W -f='${Depends}\n' "$name" 2>/dev/null | tr ',|' '\n\n' |
             sed 's/(.*//; s/[[:space:]]//g' | grep -qx "$package"; then
          found=1
          break
        fi
      done
      [ -n "$found" ] || fail "Depends lacks $package: $depends"
    done
    # The change log names the release it was built on, not another.
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    distribution=$(dpkg-deb --fsys-tarfile "$deb" |
      tar -xO ./usr/share/doc/tonwiege/changelog.gz | gzip -dc | head -n 1 |
      sed -n 's/^tonwiege ([^)]*) \([^;]*\);.*/\1/p')
    [ "$distribution" = "${codename:-UNRELEASED}" ] ||
      fail "the change log names \"$distribution\", the package is built on ${codename:-?}"
    description=$(field Description)
    case "$description" in
      *"Tonwiege is an audio recorder"*"Tonwiege ist ein Aufnahmeprogramm"*) ;;
      *) fail "the description is not in English and German: $description" ;;
    esac
    case "$description" in
      *"&"*) fail "the description carries escaped characters: $description" ;;
    esac

    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' >"$work/files"
    check_files "$work/files"
    root="$work/unpacked"
    dpkg-deb -x "$deb" "$root"
    case "$(file -b "$root/usr/bin/tonwiege")" in
      *", stripped"*) ;;
      *) fail "the packaged program is not stripped" ;;
    esac
    check_icons "$root"
    check_program "$root"
    if command -v lintian >/dev/null 2>&1; then
      lintian --fail-on error "$deb" >&2 || fail "lintian finds errors"
      # Built as Debian builds: no hardening tag, pedantic ones included.
      # Several of them (no bindnow, no fortified functions) are of the
      # severity "info", which lintian shows only with -I.
      hardening=$(lintian -I --pedantic --tag-display-limit 0 "$deb" 2>&1 | grep -i hardening || true)
      [ -z "$hardening" ] || fail "lintian finds the build unhardened: $hardening"
    fi
    # Installed as a user installs it, `apt install ./….deb`: apt takes the
    # Depends from the release's archive, and the program runs from /usr.
    # Only where the whole system is a throw-away one (TW_TEST_APT_INSTALL=1,
    # set by scripts/debian13-root.sh); the package is purged again.
    if [ "${TW_TEST_APT_INSTALL:-0}" = 1 ]; then
      if dpkg-query -W -f='${Status}' tonwiege 2>/dev/null | grep -q 'ok installed'; then
        fail "tonwiege is installed already: not touched"
      else
        trap 'apt-get purge -y -q tonwiege >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
        if (cd "$out" && apt-get install -y -q --no-install-recommends "./$(basename "$deb")") \
          >"$work/apt.log" 2>&1; then
          check_program ""
          dpkg -L tonwiege | grep -qx /usr/bin/tonwiege || fail "dpkg -L tonwiege lacks /usr/bin/tonwiege"
          apt-get purge -y -q tonwiege >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get purge tonwiege failed"; }
          [ ! -e /usr/bin/tonwiege ] || fail "/usr/bin/tonwiege is left after the purge"
        else
          cat "$work/apt.log" >&2
          fail "apt install ./$(basename "$deb") failed"
        fi
      fi
    fi
    ;;
  *)
    echo "usage: $0 tree|package BUILD_DIR APP_ID VERSION" >&2
    exit 2
    ;;
esac

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed ($mode)"
