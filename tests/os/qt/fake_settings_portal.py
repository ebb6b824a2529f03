#!/usr/bin/env python3
"""A desktop portal for tests: owns org.freedesktop.portal.Desktop on the given bus with its Settings interface.

Usage: fake_settings_portal.py ADDRESS MODE
MODE: "v2" answers ReadOne with the accent colour (0.2, 0.4, 0.6); "v1" has only the older Read, which wraps
the value once more; "unset" answers (-1, -1, -1), the portal's way of saying no accent colour was chosen;
"held" answers (as "v2") only once told "answer"; until then it takes no other call. Prints "ready" once the name is
owned.
Commands on standard input, one per line: "set R G B" changes the colour and emits SettingChanged; "delay S"
makes every later read answer only after S seconds; "calls" prints how many reads were asked so far; "answer" lets
a held portal answer.
"""
import os
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

STATE = {"colour": (0.2, 0.4, 0.6), "calls": 0, "delay": 0.0, "answer": False, "portal": None, "mode": ""}
# Bytes read from standard input that do not make a whole line yet.
PENDING = bytearray()

INTERFACE = "org.freedesktop.portal.Settings"


def accent(mode):
    value = (-1.0, -1.0, -1.0) if mode == "unset" else STATE["colour"]
    return dbus.Struct(value, signature="ddd", variant_level=1)


def make_portal(mode):
    class Portal(dbus.service.Object):
        def check(self, namespace, key):
            if (namespace, key) != ("org.freedesktop.appearance", "accent-color"):
                raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")
            STATE["calls"] += 1
            if mode == "held":
                wait_for_answer()
            else:
                time.sleep(STATE["delay"])

        @dbus.service.method(INTERFACE, in_signature="ss", out_signature="v")
        def Read(self, namespace, key):
            self.check(namespace, key)
            return dbus.Struct(STATE["colour"], signature="ddd", variant_level=2)

        if mode != "v1":

            @dbus.service.method(INTERFACE, in_signature="ss", out_signature="v")
            def ReadOne(self, namespace, key):
                self.check(namespace, key)
                return accent(mode)

        @dbus.service.signal(INTERFACE, signature="ssv")
        def SettingChanged(self, namespace, key, value):
            pass

    return Portal


def run(words):
    if words[:1] == ["set"] and len(words) == 4:
        STATE["colour"] = tuple(float(w) for w in words[1:])
        STATE["portal"].SettingChanged("org.freedesktop.appearance", "accent-color", accent(STATE["mode"]))
    elif words[:1] == ["delay"] and len(words) == 2:
        STATE["delay"] = float(words[1])
    elif words == ["calls"]:
        print(STATE["calls"], flush=True)
    elif words == ["answer"]:
        STATE["answer"] = True


def run_whole_lines():
    while b"\n" in PENDING:
        line, _, rest = bytes(PENDING).partition(b"\n")
        PENDING[:] = rest
        run(line.decode().split())


def wait_for_answer():
    # The main loop stands still meanwhile, as a portal busy with something else would; commands still work.
    while not STATE["answer"]:
        chunk = os.read(sys.stdin.fileno(), 4096)
        if not chunk:
            return
        PENDING.extend(chunk)
        run_whole_lines()


def follow_commands(portal, mode):
    STATE["portal"] = portal
    STATE["mode"] = mode

    # Read from the descriptor itself: lines that arrive together would otherwise wait in a buffer that the
    # watch does not see.
    def on_input(fd, _condition):
        chunk = os.read(fd, 4096)
        if not chunk:
            return False
        PENDING.extend(chunk)
        run_whole_lines()
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)


def main():
    address, mode = sys.argv[1:3]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    portal = make_portal(mode)(bus, "/org/freedesktop/portal/desktop")
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)  # the name is owned while this lives
    follow_commands(portal, mode)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del portal, name


if __name__ == "__main__":
    main()
