#!/usr/bin/env bash
# kerto-train against the reference trainer (tools/nnue/train.py) on a
# fixed tiny data set: both start from the same network and take full-batch
# steps, so that the order of the positions cannot matter; after each epoch
# their validation losses must agree within 1%, and the engine must
# evaluate both networks exactly as their check files say. Once for
# today's shape and once with king buckets, the factoriser and output
# buckets; and the named bucket maps are the same in both.
#   tests/tools/nnue/trainer_agreement_test.sh BUILD_DIR SOURCE_DIR
# Exits 77 (skipped) where Python's torch and numpy are missing.
set -euo pipefail
build=$1 source=$2
python=/usr/bin/python3
if ! "$python" -c 'import torch, numpy' 2>/dev/null; then
  echo "skipped: $python has no torch and numpy (apt-get install python3-torch python3-numpy)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/kerto-datagen" -o train.bin --games 16 --workers 2 --nodes 800 --seed 11 2>/dev/null
"$build/kerto-datagen" -o val.bin --games 6 --workers 2 --nodes 800 --seed 12 2>/dev/null
n=$(( ($(stat -c %s train.bin) - 32) / 32 ))
# The validation losses of each epoch, one a line.
losses() { sed -n 's/^epoch [0-9]*\/[0-9]*  train [0-9.]*  val \([0-9.]*\) .*/\1/p' "$1"; }
faults=0
for arch in "--hidden 128" "--hidden 128 --king-buckets 4 --output-buckets 3"; do
  # shellcheck disable=SC2086
  "$python" "$source/tools/nnue/train.py" train.bin --out start.nnue --epochs 0 --seed 3 --threads 2 $arch > /dev/null
  common=(train.bin --val-data val.bin --init start.nnue --epochs 6 --batch-size "$n" --lr 0.01 --threads 2 --progress 0)
  "$python" "$source/tools/nnue/train.py" "${common[@]}" --out torch.nnue > torch.log
  "$build/kerto-train" "${common[@]}" --out own.nnue > own.log
  paste <(losses torch.log) <(losses own.log) > both.txt
  [ "$(wc -l < both.txt)" -eq 6 ] || { echo "$arch: missing epochs"; cat torch.log own.log; exit 1; }
  while read -r reference own; do
    if ! awk -v a="$reference" -v b="$own" 'BEGIN { d = (a - b) / a; exit !(d < 0.01 && d > -0.01) }'; then
      echo "$arch: validation loss $own against the reference's $reference"
      faults=$((faults + 1))
    fi
  done < both.txt
  echo "$arch: validation losses (reference, kerto-train):"
  cat both.txt
  "$source/tests/nnue/check_network.sh" "$build/kerto" "$work/torch.nnue" torch.nnue.check
  "$source/tests/nnue/check_network.sh" "$build/kerto" "$work/own.nnue" own.nnue.check
done
# The named king bucket maps and output buckets are the same in both.
for buckets in mirror 4 8 12; do
  "$python" "$source/tools/nnue/train.py" train.bin --out a.nnue --epochs 0 --hidden 128 --threads 1 \
    --king-buckets $buckets --output-buckets 5 > /dev/null
  "$build/kerto-train" train.bin --out b.nnue --epochs 0 --hidden 128 --threads 1 \
    --king-buckets $buckets --output-buckets 5 > /dev/null
  if ! cmp -s <(head -c 192 a.nnue | tail -c +37 | head -c 4; head -c 192 a.nnue | tail -c +65) \
              <(head -c 192 b.nnue | tail -c +37 | head -c 4; head -c 192 b.nnue | tail -c +65); then
    echo "king buckets $buckets: the bucket tables differ"
    faults=$((faults + 1))
  fi
done
[ $faults -eq 0 ]
