#!/usr/bin/env python3
"""Lists the cases a CTest run skipped, with GoogleTest's reason for each.

usage: skip_report.py <build>/Testing/Temporary/LastTest.log

CTest shows a passing program's output only when asked to; a case skipped
inside it (a 32-bit case that starts a thread, on a machine that emulates
32-bit programs) would go unseen. Prints nothing when nothing was skipped.
"""
import re
import sys

ENTRY = re.compile(r"^\d+/\d+ Test: (\S+)")
SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(")
REASON_START = re.compile(r"^.*: Skipped$")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    try:
        lines = open(argv[1], encoding="utf-8", errors="replace").read().splitlines()
    except OSError:
        return 0
    entry, reason, skipped = None, None, []
    for at, line in enumerate(lines):
        found = ENTRY.match(line)
        if found:
            entry, reason = found.group(1), None
        elif REASON_START.match(line) and at + 1 < len(lines):
            reason = lines[at + 1].strip()
        else:
            found = SKIPPED.match(line)
            if found:
                skipped.append((entry, found.group(1), reason))
                reason = None
    if not skipped:
        return 0
    print(f"{len(skipped)} case(s) skipped:")
    for entry, case, why in skipped:
        print(f"  {entry}: {case}: {why or 'no reason given'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
