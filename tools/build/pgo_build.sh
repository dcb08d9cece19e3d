#!/usr/bin/env bash
# tools/build/pgo_build.sh [BUILD_DIR]: the profile-guided, link-time optimised
# Release build in one command (default folder build-pgo).
#  1. instrumented build of the benchmark programs;
#  2. training: kerto-bench in both search styles and kerto-perft, which link
#     the same core as the engine, write the profile;
#  3. the optimised build of everything from that profile;
#  4. the bench signature tests in that build, since the profile must not
#     change a single node.
# Extra cmake arguments may come in CMAKE_ARGS (e.g. -DKERTO_NATIVE=ON).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$source_dir/build-pgo}")
profile="$build/pgo-profile"
jobs=${JOBS:-4}
classic_depth=${TRAIN_DEPTH_CLASSIC:-7}
modern_depth=${TRAIN_DEPTH_MODERN:-12}
read -r -a extra <<< "${CMAKE_ARGS:-}"

configure() {
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKERTO_LTO=ON -DKERTO_PGO="$1" \
    -DKERTO_PGO_DIR="$profile" "${extra[@]}" > /dev/null
}

echo "== instrumented build in $build"
rm -rf "$profile"
configure generate
cmake --build "$build" -j"$jobs" --target kerto-bench kerto-perft

echo "== training (kerto-bench: Classic $classic_depth, Modern $modern_depth; kerto-perft 5)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && "$build/kerto-bench" --style classic "$classic_depth" > /dev/null &&
  "$build/kerto-bench" --style modern "$modern_depth" > /dev/null && "$build/kerto-perft" 5 > /dev/null)

echo "== optimised build"
configure use
cmake --build "$build" -j"$jobs"

echo "== bench signatures"
ctest --test-dir "$build" -R BenchSignature --output-on-failure
(cd "$scratch" && "$build/kerto-bench" --style classic 5 | tail -2 && "$build/kerto-bench" | tail -2)
