#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then
# builds the Debian package and checks it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=${TELLUMAR_TEST_BUILD:-build/test}
# ccache, where the machine has it, makes a rebuild after a small change quick; it is not needed.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELLUMAR_SANITIZE=ON -DTELLUMAR_BENCH=ON "${launcher[@]}"
cmake --build "$build" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300

# The Debian package: a release build of its own, unpacked and checked (see the script).
bash tests/package/check-package.sh
