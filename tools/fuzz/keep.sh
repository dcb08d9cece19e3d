#!/usr/bin/env bash
# Keeps an input that crashed or hung a target as a regression case of the
# normal test suite (tests/fuzz/regressions/TARGET/NAME, run by
# fuzz_regression_test through the same entry point), after checking that
# it still fails the fuzz build's target.
#   tools/fuzz/keep.sh TARGET INPUT NAME [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=$1 input=$2 name=$3
build=${4:-$root/build-fuzz}
if [ -x "$build/kerto-fuzz-$target" ]; then
  if (cd "$(mktemp -d)" && timeout 60 "$build/kerto-fuzz-$target" "$input" >/dev/null 2>&1); then
    echo "note: $input passes kerto-fuzz-$target now (kept all the same)"
  fi
fi
mkdir -p "$root/tests/fuzz/regressions/$target"
cp "$input" "$root/tests/fuzz/regressions/$target/$name"
echo "kept as tests/fuzz/regressions/$target/$name"
