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

import json
import os
import stat
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_e2e import ORIGIN, check, main_window_map_state, run_e2e, stored_locally, webdriver  # noqa: E402
from zones_e2e import element, poll, press_button, type_into, wait_for  # noqa: E402

PASSWORD = "difference engine"
# How long any one step may take: CI machines are slow, and each wait ends as soon as it holds.
PATIENCE = 60
OVERLAY_UP = "return !!document.getElementById('overlay-root') && !document.querySelector('[role=dialog]')"
DIALOG_UP = "return !!document.querySelector('[role=dialog]')"


def read_json(path):
    with open(path) as f:
        return json.load(f)


def wait_for_file(path, predicate=lambda _: True):
    deadline = time.time() + PATIENCE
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


def revealed():
    return poll(lambda: main_window_map_state() == "IsViewable", PATIENCE)


def stop_program(driver):
    check("the program has ended with its session", driver.stop(PATIENCE), repr(driver.programs()))


def press(driver, label):
    """Presses a button once the page shows it: a view follows the press before it by a render."""
    shown = f"return [...document.querySelectorAll('button')].some(b => b.textContent.trim() === {json.dumps(label)})"
    if not wait_for(driver, shown, PATIENCE):
        raise RuntimeError(f"the button {label!r} was never shown")
    press_button(driver, label)


def fill(driver, css, text):
    if not wait_for(driver, f"return !!document.querySelector({json.dumps(css)})", PATIENCE):
        raise RuntimeError(f"the field {css} was never shown")
    type_into(driver, css, text)


def alert_text(driver):
    return driver.run("const a = document.querySelector('[role=alert]'); return a ? a.textContent : null")


def open_email_form(driver, sign_up):
    check("the sign-in dialog is shown", wait_for(driver, DIALOG_UP, PATIENCE))
    press(driver, "Continue with Email")
    if sign_up:
        press(driver, "Don't have an account? Sign Up")


def sign_up(driver, name, email):
    open_email_form(driver, sign_up=True)
    fill(driver, 'input[aria-label="Full Name"]', name)
    fill(driver, 'input[aria-label="Email address"]', email)
    fill(driver, 'input[aria-label="Password"]', PASSWORD)
    press(driver, "Sign Up")
    check(f"{email} signs up and the overlay is up", wait_for(driver, OVERLAY_UP, PATIENCE),
          repr(driver.run("return document.body.innerText.slice(0, 300)")))


def sign_out_elsewhere(driver, accounts_path):
    """Signs out as another page of the program does: the accounts file changes, and the pages
    of our origin are told."""
    accounts = read_json(accounts_path)
    accounts["session"] = None
    with open(accounts_path, "w") as f:
        json.dump(accounts, f)
    driver.run("const c = new BroadcastChannel('pivra-device-accounts'); c.postMessage('changed'); c.close();")
    check("after the sign-out the sign-in dialog is back", wait_for(driver, DIALOG_UP, PATIENCE))


def run_scenario(driver, pivra, data):
    accounts_path = os.path.join(data, "device", "accounts.json")
    copy = lambda uid, collection: os.path.join(data, "device", "copies", uid, f"{collection}.json")  # noqa: E731

    # 1. First start: nobody yet.
    driver.start(pivra)
    try:
        url = driver.wait_loaded(PATIENCE)
        check("the page loads", url == ORIGIN + "/index.html", url)
        check("the sign-in dialog is shown", wait_for(driver, DIALOG_UP, PATIENCE))
        texts = driver.run("return document.querySelector('[role=dialog]').innerText")
        check("the dialog says that accounts and copies stay on this device",
              texts.count("Accounts and copies stay on this device.") == 1, repr(texts))
        check("Google sign-in is offered only with the cloud service",
              driver.run("return [...document.querySelectorAll('button')]"
                         ".find(b => b.textContent.trim() === 'Continue with Google').disabled")
              and "Google sign-in needs the cloud service." in texts, repr(texts))
        check("the window is revealed for the dialog", revealed(), str(main_window_map_state()))

        sign_up(driver, "Ada Lovelace", "ada@example.com")
        accounts = wait_for_file(accounts_path, lambda doc: doc.get("session")) or {"accounts": [], "session": None}
        first_uid = accounts["session"] or ""
        check("the accounts file holds the account, signed in, without its password",
              [a["email"] for a in accounts["accounts"]] == ["ada@example.com"] and first_uid
              and PASSWORD not in json.dumps(accounts), json.dumps(accounts)[:300])
        check("the accounts file is private to the user", private(accounts_path))
        check("the account's id says nothing of its e-mail", "ada" not in first_uid.lower(), first_uid)

        # A setting of this account, changed and copied. The page first stores the account's
        # settings as it loads them; a value set before then would be written over.
        check("the account's settings are stored",
              wait_for(driver, f"return localStorage.getItem({json.dumps(f'dashboardShortcut_{first_uid}')}) !== null",
                       PATIENCE))
        driver.run("localStorage.setItem(arguments[0], 'Alt+J');"
                   "window.dispatchEvent(new CustomEvent('pivra-settings-changed'));", f"dashboardShortcut_{first_uid}")
        settings = wait_for_file(copy(first_uid, "settings"),
                                 lambda doc: doc["payload"].get(f"dashboardShortcut_{first_uid}") == "Alt+J")
        check("the account's settings are copied to the data folder", settings is not None)
        if settings is not None:
            check("the copy is private to the user", private(copy(first_uid, "settings")))
        # The restart below reads the setting back from the web view's storage on disk.
        check("the setting reaches the web view's storage on disk",
              poll(lambda: stored_locally(data, f"dashboardShortcut_{first_uid}", "Alt+J"), PATIENCE))
    finally:
        stop_program(driver)

    # 2. A restart: still signed in.
    driver.start(pivra)
    try:
        driver.wait_loaded(PATIENCE)
        check("after a restart the account is still signed in", wait_for(driver, OVERLAY_UP, PATIENCE),
              repr(driver.run("return document.body.innerText.slice(0, 300)")))
        check("the window is revealed", revealed(), str(main_window_map_state()))

        # 3. Signed out, then in again.
        sign_out_elsewhere(driver, accounts_path)
        open_email_form(driver, sign_up=False)
        fill(driver, 'input[aria-label="Email address"]', "ada@example.com")
        fill(driver, 'input[aria-label="Password"]', "not the password")
        press(driver, "Sign In")
        check("a wrong password is refused",
              wait_for(driver, "const a = document.querySelector('[role=alert]');"
                               "return a && a.textContent === 'Invalid email or password. Please try again.'", PATIENCE),
              repr(alert_text(driver)))
        field = element(driver, 'input[aria-label="Password"]')
        driver.call("POST", f"/session/{driver.session}/element/{field}/clear", {})
        type_into(driver, 'input[aria-label="Password"]', PASSWORD)
        driver.run("const p = document.querySelector('input[aria-label=\"Password\"]');"
                   "if (p.value !== arguments[0]) throw new Error('password field holds ' + p.value.length + ' characters')",
                   PASSWORD)
        press(driver, "Sign In")
        check("the right password signs in again", wait_for(driver, OVERLAY_UP, PATIENCE), repr(alert_text(driver)))
        check("as the same account", wait_for_file(accounts_path, lambda doc: doc.get("session") == first_uid) is not None,
              repr(read_json(accounts_path).get("session")))

        # 4. A second account.
        sign_out_elsewhere(driver, accounts_path)
        sign_up(driver, "Charles Babbage", "charles@example.com")
        accounts = wait_for_file(accounts_path, lambda doc: doc.get("session") not in (None, first_uid)) or {"accounts": []}
        second_uid = accounts.get("session")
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
        stop_program(driver)


def main():
    def arguments(parser):
        parser.add_argument("--pivra", required=True, help="the program of the default build tree")

    def run(args):
        with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env = dict(os.environ, PIVRA_AUTOMATION="1", PIVRA_DATA_DIR=data, XDG_RUNTIME_DIR=runtime)
            with webdriver(env) as driver:
                run_scenario(driver, args.pivra, data)

    return run_e2e("device mode end-to-end", arguments, run)


if __name__ == "__main__":
    sys.exit(main())
