# shellcheck shell=bash
# Sourced by the fastchess scripts (sprt.sh, gauntlet.sh, book_match.sh).
#
#   run_fastchess FASTCHESS OUT QUIET REPORT_START ARGS...
#
# Runs FASTCHESS with ARGS in OUT (fastchess writes its config.json into the
# working directory), keeps the command in OUT/command.txt and the whole
# output in OUT/output.txt, shows the output without the lines matching the
# regular expression QUIET, then prints the last report block (from the
# last line matching REPORT_START on) and keeps it in OUT/report.txt.
# Returns fastchess's exit status.
run_fastchess() {
  local fastchess=$1 out=$2 quiet=$3 report_start=$4 status=0
  shift 4
  printf '%q ' "$fastchess" "$@" >"$out/command.txt"
  echo >>"$out/command.txt"
  (
    cd "$out" || exit 2
    set +e
    "$fastchess" "$@" 2>&1 | tee "$out/output.txt" | grep -vE "$quiet"
    exit "${PIPESTATUS[0]}"
  ) || status=$?
  awk -v start="$report_start" '$0 ~ start { block = "" } { block = block $0 "\n" } END { printf "%s", block }' \
    "$out/output.txt" | grep -vE '^(Started|Finished) game' >"$out/report.txt"
  echo "===== final report (also in $out/report.txt)"
  cat "$out/report.txt"
  return "$status"
}
