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
  exec "$build/bin/tellumar" "$@"
fi
exec "$build/bin/tellumar-cli" "$@"
