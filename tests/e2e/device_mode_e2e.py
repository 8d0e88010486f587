#!/usr/bin/env python3
"""End-to-end test of a build without any cloud settings: accounts and their copies on this device.

It drives the program of the default build tree (the one `make run` starts), under the test's X
display and through WebKitWebDriver, with a data folder of its own:
  1. the sign-in dialog offers e-mail only and says that everything stays on this device; a new
     account signs up, the window is revealed, and its settings copy is written to the data folder;
  2. after a restart the account is still signed in;
  3. signed out (as another page of the program would), a wrong password is refused, and the
     right one signs in again;
  4. a second account starts with the default settings and sees nothing of the first.
"""

import argparse
import json
import os
import stat
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_e2e import ORIGIN, check, missing_prerequisite, main_window_map_state, webdriver  # noqa: E402
from zones_e2e import element, press_button, type_into, wait_for  # noqa: E402
import host_e2e  # noqa: E402

PASSWORD = "difference engine"
OVERLAY_UP = "return !!document.getElementById('overlay-root') && !document.querySelector('[role=dialog]')"
DIALOG_UP = "return !!document.querySelector('[role=dialog]')"


def read_json(path):
    with open(path) as f:
        return json.load(f)


def wait_for_file(path, predicate=lambda _: True, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            value = read_json(path)
            if predicate(value):
                return value
        except (OSError, ValueError):
            pass
        time.sleep(0.1)
    return None


def private(path):
    return stat.S_IMODE(os.stat(path).st_mode) == 0o600


def revealed(seconds=10):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if main_window_map_state() == "IsViewable":
            return True
        time.sleep(0.1)
    return False


def alert_text(driver):
    return driver.run("const a = document.querySelector('[role=alert]'); return a ? a.textContent : null")


def open_email_form(driver, sign_up):
    check("the sign-in dialog is shown", wait_for(driver, DIALOG_UP))
    press_button(driver, "Continue with Email")
    if sign_up:
        press_button(driver, "Don't have an account? Sign Up")


def sign_up(driver, name, email):
    open_email_form(driver, sign_up=True)
    type_into(driver, 'input[aria-label="Full Name"]', name)
    type_into(driver, 'input[aria-label="Email address"]', email)
    type_into(driver, 'input[aria-label="Password"]', PASSWORD)
    press_button(driver, "Sign Up")
    check(f"{email} signs up and the overlay is up", wait_for(driver, OVERLAY_UP),
          repr(driver.run("return document.body.innerText.slice(0, 300)")))


def sign_out_elsewhere(driver, accounts_path):
    """Signs out as another page of the program does: the accounts file changes, and the pages
    of our origin are told."""
    accounts = read_json(accounts_path)
    accounts["session"] = None
    with open(accounts_path, "w") as f:
        json.dump(accounts, f)
    driver.run("const c = new BroadcastChannel('pivra-device-accounts'); c.postMessage('changed'); c.close();")
    check("after the sign-out the sign-in dialog is back", wait_for(driver, DIALOG_UP))


def run_scenario(driver, pivra, data):
    accounts_path = os.path.join(data, "device", "accounts.json")
    copy = lambda uid, collection: os.path.join(data, "device", "copies", uid, f"{collection}.json")  # noqa: E731

    # 1. First start: nobody yet.
    driver.start(pivra)
    try:
        url = driver.wait_loaded()
        check("the page loads", url == ORIGIN + "/index.html", url)
        check("the sign-in dialog is shown", wait_for(driver, DIALOG_UP))
        texts = driver.run("return document.querySelector('[role=dialog]').innerText")
        check("the dialog says that accounts and copies stay on this device",
              texts.count("Accounts and copies stay on this device.") == 1, repr(texts))
        check("Google sign-in is offered only with the cloud service",
              driver.run("return [...document.querySelectorAll('button')]"
                         ".find(b => b.textContent.trim() === 'Continue with Google').disabled")
              and "Google sign-in needs the cloud service." in texts, repr(texts))
        check("the window is revealed for the dialog", revealed(), str(main_window_map_state()))

        sign_up(driver, "Ada Lovelace", "ada@example.com")
        accounts = read_json(accounts_path)
        first_uid = accounts["session"]
        check("the accounts file holds the account, signed in, without its password",
              [a["email"] for a in accounts["accounts"]] == ["ada@example.com"] and first_uid
              and PASSWORD not in json.dumps(accounts), json.dumps(accounts)[:300])
        check("the accounts file is private to the user", private(accounts_path))
        check("the account's id says nothing of its e-mail", "ada" not in first_uid.lower(), first_uid)

        # A setting of this account, changed and copied.
        driver.run("localStorage.setItem(arguments[0], 'Alt+J');"
                   "window.dispatchEvent(new CustomEvent('pivra-settings-changed'));", f"dashboardShortcut_{first_uid}")
        settings = wait_for_file(copy(first_uid, "settings"),
                                 lambda doc: doc["payload"].get(f"dashboardShortcut_{first_uid}") == "Alt+J")
        check("the account's settings are copied to the data folder", settings is not None)
        if settings is not None:
            check("the copy is private to the user", private(copy(first_uid, "settings")))
        # Local storage reaches the profile on disk a moment later.
        time.sleep(2)
    finally:
        driver.stop()

    # 2. A restart: still signed in.
    driver.start(pivra)
    try:
        driver.wait_loaded()
        check("after a restart the account is still signed in", wait_for(driver, OVERLAY_UP),
              repr(driver.run("return document.body.innerText.slice(0, 300)")))
        check("the window is revealed", revealed(), str(main_window_map_state()))

        # 3. Signed out, then in again.
        sign_out_elsewhere(driver, accounts_path)
        open_email_form(driver, sign_up=False)
        type_into(driver, 'input[aria-label="Email address"]', "ada@example.com")
        type_into(driver, 'input[aria-label="Password"]', "not the password")
        press_button(driver, "Sign In")
        check("a wrong password is refused",
              wait_for(driver, "const a = document.querySelector('[role=alert]');"
                               "return a && a.textContent === 'Invalid email or password. Please try again.'"),
              repr(alert_text(driver)))
        field = element(driver, 'input[aria-label="Password"]')
        driver.call("POST", f"/session/{driver.session}/element/{field}/clear", {})
        type_into(driver, 'input[aria-label="Password"]', PASSWORD)
        driver.run("const p = document.querySelector('input[aria-label=\"Password\"]');"
                   "if (p.value !== arguments[0]) throw new Error('password field holds ' + p.value.length + ' characters')",
                   PASSWORD)
        press_button(driver, "Sign In")
        check("the right password signs in again", wait_for(driver, OVERLAY_UP), repr(alert_text(driver)))
        check("as the same account", read_json(accounts_path)["session"] == first_uid)

        # 4. A second account.
        sign_out_elsewhere(driver, accounts_path)
        sign_up(driver, "Charles Babbage", "charles@example.com")
        accounts = read_json(accounts_path)
        second_uid = accounts["session"]
        check("the second account has an id and salt of its own",
              second_uid != first_uid and len({a["salt"] for a in accounts["accounts"]}) == 2)
        settings = wait_for_file(copy(second_uid, "settings"))
        check("the second account's settings are copied on their own", settings is not None)
        if settings is not None:
            keys = list(settings["payload"])
            check("the second account's copy holds nothing of the first",
                  keys and all(k.endswith("_" + second_uid) for k in keys), repr(keys[:5]))
            check("the second account starts with the default settings",
                  settings["payload"].get(f"dashboardShortcut_{second_uid}") in (None, "Alt+H"),
                  repr(settings["payload"].get(f"dashboardShortcut_{second_uid}")))
        check("the first account's copy is untouched",
              read_json(copy(first_uid, "settings"))["payload"].get(f"dashboardShortcut_{first_uid}") == "Alt+J")
    finally:
        driver.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pivra", required=True, help="the program of the default build tree")
    args = parser.parse_args()
    missing = missing_prerequisite()
    if missing:
        print(missing)
        return 1

    try:
        with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env = dict(os.environ, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=data, XDG_RUNTIME_DIR=runtime)
            with webdriver(env) as driver:
                run_scenario(driver, args.pivra, data)
    except Exception as e:  # a broken step fails the test, it never hangs it
        check("device mode end-to-end run", False, str(e))

    print(f"{host_e2e.passed} passed, {host_e2e.failed} failed")
    return 0 if host_e2e.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
