#!/usr/bin/env bash
# OpenBench's own client code against the engine that "make EXE=" builds,
# as a client builds it: the client's bench parser with its determinism
# check and the README's count, and its genfens collector; and the PGNs the
# client uploads, read by kerto-datagen --from-pgn; the options that
# tools/openbench/Kerto.json sets (client_check.py).
# The client code is read from ../shared/vendor/openbench-client beside the
# repository (or $KERTO_SHARED/vendor/openbench-client), unchanged and not
# copied; without it, or without a python3 that has requests, the test is
# skipped with a message.
#   tests/tools/openbench/client_test.sh SOURCE_DIR BUILD_DIR [JOBS]
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
jobs=${3:-2}
skip() {
  echo "client_test: skipped: $*"
  exit 77
}
fail() {
  echo "client_test: FAIL: $*"
  exit 1
}

shared=${KERTO_SHARED:-$src/../shared}
client=$shared/vendor/openbench-client
[ -f "$client/bench.py" ] && [ -f "$client/genfens.py" ] || skip "no OpenBench client code in $client"
python=""
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import requests' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || skip "no python3 with the requests module (Debian's python3-requests)"

# OpenBench hands the test's network to the build as EVALFILE=PATH: here a
# copy of the shipped one, so that the README's count still holds.
work=$build/testwork/openbench_client
mkdir -p "$work/Engines" "$work/Networks"
rm -f "$work/Engines/kerto-ob"
cp "$src/data/kerto.nnue" "$work/Networks/test.nnue"
make -C "$src" -j"$jobs" BUILD_DIR="$work/build-make" EXE="$work/Engines/kerto-ob" \
  EVALFILE="$work/Networks/test.nnue" >"$work/make.log" 2>&1 ||
  { tail -30 "$work/make.log"; fail "make EXE=$work/Engines/kerto-ob"; }
grep -qx "KERTO_NETWORK_FILE:FILEPATH=$work/Networks/test.nnue" "$work/build-make/CMakeCache.txt" ||
  fail "make did not hand EVALFILE to the build"
expected=$(sed -n 's/^ *Bench: \([0-9][0-9]*\) *$/\1/p' "$src/README.md")
[ -n "$expected" ] || fail "no Bench: N line in the README"
cd "$work"
"$python" "$src/tests/tools/openbench/client_check.py" "$client" Engines/kerto-ob "$expected" \
  "$build/kerto-datagen" "$src/tests/data/openbench/datagen_games.pgn" "$src/tools/openbench/Kerto.json" ||
  fail "OpenBench's client code refused the engine's output"
