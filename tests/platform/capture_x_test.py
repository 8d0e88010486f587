"""Runs the X11 capture tests on a display of their own: two monitors side by side on one screen,
openbox, first without and then with a compositing manager (xcompmgr)."""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import xdisplay  # noqa: E402


def wait_for(condition, seconds=10):
    give_up = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > give_up:
            return False
        time.sleep(0.05)
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tests", required=True)
    options = parser.parse_args()

    server, name, log = xdisplay.start_xvfb()
    env = dict(os.environ, DISPLAY=name)
    processes = [server]
    try:
        def run(*command):
            return subprocess.run(list(command), env=env, capture_output=True, text=True, timeout=20)

        processes.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout)
        # openbox announces itself before it handles its first events.
        time.sleep(1.0)
        # The screen's output becomes the left monitor, and a second one lies right of it. (With
        # openbox connected: the server forgets monitors when its last client leaves.)
        for command in (["xrandr", "--setmonitor", "left", "960/254x1080/286+0+0", "screen"],
                        ["xrandr", "--setmonitor", "right", "960/254x1080/286+960+0", "none"]):
            result = run(*command)
            if result.returncode != 0:
                print("xrandr failed:", result.stderr)
                return 1

        plain = subprocess.run([options.tests, "--gtest_filter=-*Compositor*"], env=env, timeout=240)
        processes.append(subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        composited = subprocess.run([options.tests, "--gtest_filter=*Compositor*:*Thumbnail*"], env=env, timeout=240)
        return 0 if plain.returncode == 0 and composited.returncode == 0 else 1
    finally:
        for process in reversed(processes):
            xdisplay.stop(process)
        log.close()


if __name__ == "__main__":
    sys.exit(main())
