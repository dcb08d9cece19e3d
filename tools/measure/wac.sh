#!/usr/bin/env bash
# Win at Chess (or any EPD suite with bm/am moves in SAN) on a UCI engine at
# a fixed time a position, judged by build/kerto-epd with Kerto's own SAN
# reader and move generator. Prints the missed positions, "solved: S/T" and
# the median depth reached.
#
#   tools/measure/wac.sh [-e ENGINE] [-d DIR] [-t MS] [-f EPD] [-O NAME=VALUE]... [-v]
#
#   -e  UCI engine command (default: build/kerto, run in build/ with OwnBook=false);
#       Debian engines by name: toga2, stockfish, glaurung, "gnuchess -u"
#   -d  the engine's working directory (default: the engine binary's directory)
#   -t  milliseconds a position (default 1000)
#   -f  the suite (default ../shared/testdata/wac.epd beside this repository)
#   -O  a UCI option, repeatable: -O Style=Classic, -O Threads=1, -O Hash=64
#   -v  print every position, solved or not
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
engine=""
dir=""
ms=1000
suite="$root/../shared/testdata/wac.epd"
options=()
verbose=()
while getopts "e:d:t:f:O:v" opt; do
  case $opt in
    e) engine=$OPTARG ;;
    d) dir=$OPTARG ;;
    t) ms=$OPTARG ;;
    f) suite=$OPTARG ;;
    O) options+=(--option "$OPTARG") ;;
    v) verbose=(--verbose) ;;
    *) sed -n '2,18p' "$0"; exit 2 ;;
  esac
done
export PATH="/usr/games:$PATH"
tool="$root/build/kerto-epd"
[ -x "$tool" ] || { echo "wac: build $tool first (cmake --build build)" >&2; exit 2; }
if [ -z "$engine" ]; then
  engine="$root/build/kerto"
  options=(--option OwnBook=false "${options[@]}")
fi
if [ -z "$dir" ]; then
  program=$(command -v "${engine%% *}" || true)
  [ -n "$program" ] || { echo "wac: no engine ${engine%% *}" >&2; exit 2; }
  dir=$(dirname "$program")
fi
echo "suite $suite, $ms ms a position, engine: $engine ${options[*]}"
exec "$tool" --engine "$engine" --dir "$dir" --ms "$ms" "${options[@]}" "${verbose[@]}" "$suite"
