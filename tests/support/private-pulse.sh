#!/usr/bin/env bash
# A private PulseAudio sound server for the tests, never the machine's: a
# server with no configuration of its own, listening on a socket in a
# temporary runtime folder and playing into a null sink ("kemra_null").
#
#   private-pulse.sh [--dir FOLDER] COMMAND [ARGS...]
#       runs COMMAND with PULSE_SERVER pointing at the private server, then
#       ends the server and exits with COMMAND's status;
#   private-pulse.sh [--dir FOLDER]
#       prints "PULSE_SERVER=unix:<socket>" once the server answers, and keeps
#       it running until terminated (SIGTERM or SIGINT).
#
# The socket, the server's home and its log (pulse.log) are in FOLDER (a new
# temporary folder, removed at the end, when none is given).
set -euo pipefail

dir=""
own_dir=""
if [[ "${1:-}" == "--dir" ]]; then
  dir=$2
  shift 2
fi
if [[ -z "$dir" ]]; then
  dir=$(mktemp -d "${TMPDIR:-/tmp}/private-pulse.XXXXXX")
  own_dir=1
fi
mkdir -p "$dir/home" "$dir/runtime"
chmod 700 "$dir/runtime"
dir=$(cd "$dir" && pwd)
socket="$dir/runtime/native"
server="unix:$socket"

# Nothing of the user's session may leak in: no bus, no display, no other
# server, a home and runtime folder of its own.
env -i PATH="$PATH" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/config" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
    --realtime=no --high-priority=no --disable-shm=yes --log-target=stderr --log-level=warn \
    -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
    -L "module-null-sink sink_name=kemra_null rate=48000" \
    >"$dir/pulse.log" 2>&1 &
server_pid=$!

finish() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  if [[ -n "$own_dir" ]]; then rm -rf "$dir"; fi
}
trap finish EXIT

answered=""
for _ in $(seq 1 100); do
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "private-pulse: the server ended at start; its log:" >&2
    cat "$dir/pulse.log" >&2
    exit 1
  fi
  if env -i PATH="$PATH" HOME="$dir/home" PULSE_SERVER="$server" pactl info >/dev/null 2>&1; then
    answered=1
    break
  fi
  sleep 0.05
done
if [[ -z "$answered" ]]; then
  echo "private-pulse: the server did not answer; its log:" >&2
  cat "$dir/pulse.log" >&2
  exit 1
fi

if [[ $# -gt 0 ]]; then
  status=0
  PULSE_SERVER="$server" "$@" || status=$?
  exit "$status"
fi

echo "PULSE_SERVER=$server"
trap 'exit 0' TERM INT
# Waits in the background so a signal ends the wait at once.
while kill -0 "$server_pid" 2>/dev/null; do
  sleep 1 &
  wait $! || true
done
