#!/usr/bin/env python3
"""The long kill test: kills many runs of every rewriting tool at random moments and checks
what each leaves, as the short one in tests/e2e/safety_test.py does with a few (the
helpers are in tests/e2e/killing.py). Not part of
the test suite; run it by hand:

    QV_CLI=build/release/bin/quorvane-cli tests/stress/kills.py [--kills N] [--files N]

It prints, for each tool, how the files stood after the kills: old, new, or (in place) the
result beside the source. Any other state, a file converted twice or a file left behind
fails it."""
import argparse
import os
import random
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import killing  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kills", type=int, default=1000, help="kills in all (default 1000)")
    parser.add_argument("--files", type=int, default=40, help="files per run (default 40)")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    checker = unittest.TestCase()
    rng = random.Random(args.seed)
    per_tool = max(1, args.kills // (2 * len(killing.TOOLS)))
    failed = False
    for tool, named in ((t, n) for t in killing.TOOLS for n in (False, True)):
        name = tool.name + (" (named temporaries)" if named else "")
        started = time.monotonic()
        try:
            found = killing.kill_runs(checker, tool, args.files, per_tool, rng, named)
        except AssertionError as e:
            print(f"{name}: FAILED: {e}")
            failed = True
            continue
        print(f"{name}: {per_tool} kills over {args.files} files, "
              f"{time.monotonic() - started:.0f} s; files found old {found['old']}, "
              f"new {found['new']}, result beside the source {found['both']}, "
              f"between tag writes and undone {found['torn']}; "
              f"kills that left a complete hidden copy {found['copy']}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
