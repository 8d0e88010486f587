#!/usr/bin/env python3
"""The real tray on a private session bus (run under dbus-run-session): a small stand-in for the
desktop's StatusNotifier watcher takes the host's registration and reads the menu over dbusmenu.
Such a host never passes a left click on, so the menu's first entry and the middle click ("secondary
activate") bring the revealed window forward; "Quit" ends the host with exit code 0."""

import argparse
import json
import os
import subprocess
import tempfile
import sys

from gi.repository import Gio, GLib

WATCHER = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else " " + str(detail)))
    if not condition:
        failures.append(name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    options = parser.parse_args()

    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    items = []

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            items.append((sender, service) if service.startswith("/") else (service, "/StatusNotifierItem"))
            connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (service,)))
        invocation.return_value(None)

    def on_property(connection, sender, path, interface, name):
        return {
            "RegisteredStatusNotifierItems": GLib.Variant("as", [f"{s}{p}" for s, p in items]),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0),
        }[name]

    node = Gio.DBusNodeInfo.new_for_xml(WATCHER)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_property, None)
    owned = Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                           Gio.BusNameOwnerFlags.NONE, None, None)
    context = GLib.MainContext.default()

    def spin_until(done, seconds):
        deadline = GLib.get_monotonic_time() + seconds * 1_000_000
        while not done() and GLib.get_monotonic_time() < deadline:
            context.iteration(False)
            GLib.usleep(10_000)
        return done()

    # The name must be ours before the host looks for a watcher.
    name_owned = lambda: bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "NameHasOwner", GLib.Variant("(s)", ("org.kde.StatusNotifierWatcher",)),
                                       None, Gio.DBusCallFlags.NONE, 2000, None).unpack()[0]
    check("the stand-in watcher owns its name", spin_until(name_owned, 5))

    with tempfile.TemporaryDirectory(prefix="pivra-tray-") as root:
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        record_path = os.path.join(root, "record.jsonl")
        env = dict(os.environ, PIVRA_TEST_TRAY="1", XDG_RUNTIME_DIR=runtime,
                   PIVRA_DATA_DIR=os.path.join(root, "data"), PIVRA_TEST_RECORD=record_path)
        host = subprocess.Popen([options.host], env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        seen = 0

        def next_record(event):
            """The host's next record line of that event, or None once it has ended or the (long:
            a loaded machine) deadline passed."""
            nonlocal seen
            found = []

            def look():
                nonlocal seen
                lines = open(record_path).read().splitlines() if os.path.exists(record_path) else []
                while not found and seen < len(lines):
                    entry = json.loads(lines[seen])
                    seen += 1
                    if entry["event"] == event:
                        found.append(entry)
                return bool(found) or host.poll() is not None

            spin_until(look, 60)
            return found[0] if found else None

        def tell(line):
            host.stdin.write(line.encode() + b"\n")
            host.stdin.flush()

        def visible():
            tell("visible?")
            entry = next_record("visible")
            return entry["visible"] if entry else None

        def becomes_visible(wanted):
            """Asks until the window's visibility is the one wanted: a menu entry is chosen on the
            host's own time, after its answer to the click."""
            deadline = GLib.get_monotonic_time() + 60 * 1_000_000
            while GLib.get_monotonic_time() < deadline:
                now = visible()
                if now is None or now == wanted:
                    return now == wanted
            return False

        try:
            spin_until(lambda: items or host.poll() is not None, 60)
            check("the host registers its tray item", bool(items), f"exit code {host.poll()}")
            if not items:
                return 1
            service, path = items[0]

            def call(obj, interface, method, args, reply_type):
                return bus.call_sync(service, obj, interface, method, args, GLib.VariantType(reply_type),
                                     Gio.DBusCallFlags.NONE, 20000, None).unpack()

            props = call(path, "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")[0]
            check("the item is active", props.get("Status") == "Active", props.get("Status"))
            check("the item has no title", not props.get("Title", "").strip(), props.get("Title"))
            menu = props.get("Menu")
            check("the item has a menu", bool(menu))

            _, layout = call(menu, "com.canonical.dbusmenu", "GetLayout",
                             GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
            entries = [(child[0], child[1]) for child in layout[2]
                       if child[1].get("visible", True) and child[1].get("type", "standard") != "separator"]
            labels = [props.get("label") for _, props in entries]
            check("the menu holds Show Pivra, then Quit", labels == ["Show Pivra", "Quit"], labels)
            item_ids = {props.get("label"): item_id for item_id, props in entries}

            def choose(label, asynchronously=False):
                args = GLib.Variant("(isvu)", (item_ids[label], "clicked", GLib.Variant("i", 0), 0))
                if asynchronously:
                    bus.call(service, menu, "com.canonical.dbusmenu", "Event", args, None,
                             Gio.DBusCallFlags.NONE, 20000, None, lambda *_: None)
                else:
                    call(menu, "com.canonical.dbusmenu", "Event", args, "()")

            if "Show Pivra" in item_ids:
                tell("reveal")
                check("the page's reveal arrives", next_record("revealed") is not None)
                check("the window is hidden before the tray acts", visible() is False)
                choose("Show Pivra")
                check("Show Pivra brings the revealed window forward", becomes_visible(True))
                tell("hide")
                check("the window is hidden again", becomes_visible(False))
                call(path, "org.kde.StatusNotifierItem", "SecondaryActivate", GLib.Variant("(ii)", (0, 0)), "()")
                check("the middle click brings the window forward", becomes_visible(True))
            if "Quit" in item_ids:
                # The host may end before it answers the click; only its exit code tells.
                choose("Quit", asynchronously=True)
            spin_until(lambda: host.poll() is not None, 60)
            check("choosing Quit ends the host with exit code 0", host.poll() == 0, host.poll())
        finally:
            if host.poll() is None:
                host.kill()
            host.wait(timeout=10)
        # Without the icon the tray cannot be built, and the program does not start.
        env["PIVRA_TEST_NO_ICON"] = "1"
        try:
            code = subprocess.run([options.host], env=env, timeout=60, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        except subprocess.TimeoutExpired:
            code = "timeout"
        check("a missing icon fails setup with exit code 101", code == 101, code)
    Gio.bus_unown_name(owned)

    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
