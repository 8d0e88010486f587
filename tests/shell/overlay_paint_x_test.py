#!/usr/bin/env python3
"""Runs the overlay painting tests on a display of their own without a compositing manager (one
test starts xcompmgr itself, and stops it)."""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xdisplay  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tests", required=True)
    options = parser.parse_args()
    server, name, log = xdisplay.start_xvfb()
    try:
        return subprocess.run([options.tests], env=dict(os.environ, DISPLAY=name), timeout=240).returncode
    finally:
        xdisplay.stop(server)
        log.close()


if __name__ == "__main__":
    sys.exit(main())
