#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a while (default 60 s).
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

seconds=${1:-60}
build=${TELLUMAR_FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DTELLUMAR_FUZZ=ON -DTELLUMAR_SANITIZE=ON \
  -DTELLUMAR_GUI=OFF -DTELLUMAR_TESTS=OFF -DTELLUMAR_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

for target in "$build"/bin/tellumar_fuzz_*; do
  name=$(basename "$target")
  dir=$(dirname "$(grep -l "tellumar_add_fuzzer($name " fuzz/*/CMakeLists.txt | head -n 1)")
  corpus=""
  [ -d "$dir/corpus" ] && corpus="$dir/corpus"
  work=$(mktemp -d)
  echo "== $name (${seconds}s, seeds: ${corpus:-none})"
  "$target" -max_total_time="$seconds" -malloc_limit_mb=256 "$work" ${corpus:+"$corpus"}
  rm -rf "$work"
done
