#!/usr/bin/env bash
# Checks that the includes of the source tree run one way: a file includes
# headers of its own folder and of lower floors, never of a higher floor nor
# of another folder on its own floor, except the leaves listed below. Prints
# every include against the order and fails if there is one.
#
#   tools/build/check_includes.sh [SRC_DIR]    (default: the project's src)
set -euo pipefail
src=${1:-"$(dirname "$0")/../../src"}

# Floors, lowest first. Files directly in the source folder (main.cpp) are
# the top floor.
declare -A floor=(
  [position]=0 [movegen]=1 [eval]=2 [nnue]=2 [tablebase]=2 [search]=3 [book]=4 [report]=4
  [engine]=5 [xboard]=6 [uci]=6 [entry]=7 [.]=8
)
# Leaves any floor may include. Shared state and constants, and the
# prototypes of a higher floor's functions for the calls the design makes
# upwards (the root search into the book, the thinking output and the game
# log; book building into the engine). A leaf itself includes only the
# position vocabulary.
declare -A leaf=(
  [search/scores.h]=1 [search/hash_table.h]=1 [search/settings.h]=1 [search/thread_flags.h]=1
  [report/output.h]=1 [report/stats.h]=1
  [report/thinking.h]=1 [report/game_log.h]=1 [book/book.h]=1
  [engine/book_calls.h]=1
)

# The search floor holds the two styles, each in a folder of its own, above
# what both share: a style never includes the other, and a shared file
# includes neither, except where the two meet (the root search that picks
# the style the settings name).
style_of() {  # classic, modern, or shared for a path below search/
  case $1 in
    search/classic/*) echo classic ;;
    search/modern/*) echo modern ;;
    *) echo shared ;;
  esac
}
declare -A meeting=([search/search_root.cpp]=1)

faults=0
fault() {
  echo "$1: $2"
  faults=$((faults + 1))
}

while IFS= read -r file; do
  rel=${file#"$src"/}
  folder=.
  [[ $rel == */* ]] && folder=${rel%%/*}
  if [[ -z ${floor[$folder]+set} ]]; then
    fault "$rel" "folder $folder has no floor"
    continue
  fi
  is_leaf=0
  [[ -n ${leaf[$rel]+set} ]] && is_leaf=1
  while IFS= read -r line; do
    number=${line%%:*}
    target=${line#*\"}
    target=${target%%\"*}
    [[ $target == */* ]] || continue  # a header beside the file
    to=${target%%/*}
    where="$rel:$number"
    if [[ -z ${floor[$to]+set} ]]; then
      fault "$where" "includes $target, from a folder with no floor"
    elif (( is_leaf )) && [[ $to != position ]]; then
      fault "$where" "leaf includes $target"
    elif [[ $to == "$folder" && $to == search ]]; then
      from_style=$(style_of "$rel")
      to_style=$(style_of "$target")
      if [[ $to_style != shared && $from_style != "$to_style" ]]; then
        if [[ $from_style != shared ]]; then
          fault "$where" "includes $target from the other style's folder"
        elif [[ -z ${meeting[$rel]+set} ]]; then
          fault "$where" "includes $target, a style's file, from what both styles share"
        fi
      fi
    elif [[ $to == "$folder" ]]; then
      :
    elif [[ -n ${leaf[$target]+set} ]]; then
      :
    elif (( floor[$to] >= floor[$folder] )); then
      fault "$where" "includes $target from floor ${floor[$to]} on floor ${floor[$folder]}"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if (( faults > 0 )); then
  echo "$faults includes against the order"
  exit 1
fi
echo "includes run one way"
