#!/usr/bin/env bash
# Builds the benchmarks in a release build and runs them all (Google Benchmark).
#   scripts/bench.sh [--benchmark_filter=REGEX ...]   extra arguments go to every benchmark
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=${TELLUMAR_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELLUMAR_TESTS=OFF -DTELLUMAR_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for bench in "$build"/bin/tellumar_bench_* "$build"/bin/tellumar_download_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" "$@"
done
