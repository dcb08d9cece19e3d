#!/usr/bin/env bash
# Builds the libFuzzer targets (kerto-fuzz-NAME) with clang under
# AddressSanitizer + UndefinedBehaviorSanitizer into a build folder.
#   tools/fuzz/build.sh [BUILD_DIR] [JOBS]      (build-fuzz, 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$root/build-fuzz}
jobs=${2:-4}
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DKERTO_FUZZ=ON -DKERTO_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$jobs" --target kerto-fuzz
