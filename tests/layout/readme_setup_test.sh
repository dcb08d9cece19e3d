#!/usr/bin/env bash
# Runs the README's set-up commands (its indented lines that install with
# apt-get, then build), as they stand there, on a simulated fresh machine: a PATH of
# stand-ins for dpkg (every package missing), apt-get (empty package lists
# until "update"), id, cmake, ctest and the engine, each logging its call,
# and no sudo. Each command must fetch the lists, then install exactly its
# missing packages, then build and start the engine or run the tests; as
# root without sudo and as a user with sudo, in sh and in bash. With every
# package installed it installs nothing and builds; when "apt-get update"
# fails it builds nothing and fails. Prints each fault and fails if there
# is one.
#
#   tests/layout/readme_setup_test.sh [SOURCE_DIR]
set -uo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
readme=$root/README.md

faults=0
fault() {
  echo "$1" >&2
  faults=$((faults + 1))
}

# The set-up commands: those that install, then build.
mapfile -t commands < <(grep -E '^    .*apt-get install.*cmake -S \. -B build' "$readme" | sed 's/^    //')
[ ${#commands[@]} -ge 2 ] || { echo "README.md has ${#commands[@]} set-up commands, not 2 or more" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
machine=$work/machine
mkdir -p "$machine/bin" "$machine/bin-sudo" "$machine/tools"
# The real tools the commands may use besides the stand-ins; sudo is none.
for tool in sh bash grep sed cat mkdir chmod touch; do
  ln -s "$(command -v "$tool")" "$machine/tools/$tool"
done

# Each stand-in appends its call to $SIM/calls.
stand_in() {
  printf '#!/bin/sh\necho "%s $*" >>"$SIM/calls"\n%s\n' "$1" "$2" >"$machine/bin/$1"
  chmod +x "$machine/bin/$1"
}
stand_in dpkg '[ "$1" = -s ] || exit 2; shift; s=0
for p in "$@"; do
  if grep -q -x -F "$p" "$SIM/installed" 2>/dev/null; then printf "Package: %s\nStatus: install ok installed\n\n" "$p"
  else echo "dpkg-query: package '"'"'$p'"'"' is not installed" >&2; s=1; fi
done; exit $s'
stand_in apt-get 'case $1 in
  update) [ -z "$SIM_UPDATE_FAILS" ] || exit 100; touch "$SIM/lists" ;;
  install)
    [ "$(id -u)" = 0 ] || { echo "E: are you root?" >&2; exit 100; }
    [ -f "$SIM/lists" ] || { echo "E: Unable to locate package $3" >&2; exit 100; }
    shift 2; for p in "$@"; do echo "$p" >>"$SIM/installed"; done ;;
esac'
stand_in id '[ "$1" = -u ] && echo "$SIM_UID"'
stand_in cmake 'case $1 in
  -S) mkdir -p build && printf "#!/bin/sh\necho \"kerto \$*\" >>\"\$SIM/calls\"\n" >build/kerto && chmod +x build/kerto ;;
esac'
stand_in ctest ':'
# sudo, for the user: it runs the command as root.
printf '#!/bin/sh\necho "sudo $*" >>"$SIM/calls"\nSIM_UID=0 exec "$@"\n' >"$machine/bin-sudo/sudo"
chmod +x "$machine/bin-sudo/sudo"

# Runs command $1 with the shell $2 as user $3 (0 for root; others get
# sudo), with the packages $4 installed already; "fail-update" as $5 makes
# apt-get update fail. Leaves the calls in $SIM/calls and the status in
# $status.
run() {
  SIM=$(mktemp -d "$work/run.XXXX")
  mkdir "$SIM/tree"
  : >"$SIM/calls"
  printf '%s\n' $4 >"$SIM/installed"
  local path="$machine/bin:$machine/tools"
  [ "$3" = 0 ] || path="$machine/bin-sudo:$path"
  (cd "$SIM/tree" && env -i PATH="$path" HOME="$SIM" SIM="$SIM" SIM_UID="$3" \
    SIM_UPDATE_FAILS="$([ "${5:-}" = fail-update ] && echo 1)" "$2" -c "$1" >"$SIM/output" 2>&1)
  status=$?
}

# The calls of the last run, less the looks of dpkg and id and those sudo ran.
calls() {
  grep -v -E '^(dpkg|id) ' "$SIM/calls" | sed 's/ *$//' |
    awk 'prev ~ /^sudo / && substr(prev, 6) == $0 { prev = ""; next } { print; prev = $0 }'
}

# The packages the last run asked dpkg about, in order, once each.
asked() { sed -n 's/^dpkg -s //p' "$SIM/calls" | tr ' ' '\n' | awk 'NF && !seen[$0]++' | tr '\n' ' ' | sed 's/ $//'; }
# The packages of the last run's "apt-get install" calls (their options
# left out).
installed() { calls | sed -n 's/^\(sudo \)\{0,1\}apt-get install //p' | tr ' ' '\n' | grep -v '^-' | tr '\n' ' ' | sed 's/ $//'; }
# The calls after the last apt-get: the build and its end.
build_calls() { calls | awk '/apt-get / { n = NR } { line[NR] = $0 } END { for (i = n + 1; i <= NR; i++) print line[i] }'; }

for command in "${commands[@]}"; do
  short=${command:0:60}...
  for shell in sh bash; do
    for user in 0 1000; do
      sudo=""
      [ "$user" = 0 ] || sudo="sudo "
      where="$shell, uid $user, fresh machine, $short"
      run "$command" "$shell" "$user" ""
      [ "$status" = 0 ] || fault "$where: status $status: $(cat "$SIM/output")"
      packages=$(asked)
      [ -n "$packages" ] || fault "$where: dpkg was asked about no package"
      first_two=$(calls | head -2 | sed 's/\(apt-get install\) .*/\1/')
      [ "$first_two" = "$(printf '%sapt-get update\n%sapt-get install' "$sudo" "$sudo")" ] ||
        fault "$where: the package lists are not fetched, then the packages installed${sudo:+, through sudo}:
$(calls)"
      [ "$(installed)" = "$packages" ] || fault "$where: installed '$(installed)', not the missing '$packages'"
      build=$(build_calls)
      grep -q -x 'cmake -S . -B build' <<<"$(head -1 <<<"$build")" && grep -q -E '^(kerto|ctest)( |$)' <<<"$(tail -1 <<<"$build")" ||
        fault "$where: no build and start or test after the install:
$(calls)"
    done
    # Everything there: no apt-get, the same build.
    run "$command" "$shell" 0 "$packages"
    [ "$status" = 0 ] && [ "$(calls)" = "$build" ] || fault "$shell, all installed, $short: status $status, calls
$(calls)"
    # One package there already: only the others are installed.
    first=${packages%% *}
    run "$command" "$shell" 0 "$first"
    [ "$(installed)" = "${packages#* }" ] || fault "$shell, $first installed, $short: installed '$(installed)'"
    # No package lists to be had: nothing is installed or built.
    run "$command" "$shell" 0 "" fail-update
    [ "$status" != 0 ] && [ "$(calls)" = "apt-get update" ] || fault "$shell, apt-get update fails, $short: status $status, calls
$(calls)"
  done
done

if [ $faults -gt 0 ]; then
  echo "$faults faults in the README's set-up commands" >&2
  exit 1
fi
echo "${#commands[@]} set-up commands of the README work on a fresh machine, as root and through sudo"
