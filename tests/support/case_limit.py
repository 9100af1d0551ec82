#!/usr/bin/env python3
"""Runs a GoogleTest program and stops it when one case outlives its limit.

usage: case_limit.py <seconds> <command> [argument ...]

CTest's timeout is for a whole program; a case stuck in a wait would hold
every later test up to it and then say nothing of where it stuck. Here each
case (and the start before the first, and the end after the last) gets
<seconds> from the line GoogleTest prints as it starts or ends a case. A
case past that is named, the program and what it started are killed, and
the exit status is 124. Otherwise the program's own status is returned.
"""
import os
import re
import signal
import subprocess
import sys
import threading
import time

STARTED = re.compile(rb"^\[ RUN      \] (\S+)")
ENDED = re.compile(rb"^\[ +(OK|FAILED|SKIPPED) +\] ")
STUCK = 124


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    limit = float(argv[1])
    # A session of its own: the program's children (the applications it
    # starts) go with it.
    program = subprocess.Popen(argv[2:], stdout=subprocess.PIPE, start_new_session=True)
    lock = threading.Lock()
    state = {"case": None, "since": time.monotonic()}

    def relay():
        for line in program.stdout:
            sys.stdout.buffer.write(line)
            sys.stdout.buffer.flush()
            started = STARTED.match(line)
            with lock:
                if started:
                    state["case"] = started.group(1).decode("utf-8", "replace")
                    state["since"] = time.monotonic()
                elif ENDED.match(line):
                    state["case"] = None
                    state["since"] = time.monotonic()

    reader = threading.Thread(target=relay, daemon=True)
    reader.start()
    while True:
        try:
            status = program.wait(timeout=1)
            reader.join(10)
            return status
        except subprocess.TimeoutExpired:
            pass
        with lock:
            case, waited = state["case"], time.monotonic() - state["since"]
        if waited > limit:
            where = case if case else "the program outside its cases"
            sys.stdout.write(f"\n[  LIMIT   ] {where} ran {waited:.0f} s, past its limit of {limit:.0f} s: stopped\n")
            sys.stdout.flush()
            try:
                os.killpg(program.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            program.wait()
            return STUCK


if __name__ == "__main__":
    sys.exit(main(sys.argv))
