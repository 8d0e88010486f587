#!/usr/bin/env python3
"""End-to-end test of the settings panel's About section in the real program: the version it shows,
and the configuration export, which the web view downloads into the download folder of the test's
own XDG set-up, each export under a new name and each reported by the toast that follows the
shell's report, also when the file cannot be made there.

The program is built against the local sign-in stand-in in the build tree that the other
end-to-end tests share, since the dashboard is there only for a signed-in user.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from dashboard_e2e import open_dashboard  # noqa: E402
from host_e2e import check, run_e2e, stand_in_arguments, webdriver  # noqa: E402
from sign_in_e2e import wait_for  # noqa: E402
from zones_e2e import poll, settle, sign_up, stand_in_program  # noqa: E402

RECORD_TOASTS = """
window.__toasts = [];
window.addEventListener('pivra-toast', e => window.__toasts.push(e.detail.title + ': ' + e.detail.message));
"""
PRESS = "[...document.querySelectorAll('button')].find(b => b.textContent.trim() === arguments[0] " \
        "|| b.getAttribute('aria-label') === arguments[0]).click()"


def toasts(driver):
    return driver.run("return window.__toasts")


def export(driver, downloads, expected_toast):
    """Presses the export button and answers whether the toast came, and what the folder then holds."""
    before = len(toasts(driver))
    driver.run(PRESS, "Export Configuration")
    arrived = poll(lambda: len(toasts(driver)) > before, 30)
    got = toasts(driver)[before:]
    check(f"the export toasts {expected_toast!r}", arrived and got[0].startswith(expected_toast), repr(got))
    return sorted(os.listdir(downloads))


def run_scenario(driver, pivra, display, downloads):
    driver.start(pivra)
    try:
        driver.wait_loaded()
        sign_up(driver, "settings@example.com")
        settle()
        check("the dashboard opens", open_dashboard(driver, display))
        driver.run("window.dispatchEvent(new CustomEvent('pivra-open-voice-settings'))")
        check("the settings panel shows",
              wait_for(driver, "return [...document.querySelectorAll('button')]"
                               ".some(b => b.getAttribute('aria-label') === 'About Pivra')"))
        driver.run(PRESS, "About Pivra")
        check("About shows the program's version",
              wait_for(driver, "return document.body.innerText.includes('Version 0.2.40 (Beta)')"),
              driver.run("return document.body.innerText.slice(0, 600)"))

        driver.run(RECORD_TOASTS)
        driver.run("localStorage.setItem('pivra-e2e-marker', 'kept');"
                   "localStorage.setItem('pivra-pending-sign-in', '{\"state\":\"one-time\"}')")
        date = driver.run("return new Date().toISOString().slice(0, 10)")
        first, second = f"pivra-backup-{date}.json", f"pivra-backup-{date} (1).json"

        check("the first export lands under its name", export(driver, downloads, "Export Successful") == [first],
              repr(os.listdir(downloads)))
        check("the second export does not replace it",
              export(driver, downloads, "Export Successful") == sorted([first, second]), repr(os.listdir(downloads)))
        with open(os.path.join(downloads, first)) as f:
            saved = json.load(f)
        check("the file holds the \"pivra-\" entries and no pending sign-in",
              saved.get("pivra-e2e-marker") == "kept" and all(key.startswith("pivra-") for key in saved)
              and "pivra-pending-sign-in" not in saved, repr(sorted(saved)))
        modes = [oct(os.stat(os.path.join(downloads, name)).st_mode & 0o777) for name in (first, second)]
        check("the files are the user's own", modes == ["0o600", "0o600"], repr(modes))

        # A folder that cannot take the file, for any user: a file stands where the folder was.
        kept = downloads + ".kept"
        os.rename(downloads, kept)
        open(downloads, "w").close()
        try:
            export(driver, kept, "Export Failed")
        finally:
            os.remove(downloads)
            os.rename(kept, downloads)
    finally:
        driver.stop()


def main():
    def run(args):
        with stand_in_program(os.path.abspath(args.source), os.path.abspath(args.build_dir)) as (pivra, display, env):
            # The toolkit finds the download folder in the user's folder list of the XDG set-up.
            config = env["XDG_CONFIG_HOME"]
            downloads = os.path.join(os.path.dirname(config), "downloads")
            os.makedirs(config, exist_ok=True)
            os.mkdir(downloads, 0o700)
            with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
                f.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
            with webdriver(env) as driver:
                run_scenario(driver, pivra, display, downloads)

    return run_e2e("settings end-to-end", stand_in_arguments, run)


if __name__ == "__main__":
    sys.exit(main())
