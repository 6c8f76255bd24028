#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; then runs the window, shell
# and network tests again from an optimised build.
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zoza_install_packages

build=build-test
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZOZA_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DCMAKE_C_FLAGS_DEBUG="-g1 -O1"
cmake --build "$build" -j "$jobs"

# Qt keeps some allocations for the life of the process; leaks are not checked.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

# The window, shell and network tests once more from an optimised build: a
# fault that depends on timing (an object freed while a call still uses it)
# can stay hidden in the slower sanitizer build. The GP7/8 import's tests run
# there too: its memory bound is checked only without the sanitizer, whose
# shadow memory leaves no address-space limit to test.
optimised=build-test-optimised
cmake -S . -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOZA_BUILD_BENCH=OFF
cmake --build "$optimised" -j "$jobs" --target test_mainwindow test_shell test_songsterr test_gp_gpif
ctest --test-dir "$optimised" --output-on-failure -j "$jobs" --timeout 600 -L '^test_(mainwindow|shell|songsterr|gp_gpif)$'
