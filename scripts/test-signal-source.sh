#!/usr/bin/env bash
# A recording device that plays a known signal in real time, on the sound
# server the environment points at (normally the private one of
# test-sound-server.sh).
#
#   test-signal-source.sh start NAME SOX-EFFECT...   prints the state folder
#   test-signal-source.sh stop STATE                 undoes everything
#
# "start" loads a null sink NAME_sink, remaps its monitor as the source NAME
# (an ordinary recording device, not flagged as a monitor), and plays into
# the sink, without end, 16-bit stereo 44.1 kHz made by
#   sox -n ... SOX-EFFECT...
# for example
#   start tw_tone synth sine 440 vol -12dB     a 440 Hz tone peaking at -12 dBFS
#   start tw_quiet synth sine 440 vol 0        digital silence
#   start tw_loud synth square 440 gain 3      full scale, clipping (sox makes
#                                              its square 1 dB below full scale)
# The null sink takes the sound at the pace of its clock, so the source
# delivers it in real time (the server's module-sine-source instead sends
# two-second bursts), in pieces as large as its most demanding reader asks
# for, as a sound card would.  With TW_SIGNAL_LATENCY_MS set, the player asks
# for that latency and the sink then works in pieces of about a third of it
# whatever the readers want: a source that sets its own pace.  "start"
# returns once the sound is playing; the printed folder is what "stop" takes.
set -euo pipefail

usage() {
  echo "usage: $0 start NAME SOX-EFFECT... | stop STATE" >&2
  exit 2
}

start_source() {
  local name=$1
  shift
  [ $# -ge 1 ] || usage
  case "$name" in *[!A-Za-z0-9_]* | "") echo "test-signal-source: bad name $name" >&2; exit 2 ;; esac
  local state
  state=$(mktemp -d "${TMPDIR:-/tmp}/tw-signal.XXXXXX")
  # Undo what was done so far if anything below fails.
  trap 'stop_source "$state" >/dev/null 2>&1 || true' ERR

  pactl load-module module-null-sink "sink_name=${name}_sink" \
    "sink_properties=device.description=${name}_Ausgabe" >>"$state/modules"
  pactl load-module module-remap-source "source_name=$name" "master=${name}_sink.monitor" \
    "source_properties=device.description=$name" >>"$state/modules"

  mkfifo "$state/pcm"
  # No dither: silence must stay digital silence and levels exact.
  sox -q -D -n -t raw -r 44100 -c 2 -b 16 -e signed - "$@" >"$state/pcm" 2>"$state/sox.log" &
  echo $! >"$state/sox.pid"
  local latency=()
  if [ -n "${TW_SIGNAL_LATENCY_MS:-}" ]; then latency=("--latency-msec=$TW_SIGNAL_LATENCY_MS"); fi
  pacat --playback "--device=${name}_sink" --raw --format=s16le --rate=44100 --channels=2 \
    "${latency[@]}" --client-name=tw-signal "--stream-name=$name" \
    <"$state/pcm" >/dev/null 2>"$state/pacat.log" &
  echo $! >"$state/pacat.pid"

  # Playing once the sink has its input.
  local sink i
  sink=$(pactl list short sinks | awk -v n="${name}_sink" '$2 == n { print $1 }')
  for i in $(seq 1 1200); do
    if pactl list short sink-inputs | awk -v s="$sink" '$2 == s { found = 1 } END { exit !found }'; then
      trap - ERR
      echo "$state"
      return 0
    fi
    if ! kill -0 "$(cat "$state/pacat.pid")" 2>/dev/null; then break; fi
    sleep 0.05
  done
  echo "test-signal-source: the signal did not start" >&2
  cat "$state/sox.log" "$state/pacat.log" >&2 || true
  false
}

stop_source() {
  local state=$1 pid module
  [ -d "$state" ] || return 0
  for f in pacat.pid sox.pid; do
    pid=$(cat "$state/$f" 2>/dev/null || true)
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
      for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    fi
  done
  # Modules in reverse order: the remapped source before its sink.
  if [ -f "$state/modules" ]; then
    for module in $(tac "$state/modules"); do
      pactl unload-module "$module" 2>/dev/null || true
    done
  fi
  rm -rf "$state"
}

case "${1:-}" in
  start)
    shift
    [ $# -ge 2 ] || usage
    start_source "$@"
    ;;
  stop)
    [ -n "${2:-}" ] || usage
    stop_source "$2"
    ;;
  *) usage ;;
esac
