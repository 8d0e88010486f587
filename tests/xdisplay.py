"""A private Xvfb for a test that needs a display of its own.

Servers started side by side with -displayfd race for the lowest free number, and a server that
loses that race can take the winner's lock file with it on its way out; the next one then starts
on a display already in use. So each test picks a random number from a range that -displayfd does
not reach, checks that nothing holds it, and tries another when the server does not come up."""

import os
import random
import subprocess
import tempfile
import time


def start_xvfb(attempts=20):
    """Starts Xvfb on a free display; answers (process, display name, log file)."""
    for _ in range(attempts):
        number = random.randint(100, 899)
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        log = tempfile.TemporaryFile()
        # -noreset: by default the server starts over when its last client leaves (the check below
        # is one), and a client that connects meanwhile is turned away.
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
                                  stdout=subprocess.DEVNULL, stderr=log)
        env = dict(os.environ, DISPLAY=f":{number}")
        for _ in range(100):
            if server.poll() is not None:
                break
            if subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0:
                return server, f":{number}", log
            time.sleep(0.05)
        server.kill()
        server.wait()
        log.close()
    raise RuntimeError("no X display could be started")


def stop(process, seconds=5):
    process.terminate()
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
