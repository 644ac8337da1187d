#!/usr/bin/env bash
# Builds the program and starts it.
#   scripts/run.sh            the desktop program
#   scripts/run.sh --demo     the desktop program with a simulated meter on a pseudo-terminal
#   scripts/run.sh --cli ARGS tellumar-cli with ARGS
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=${TELLUMAR_RUN_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELLUMAR_TESTS=OFF -DTELLUMAR_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ "${1:-}" = "--cli" ]; then
  shift
  exec "$build/bin/tellumar-cli" "$@"
fi

if [ -x "$build/bin/tellumar" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "tellumar needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
    echo "Start it from a desktop session, or try it under a virtual display: xvfb-run -s '-screen 0 1280x1024x24' scripts/run.sh" >&2
    exit 1
  fi
  if [ "${1:-}" = "--demo" ]; then
    shift
    # A simulated Orlanth meter holding a year's worth of results on a pseudo-terminal; the program's
    # cable search is pointed at it (and Bluetooth is left alone) through TELLUMAR_METER_PORT.
    sim_out=$(mktemp)
    "$build/bin/tellumar-meter-sim" --model orlanth --seed 2014 --count 365 --everyday >"$sim_out" &
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null || true; rm -f "$sim_out"' EXIT
    port=""
    for _ in $(seq 50); do
      port=$(head -n 1 "$sim_out")
      [ -n "$port" ] && break
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -z "$port" ]; then
      echo "The simulated meter did not start." >&2
      exit 1
    fi
    echo "Demo meter: Sorvandix Orlanth Meter with 365 results on $port"
    TELLUMAR_METER_PORT=$port "$build/bin/tellumar" "$@"
    exit $?
  fi
  exec "$build/bin/tellumar" "$@"
fi
exec "$build/bin/tellumar-cli" "$@"
