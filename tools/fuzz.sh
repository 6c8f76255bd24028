#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build-fuzz and runs one:
#   tools/fuzz.sh <target> [seconds] [libFuzzer flags...]
# <target> is a name of fuzz/CMakeLists.txt (gp_decode, open, midi_import,
# songsterr, update_reply, preferences, libraries, clipboard). The run starts
# from the target's seeds and stored inputs and keeps its corpus in
# build-fuzz/corpus/<target>; what it finds lands in build-fuzz/findings/<target>/.
# A finding, once mended, is kept as a replay case in fuzz/inputs/<target>/
# (a target's first case also marks it INPUTS in fuzz/CMakeLists.txt).
# fuzz/<target>.dict, when there is one, gives the fuzzer the words of the format.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
zoza_packages+=(clang libclang-rt-14-dev)
zoza_install_packages

target=${1:?usage: tools/fuzz.sh <target> [seconds] [libFuzzer flags...]}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))
build=build-fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOZA_FUZZ=ON \
      -DZOZA_BUILD_TESTS=OFF -DZOZA_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
cmake --build "$build" --target "fuzz_$target" "fuzz_${target}_replay" -j "${ZOZA_JOBS:-4}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
"$build/fuzz/fuzz_${target}_replay" --write-seeds "$corpus"
inputs=()
[ -d "fuzz/inputs/$target" ] && inputs+=("fuzz/inputs/$target")
dict=()
[ -f "fuzz/$target.dict" ] && dict+=("-dict=fuzz/$target.dict")
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dict[@]}" "$@" "$corpus" "${inputs[@]}"
