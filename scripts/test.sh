#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test through CTest: every test of the
# program once, in a build with AddressSanitizer and UndefinedBehaviorSanitizer; then the program
# as it is shipped (optimized, no sanitizers), whose tests install it and build its Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
cmake --build build-asan -j "$jobs"
# One test more than the cores: many tests wait part of their time (sound played at its own
# speed, timers, the encoder's output), and the tests pass on a machine twice as loaded.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$((jobs + 1))"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF \
    -DVELMORA_INSTALL_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# As root (so in CI), the Debian package also goes into this system through apt-get, is started
# from the PATH and is removed again.
if [ "$(id -u)" -eq 0 ]; then
    rm -rf build/package
    cpack -G DEB --config build/CPackConfig.cmake -B build/package
    tests/install/check_system_install.sh build/package/velmora_*.deb \
        build/tests/install/libstartup_observer.so
fi
