#!/bin/sh
# Regenerates the golden images of the score painting tests
# (tests/render/golden/*.png) after an intended change of the look.
# Usage: tools/update_render_goldens.sh [build folder, default build-test]
# Look at the new images before committing them.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-test"}
cmake --build "$build" --target test_render_score_painting_golden_test
ZOZA_UPDATE_GOLDENS=1 QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
    "$build/tests/test_render_score_painting_golden_test"
echo "Golden images written to $root/tests/render/golden/"
