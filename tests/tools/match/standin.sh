#!/bin/sh
# A stand-in xboard engine for the match watchdog's tests. It answers the
# handshake, plays one fixed move from the start position (Nf3 or Nf6, legal
# after any first move), then fails as its mode says:
#   die      exits (status 0) after its first move
#   stall    stops answering after its first move, deaf to TERM
#   mute     never answers ping, so no game can start
#   crash    ends by SIGSEGV after its first move
#   illegal  answers with an illegal move
#   slow     thinks past its clock before its first move
#   die-first-N  dies as "die" in its first N runs in its working directory,
#            then runs the engine command that follows the mode
mode=${1:-die}
case $mode in
  die-first-*)
    runs=$(cat runs 2>/dev/null || echo 0)
    if [ "$runs" -ge "${mode#die-first-}" ]; then shift; exec "$@"; fi
    echo $((runs + 1)) > runs
    mode=die ;;
esac
plies=0
force=0

my_move() {
  case $mode in
    illegal) echo "move e2e5"; return ;;
    slow) sleep 20 ;;
  esac
  if [ $((plies % 2)) -eq 0 ]; then echo "move g1f3"; else echo "move g8f6"; fi
  plies=$((plies + 1))
  case $mode in
    die) exit 0 ;;
    crash) kill -SEGV $$ ;;
    stall) trap '' TERM INT HUP; exec sleep 300 ;;
  esac
}

while read -r cmd rest; do
  case $cmd in
    protover) echo "feature myname=\"stand-in $mode\" usermove=1 setboard=1 ping=1 sigint=0 sigterm=0 done=1" ;;
    ping) [ "$mode" = mute ] || echo "pong $rest" ;;
    new) plies=0; force=0 ;;
    force) force=1 ;;
    go) force=0; my_move ;;
    usermove) plies=$((plies + 1)); [ $force = 1 ] || my_move ;;
    quit) exit 0 ;;
  esac
done
