#!/usr/bin/env bash
# Checks that the paths the READMEs name exist: every tools/, tests/, src/
# and data/ path of a command or a table (outside paths such as ../shared
# are not the repository's, nor are those git ignores), every build/kerto-NAME program a tool target
# of tools/tools.cmake, and every file a tools/ folder's README lists in its
# folder. Prints each one missing and fails if there is one.
#
#   tests/layout/readme_paths.sh [SOURCE_DIR [README...]]
#   (default: the project and its READMEs)
set -uo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
shift || true
cd "$root" || exit 2
if (( $# > 0 )); then
  readmes=("$@")
else
  # The tracked READMEs (not the fixtures of these tests, nor what a
  # package manager unpacked); outside a checkout those of the top folders.
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t readmes < <(git ls-files 'README.md' '*/README.md' | grep -v '^tests/layout/')
  else
    readmes=(README.md)
    for readme in */README.md */*/README.md; do
      [[ -f $readme ]] && readmes+=("$readme")
    done
  fi
fi

faults=0
missing() {
  echo "$1: $2"
  faults=$((faults + 1))
}

for readme in "${readmes[@]}"; do
  [[ -f $readme ]] || { missing "$readme" "no such README"; continue; }
  # A path starts a word: after a blank, a quote, a bracket or a backtick.
  while IFS= read -r path; do
    path=${path:1}
    # A folder git ignores (data/gen/) holds what runs make, never files of
    # the repository; named without its slash, and absent as in a fresh
    # clone, it is matched as a folder.
    git check-ignore -q "$path" 2>/dev/null && continue
    git check-ignore -q "$path/" 2>/dev/null && continue
    compgen -G "$path" >/dev/null || missing "$readme" "$path does not exist"
  done < <(grep -oE '(^|[[:space:]`"(=])(tools|tests|src|data)/[A-Za-z0-9_./*-]*[A-Za-z0-9_*]' "$readme" |
           sed -E 's/^[^tsd]/ /; s/^([tsd])/ \1/' | sort -u)
  while IFS= read -r program; do
    [[ $program == kerto ]] && continue
    grep -qE "^kerto_tool\\($program " tools/tools.cmake || missing "$readme" "build/$program is no program of the build"
  done < <(grep -oE 'build/kerto(-[a-z0-9-]+)?' "$readme" | sed 's|build/||' | sort -u)
  # A tools/ folder's README lists its own files by name.
  if [[ $readme == tools/*/README.md ]]; then
    folder=$(dirname "$readme")
    while IFS= read -r name; do
      [[ -e $folder/$name ]] || missing "$readme" "$folder/$name does not exist"
    done < <(grep -oE '^\| `[A-Za-z0-9_.]+\.(sh|py|cpp|h|txt)`' "$readme" | sed -E 's/^\| `//; s/`$//')
  fi
done

if (( faults > 0 )); then
  echo "$faults paths the READMEs name are missing"
  exit 1
fi
echo "every path the READMEs name exists"
