#!/usr/bin/env python3
"""An engine behind a slow line: starts the engine given and passes every
line between it and the GUI on after a delay, half the latency each way,
in order. A GUI's clock then counts the whole latency against the engine,
as over a network or a loaded machine's pipes.

    tools/match/latency.py MS ENGINE [ARGS...]

fastchess plays it as any engine (cmd=tools/match/latency.py args="100 build/kerto").
"""

import subprocess
import sys
import threading
import queue
import time


def relay(source, sink, delay, close_sink):
    """Copies lines from source to sink, each `delay` seconds after it came;
    at the end of the source, closes the sink if asked."""
    lines = queue.Queue()

    def read():
        for line in iter(source.readline, b""):
            lines.put((time.monotonic() + delay, line))
        lines.put((None, None))

    threading.Thread(target=read, daemon=True).start()
    while True:
        due, line = lines.get()
        if line is None:
            break
        wait = due - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        try:
            sink.write(line)
            sink.flush()
        except (BrokenPipeError, ValueError):
            break
    if close_sink:
        try:
            sink.close()
        except (BrokenPipeError, ValueError):
            pass


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    one_way = float(sys.argv[1]) / 2000.0
    engine = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    # The GUI's end of input closes the engine's, so that it ends as it would.
    threading.Thread(target=relay, args=(sys.stdin.buffer, engine.stdin, one_way, True), daemon=True).start()
    relay(engine.stdout, sys.stdout.buffer, one_way, False)
    # The engine's output ended: it quit (or died); so does the line.
    sys.exit(engine.wait())


if __name__ == "__main__":
    main()
