#!/usr/bin/env bash
# A private speech-dispatcher whose only voice writes what it is told to
# speak into a file, so tests can read back what a screen reader would say.
#
#   test-speech-server.sh run CMD [ARGS...]  start it, run CMD against it, stop it;
#                                            CMD's exit code is returned
#
# CMD sees:
#   SPEECHD_ADDRESS  unix_socket:<socket> of the private server
#   TW_SPEECH_LOG    the file every spoken text is appended to (one line each)
#   TW_SPEECH_LANGUAGE_LOG  the same texts, each after the language it was
#                    spoken in ("de Aufnahme"); the server's default is "en",
#                    so a client that wants German has to ask for it
#   TW_SPEECH_CONF   the configuration folder, for tests that start a second
#                    server of their own (speech-dispatcher -s -C ... -S ...)
#   SPEECHD_CMD      /bin/false, so no client can autospawn the system's server
#
# The output module opens the sound server even though it only writes a file,
# so this needs the private PulseAudio of test-sound-server.sh. Without one
# (PULSE_SERVER unset) the script runs itself inside that launcher.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

write_config() {
  local base=$1
  mkdir -p "$base/conf/modules" "$base/log"
  cat >"$base/conf/speechd.conf" <<EOF
LogLevel 3
LogDir "$base/log"
DisableAutoSpawn
AddModule "twlog" "sd_generic" "twlog.conf"
DefaultModule twlog
DefaultLanguage "en"
EOF
  # The generic module recodes $DATA to the charset given for the message's
  # language; utf-8 for every language a client may set keeps umlauts intact.
  # It fills in each placeholder once, hence the tee.
  cat >"$base/conf/modules/twlog.conf" <<EOF
GenericExecuteSynth "echo \\'\$DATA\\' | tee -a $base/spoken.txt | sed \\'s/^/\$LANGUAGE /\\' >> $base/spoken-language.txt"
GenericLanguage "de" "de" "utf-8"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "c" "c" "utf-8"
GenericLanguage "C" "C" "utf-8"
AddVoice "de" "MALE1" "de"
AddVoice "en" "MALE1" "en"
DefaultVoice "de"
EOF
  : >"$base/spoken.txt"
  : >"$base/spoken-language.txt"
}

start_server() {
  TW_SPEECH_BASE=$(mktemp -d "${TMPDIR:-/tmp}/tw-speech.XXXXXX")
  chmod 700 "$TW_SPEECH_BASE"
  local base=$TW_SPEECH_BASE sock=$TW_SPEECH_BASE/speechd.sock
  write_config "$base"
  export SPEECHD_ADDRESS="unix_socket:$sock"
  export TW_SPEECH_LOG="$base/spoken.txt"
  export TW_SPEECH_LANGUAGE_LOG="$base/spoken-language.txt"
  export TW_SPEECH_CONF="$base/conf"
  export SPEECHD_CMD=/bin/false
  # Run in the foreground (-s) as our own child, so its process id is known
  # and nothing outlives this script.
  speech-dispatcher -s -C "$base/conf" -S "$sock" -t 0 -P "$base/speechd.pid" \
    -L "$base/log" </dev/null >"$base/log/stdout.log" 2>&1 &
  TW_SPEECH_PID=$!
  local i
  for i in $(seq 1 600); do
    # Listing the output modules is a full request and answer, and speaks nothing.
    if [ -S "$sock" ] && spd-say -O >/dev/null 2>&1; then
      return 0
    fi
    if ! kill -0 "$TW_SPEECH_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "test-speech-server: speech-dispatcher did not answer; logs follow" >&2
  cat "$base"/log/* >&2 || true
  stop_server
  return 1
}

stop_server() {
  local pid=${TW_SPEECH_PID:-}
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    # SIGTERM lets it close its output module processes as well.
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  [ -n "${TW_SPEECH_BASE:-}" ] && rm -rf "$TW_SPEECH_BASE"
  TW_SPEECH_PID=
  TW_SPEECH_BASE=
}

case "${1:-}" in
  run)
    shift
    [ $# -ge 1 ] || { echo "usage: $0 run CMD [ARGS...]" >&2; exit 2; }
    if [ -z "${PULSE_SERVER:-}" ]; then
      exec "$here/test-sound-server.sh" run "$0" run "$@"
    fi
    start_server
    trap 'stop_server' EXIT
    trap 'exit 143' TERM INT
    set +e
    "$@"
    rc=$?
    set -e
    exit $rc
    ;;
  *)
    echo "usage: $0 run CMD [ARGS...]" >&2
    exit 2
    ;;
esac
