#!/usr/bin/env bash
# Builds a release of the three programs and the Debian package, and prints the package's path.
#   scripts/package.sh
#   sudo apt install ./build/package/tellumar_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh >&2

build=${TELLUMAR_PACKAGE_BUILD:-build/package}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# Debian's hardening (fortified calls, stack protector, read-only relocations bound at start),
# without the debug information the package would strip again anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cppflags=$(dpkg-buildflags --get CPPFLAGS)

# Only the installed programs are built: install does not build "all" first (no tests, no
# benchmarks, no developer tools), which keeps the package affordable inside the test run.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTELLUMAR_TESTS=OFF -DTELLUMAR_BENCH=OFF -DTELLUMAR_SANITIZE=OFF -DTELLUMAR_GUI=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  "${launcher[@]}" >&2
cmake --build "$build" -j "$(nproc)" --target tellumar tellumar-cli tellumar-meter-sim tellumar_package_files >&2

rm -f "$build"/tellumar_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$(realpath "$build")" >&2
deb=$(ls "$build"/tellumar_*.deb)
echo "$(realpath "$deb")"
