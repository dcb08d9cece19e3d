#!/usr/bin/env bash
# The long run under load (kerto-soak): the engine of a build folder over
# both protocols for an hour by default, with the test tables
# (../shared/testdata/syzygy, or KERTO_SYZYGY_DIR) and the shipped network
# file; fails on any fault or a resident memory that is not steady.
#   tools/fuzz/soak.sh [-s SECONDS] [-S SEED] [-m PERCENT] [-t TRANSCRIPT] [BUILD]
#     3600 s, seed 1, memory within 2% of the baseline at the end, no transcript, build/
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=3600
seed=1
transcript=()
tolerance=2
while getopts "s:S:m:t:h" opt; do
  case $opt in
    s) seconds=$OPTARG ;;
    S) seed=$OPTARG ;;
    m) tolerance=$OPTARG ;;
    t) transcript=(--transcript "$OPTARG") ;;
    *) sed -n '2,8p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "${1:-$root/build}" && pwd)
tables=${KERTO_SYZYGY_DIR:-$root/../shared/testdata/syzygy}
if [ ! -d "$tables" ]; then
  echo "soak: no table folder $tables (KERTO_SYZYGY_DIR): the table paths name an empty folder"
  tables=$(mktemp -d)
fi
"$build/kerto-soak" --engine "$build/kerto" --syzygy "$tables" --network "$root/data/kerto.nnue" \
  --seconds "$seconds" --seed "$seed" --memory-tolerance "$tolerance" "${transcript[@]}"
