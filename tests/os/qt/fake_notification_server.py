#!/usr/bin/env python3
"""A notification server for tests: owns org.freedesktop.Notifications on the given bus.

Usage: fake_notification_server.py ADDRESS CAPABILITIES LOG
CAPABILITIES is a comma-separated list (may be empty). Each Notify call appends one JSON line to
LOG before it is answered; an "image-data" hint is logged as its fields and the SHA-256 of its bytes.
Prints "ready" once the name is owned.
"""
import hashlib
import json
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


def hint_value(value):
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, dbus.Struct) and len(value) == 7:
        width, height, rowstride, has_alpha, bits, channels, data = value
        return {"width": int(width), "height": int(height), "rowstride": int(rowstride), "has_alpha": bool(has_alpha),
                "bits_per_sample": int(bits), "channels": int(channels),
                "sha256": hashlib.sha256(bytes(bytearray(data))).hexdigest()}
    return str(value)


class Server(dbus.service.Object):
    def __init__(self, bus, capabilities, log_path):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.capabilities = capabilities
        self.log_path = log_path
        self.last_id = 0

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return self.capabilities

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "tindrel-tests", "1.0", "1.2")

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        record = {
            "app_name": str(app_name),
            "replaces_id": int(replaces_id),
            "app_icon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): hint_value(v) for k, v in hints.items()},
            "expire_timeout": int(expire_timeout),
        }
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")
        self.last_id += 1
        return self.last_id


def own_name(bus):
    # A server the test just killed may still own the name until the bus notices it is gone.
    deadline = time.monotonic() + 5
    while True:
        try:
            return dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
        except dbus.exceptions.NameExistsException:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


def main():
    address, capabilities, log_path = sys.argv[1], sys.argv[2], sys.argv[3]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    server = Server(bus, [c for c in capabilities.split(",") if c], log_path)
    name = own_name(bus)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    # The test's bus going away ends the server too.
    bus.call_on_disconnection(lambda _: loop.quit())
    loop.run()
    del name, server


if __name__ == "__main__":
    main()
