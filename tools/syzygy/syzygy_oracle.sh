#!/usr/bin/env bash
# The engine's Syzygy probes and root moves against Debian's fathom program on
# random 3-4 piece positions, in both search styles (1000 each by default).
#   tools/syzygy/syzygy_oracle.sh [BUILD_DIR] [COUNT]
# The tables are ../shared/testdata/syzygy (KERTO_SYZYGY_DIR overrides).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# The searches run in /tmp (for their logs), so both folders are made absolute.
build=$(cd "${1:-$root/build}" && pwd)
count=${2:-1000}
tables=$(cd "${KERTO_SYZYGY_DIR:-$root/../shared/testdata/syzygy}" && pwd)
status=0
for style in modern classic; do
  echo "== $style"
  (cd /tmp && "$build/kerto-syzygy-oracle" --tables "$tables" --count "$count" --seed 1 --style "$style") | tail -n 20 || status=1
done
exit $status
