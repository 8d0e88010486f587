#!/usr/bin/env python3
"""Holds a picture on the X display's clipboard, as a program the user copied it from does: a
solid picture of the given size and colour, offered as image/png (and GTK's other picture
types). Prints "ready" once it owns the clipboard and serves it until its standard input closes.
Needs GTK's Python bindings, which only the system's Python has."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib, Gtk  # noqa: E402


def main():
    width, height, rgb = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3], 16)
    picture = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, width, height)
    picture.fill((rgb << 8) | 0xFF)
    clipboard = Gtk.Clipboard.get_default(Gtk.Window().get_display())
    clipboard.set_image(picture)
    clipboard.store()

    def announce():
        print("ready", flush=True)
        return False

    def ended(*_):
        Gtk.main_quit()
        return False

    GLib.idle_add(announce)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN, ended)
    Gtk.main()


if __name__ == "__main__":
    main()
