#!/usr/bin/env bash
# Kerto against an xboard or UCI engine (UCI through polyglot) through a
# headless xboard, one fresh xboard per game under a watchdog; prints the
# games, the score and an Elo estimate. The work is in tools/match/match.py:
# `tools/match/match.sh -h` lists the options.
#
#   tools/match/match.sh -e build/kerto -x "phalanx -l-" -g 20 -t 0:30 -m 40 \
#                  -b ../shared/testdata/openings-lichess.epd -o out
#   tools/match/match.sh -e build/kerto -u toga2 -U Hash=16 -g 4 -t 0:10 -i 0.1
#
# Needs xboard, xvfb (Xvfb) and python3; polyglot for a UCI opponent.
exec python3 "$(dirname "$0")/match.py" "$@"
