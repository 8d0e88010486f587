#!/usr/bin/env python3
"""Keeps the modification times of a build's output files whose contents a rebuild left as they
were, so that what depends on them by time (the native build) does not rebuild.

    dist-times.py record <folder> <file>    notes each file's digest and time in <file>
    dist-times.py restore <folder> <file>   puts back the noted time of each file whose digest is
                                            still the same
"""

import hashlib
import json
import os
import sys


def files(folder):
    for parent, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(parent, name)
            with open(path, "rb") as f:
                yield path, hashlib.sha256(f.read()).hexdigest(), os.stat(path).st_mtime_ns


def main(mode, folder, record):
    if mode == "record":
        with open(record, "w") as f:
            json.dump({path: [digest, mtime] for path, digest, mtime in files(folder)}, f)
    elif mode == "restore":
        with open(record) as f:
            before = json.load(f)
        for path, digest, _ in files(folder):
            old = before.get(path)
            if old and old[0] == digest:
                os.utime(path, ns=(old[1], old[1]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
