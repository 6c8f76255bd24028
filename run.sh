#!/usr/bin/env bash
# Installs what is missing, builds an optimised program and starts it:
#   ./run.sh [score]
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
zoza_install_packages

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOZA_BUILD_TESTS=OFF -DZOZA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting without a window (QT_QPA_PLATFORM=offscreen)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "./$build/Zoza Zororo" "$@"
