#!/usr/bin/env bash
# Runs the fuzz targets for a fixed number of inputs each and reports, per
# target, the inputs run, their rate, the coverage of the corpus (libFuzzer's
# cov and ft) and any fault. Fails when an input crashed a target, leaked,
# ran out of memory or hung (over -t seconds); the input is then in
# OUT/crashes/TARGET, to be kept with tools/fuzz/keep.sh.
#   tools/fuzz/run.sh [-b BUILD] [-n INPUTS] [-j JOBS] [-p PARALLEL] [-t SECONDS] [-o OUT] [TARGET...]
#     -b  the fuzz build folder (build-fuzz; tools/fuzz/build.sh makes it)
#     -n  inputs per target (100000), shared out among the jobs
#     -j  processes per target (1): libFuzzer's -jobs, each on its own core
#     -p  targets at once (1); at most JOBS x PARALLEL processes run
#     -t  seconds after which one input counts as a hang (10)
#     -o  output folder (fuzz-out): corpora, crashes, logs; a corpus left
#         there by an earlier run is run on, so runs add up
# Targets: all nine by default (fen epd book_text polyglot book_file network
# training_data xboard uci).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-fuzz
inputs=100000
jobs=1
parallel=1
hang=10
out=$root/fuzz-out
while getopts "b:n:j:p:t:o:h" opt; do
  case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    n) inputs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    p) parallel=$OPTARG ;;
    t) hang=$OPTARG ;;
    o) mkdir -p "$OPTARG" && out=$(cd "$OPTARG" && pwd) ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fen epd book_text polyglot book_file network training_data xboard uci)
mkdir -p "$out"

# One target: corpus, then the run in a working folder of its own (the
# engine writes eval.csv and the like where it runs).
run_target() {
  local t=$1 bin=$build/kerto-fuzz-$1
  local corpus=$out/corpus/$t crashes=$out/crashes/$t work=$out/work/$t
  mkdir -p "$corpus" "$crashes" "$work"
  rm -f "$work"/*.log "$out/result-$t"
  [ -x "$bin" ] || { echo "$t: no $bin (tools/fuzz/build.sh)" >"$out/result-$t"; return; }
  [ -n "$(ls -A "$corpus")" ] || "$root/tools/fuzz/corpus.sh" "$t" "$corpus"
  local dict=()
  [ -f "$root/tests/fuzz/dictionaries/$t.dict" ] && dict=(-dict="$root/tests/fuzz/dictionaries/$t.dict")
  local start=$SECONDS status=0
  # Inputs up to 4 KB: the network target lays short inputs over whole networks.
  local options=(-timeout="$hang" -rss_limit_mb=3072 -max_len=4096 -print_final_stats=1
                 -artifact_prefix="$crashes/" "${dict[@]}")
  if [ "$jobs" -le 1 ]; then
    (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$bin" "${options[@]}" -runs="$inputs" "$corpus" >"$work/fuzz-0.log" 2>&1) || status=$?
  else
    (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$bin" "${options[@]}" -runs=$(((inputs + jobs - 1) / jobs)) \
       -jobs="$jobs" -workers="$jobs" "$corpus" >"$work/jobs.out" 2>&1) || status=$?
  fi
  local seconds=$((SECONDS - start))
  # Inputs: what each process reports as done (or reached, if it stopped).
  local done=0 n
  for log in "$work"/fuzz-*.log; do
    n=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    done=$((done + ${n:-0}))
  done
  # Coverage of the whole corpus, read once more.
  local cov
  cov=$(cd "$work" && "$bin" -runs=0 "${options[@]}" "$corpus" 2>&1 | grep -E '(INITED|DONE)' | tail -1 |
        sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 \2 \3/')
  local faults
  faults=$(find "$crashes" -type f | wc -l)
  local rate=$((done / (seconds > 0 ? seconds : 1)))
  local verdict=ok
  [ "$status" -ne 0 ] || [ "$faults" -ne 0 ] && verdict=FAILED
  printf '%-14s %10d %9d %6d %6d %6d %6d %7d %s\n' "$t" "$done" "$rate" $cov "$faults" "$seconds" "$verdict" \
    >"$out/result-$t"
  if [ "$verdict" != ok ]; then
    grep -hE 'ERROR|SUMMARY|fuzz target:|Test unit written' "$work"/fuzz-*.log | head -20 >>"$out/result-$t"
  fi
}

running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

printf '%-14s %10s %9s %6s %6s %6s %6s %7s %s\n' target inputs inputs/s cov ft corpus faults seconds result
failed=0
for t in "${targets[@]}"; do
  cat "$out/result-$t"
  grep -q ' ok$' "$out/result-$t" || failed=1
done
[ "$failed" = 0 ] || { echo "fuzz: FAILED (inputs in $out/crashes; keep each with tools/fuzz/keep.sh)"; exit 1; }
echo "fuzz: no crash, leak, out-of-memory or hang"
