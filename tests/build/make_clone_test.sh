#!/usr/bin/env bash
# What a build farm does with Kerto: a clean clone of the committed tree
# builds with "make EXE=NAME"; the binary, copied alone to an empty folder,
# answers "uci" and prints the same bench count on three runs, the count the
# README quotes; "make clean" takes the build and the binary away again.
#   tests/build/make_clone_test.sh [REPO] [JOBS]
set -euo pipefail
repo=${1:-"$(cd "$(dirname "$0")/../.." && pwd)"}
jobs=${2:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "make_clone_test: FAIL: $*"
  exit 1
}

git clone --quiet "$repo" "$work/clone"
make -C "$work/clone" -j"$jobs" EXE=kerto-x >"$work/make.log" 2>&1 || { cat "$work/make.log"; fail "make EXE=kerto-x"; }
[ -x "$work/clone/kerto-x" ] || fail "no ./kerto-x after make"

mkdir "$work/empty"
cp "$work/clone/kerto-x" "$work/empty/"
cd "$work/empty"
printf 'uci\nquit\n' | ./kerto-x | grep -qx uciok || fail "no uciok"

quoted=$(sed -n 's/^ *Bench: \([0-9][0-9]*\) *$/\1/p' "$work/clone/README.md")
[ -n "$quoted" ] || fail "no Bench: N line in the README"
for run in 1 2 3; do
  count=$(./kerto-x bench | sed -n 's/^Nodes searched: \([0-9][0-9]*\) nodes$/\1/p')
  [ "$count" = "$quoted" ] || fail "bench run $run: '$count' nodes, the README says $quoted"
done

make -C "$work/clone" EXE=kerto-x clean >/dev/null
[ ! -e "$work/clone/kerto-x" ] && [ ! -e "$work/clone/build-make" ] || fail "make clean left the build behind"
echo "make_clone_test: a clean clone builds with make, and benches $quoted nodes three times"
