#!/usr/bin/env bash
# The trainer's own tests (tools/nnue/test_train.py) under the interpreter
# that has Debian's torch and numpy; exits 77 (skipped) where they are missing.
#   tests/tools/nnue/trainer_test.sh SOURCE_DIR
set -euo pipefail
python=/usr/bin/python3
if ! "$python" -c 'import torch, numpy' 2>/dev/null; then
  echo "skipped: $python has no torch and numpy (apt-get install python3-torch python3-numpy)"
  exit 77
fi
cd "$1"
exec "$python" -m unittest tools/nnue/test_train.py
