#!/usr/bin/env bash
# The network's whole path on a small scale: the data generator plays a few
# games, the trainer trains on them for a few seconds and writes a network
# and its check file, and the engine, given the network through EvalFile,
# must evaluate every check position exactly as the trainer did.
#   tests/tools/nnue/pipeline_test.sh BUILD_DIR SOURCE_DIR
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
"$build/kerto-datagen" -o data.bin --games 16 --workers 2 --nodes 800 --seed 11
"$python" "$source/tools/nnue/train.py" data.bin --out net.nnue --epochs 2 --batch-size 256 --threads 2 --seed 1
"$source/tests/nnue/check_network.sh" "$build/kerto" "$work/net.nnue" net.nnue.check
# A version 2 network: king buckets mirrored, output buckets, the factoriser.
"$python" "$source/tools/nnue/train.py" data.bin --out net2.nnue --epochs 2 --batch-size 256 --threads 2 --seed 1 \
  --hidden 128 --king-buckets 4 --output-buckets 3
"$source/tests/nnue/check_network.sh" "$build/kerto" "$work/net2.nnue" net2.nnue.check
