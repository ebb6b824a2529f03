#!/usr/bin/env python3
"""A StatusNotifierWatcher and host for tests, on the given bus.

Usage: fake_status_notifier_host.py ADDRESS LOG
Owns org.kde.StatusNotifierWatcher. When an item registers, it reads the item's properties and follows
its NewIcon, NewToolTip and XAyatanaNewLabel signals, reading the properties again after each, as a
panel would. Commands on standard input, one a line, drive the item:
  activate X Y | context X Y | secondary X Y | layout | click ID | get NAME | menu METHOD ID [NAME]
  | stop-watcher | start-watcher | async token JSON | async click ID | async closed | async about ID
`get` reads one property of the item; `menu` calls GetProperty, GetLayout, Event or AboutToShow of the
menu and logs its answer or its error. `async` makes its call without waiting for the answer, as a panel does, and
logs the answer (event "answer") whenever it comes; `closed` is the menu's Event "closed" on the root. Every observation is one JSON line appended to LOG. Prints "ready" once the name is owned.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def plain(value):
    """D-Bus values as JSON: pixmaps as [width, height, first pixel's ARGB bytes, byte count]."""
    if isinstance(value, dbus.Struct) and len(value) == 3 and (
            isinstance(value[2], dbus.ByteArray) or (isinstance(value[2], dbus.Array) and value[2].signature == "y")):
        data = bytes(value[2])
        return [int(value[0]), int(value[1]), list(data[:4]), len(data)]
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte, dbus.Int16, dbus.UInt16)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    return str(value)


class Host(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.log_path = log_path
        self.items = []
        self.item = None

    def log(self, **record):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(record) + "\n")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append(str(service))
        self.item = self.bus.get_object(str(service), "/StatusNotifierItem")
        self.log(event="registered", service=str(service), sender=str(sender))
        for signal in ("NewIcon", "NewToolTip", "XAyatanaNewLabel", "NewStatus", "NewTitle"):
            self.bus.add_signal_receiver(
                lambda *args, name=signal: self.signal(name, args), signal_name=signal, dbus_interface=ITEM,
                bus_name=str(sender))
        self.bus.add_signal_receiver(
            lambda *args: self.log(event="signal", name="LayoutUpdated", args=plain(list(args))),
            signal_name="LayoutUpdated", dbus_interface=MENU, bus_name=str(sender))
        # The bus takes the match rules before it passes on this later call: once the properties are
        # logged, no signal of the item can be missed.
        self.read("registered")
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    def signal(self, name, args):
        self.log(event="signal", name=name, args=plain(list(args)))
        self.read(name)

    def read(self, why):
        properties = self.item.GetAll(ITEM, dbus_interface=PROPERTIES)
        self.log(event="properties", why=why, properties={str(k): plain(v) for k, v in properties.items()})

    def command(self, line):
        words = line.split()
        if not words or self.item is None:
            self.log(event="error", line=line)
            return
        verb = words[0]
        if verb == "get":
            try:
                value = self.item.Get(ITEM, words[1], dbus_interface=PROPERTIES)
                self.log(event="get", name=words[1], value=plain(value))
            except dbus.DBusException as error:
                self.log(event="get", name=words[1], error=error.get_dbus_name())
            self.log(event="done", line=line)
            return
        if verb in ("stop-watcher", "start-watcher"):
            # The watcher goes away and comes back, as when the desktop turns its tray off and on.
            if verb == "stop-watcher":
                self.bus.release_name(WATCHER)
            else:
                self.bus.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
            self.log(event="done", line=line)
            return
        if verb == "token":
            # The launch token, as a JSON string: the rest of the line.
            try:
                self.item.ProvideXdgActivationToken(json.loads(line[len("token "):]), dbus_interface=ITEM)
                self.log(event="token")
            except dbus.DBusException as error:
                self.log(event="token", error=error.get_dbus_name())
            self.log(event="done", line=line)
            return
        if verb == "async":
            self.call_async(line[len("async "):])
            self.log(event="done", line=line)
            return
        if verb == "menu":
            self.menu_call(words[1], int(words[2]), words[3] if len(words) > 3 else "label")
            self.log(event="done", line=line)
            return
        rest = [int(w) for w in words[1:]]
        if verb == "activate":
            self.item.Activate(rest[0], rest[1], dbus_interface=ITEM)
        elif verb == "context":
            self.item.ContextMenu(rest[0], rest[1], dbus_interface=ITEM)
        elif verb == "secondary":
            self.item.SecondaryActivate(rest[0], rest[1], dbus_interface=ITEM)
        elif verb == "layout":
            menu_path = self.item.Get(ITEM, "Menu", dbus_interface=PROPERTIES)
            self.menu = self.bus.get_object(self.item.bus_name, menu_path)
            revision, layout = self.menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
            self.log(event="layout", revision=int(revision), layout=plain(layout))
        elif verb == "click":
            self.menu.Event(rest[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU)
        self.log(event="done", line=line)

    def call_async(self, call):
        words = call.split()
        handlers = {
            "reply_handler": lambda *answer: self.log(event="answer", call=call),
            "error_handler": lambda error: self.log(event="answer", call=call, error=error.get_dbus_name()),
        }
        # Without introspection, which would hold the calls back until the item answers it.
        menu = self.bus.get_object(self.item.bus_name, "/MenuBar", introspect=False)
        if words[0] == "token":
            self.item.ProvideXdgActivationToken(json.loads(call[len("token "):]), dbus_interface=ITEM, **handlers)
        elif words[0] == "click":
            menu.Event(int(words[1]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU,
                       **handlers)
        elif words[0] == "closed":
            menu.Event(0, "closed", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU, **handlers)
        elif words[0] == "about":
            menu.AboutToShow(int(words[1]), dbus_interface=MENU, **handlers)

    def menu_call(self, method, entry, name):
        menu = self.bus.get_object(self.item.bus_name, "/MenuBar")
        try:
            if method == "GetProperty":
                answer = menu.GetProperty(entry, name, dbus_interface=MENU, timeout=5)
            elif method == "GetLayout":
                answer = menu.GetLayout(entry, -1, dbus.Array([], signature="s"), dbus_interface=MENU, timeout=5)
            elif method == "Event":
                answer = menu.Event(entry, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                                    dbus_interface=MENU, timeout=5)
            else:
                answer = menu.AboutToShow(entry, dbus_interface=MENU, timeout=5)
            self.log(event="menu", method=method, answer=plain(answer))
        except dbus.DBusException as error:
            self.log(event="menu", method=method, error=error.get_dbus_name(), message=error.get_dbus_message())


def main():
    address, log_path = sys.argv[1], sys.argv[2]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    host = Host(bus, log_path)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    print("ready", flush=True)
    loop = GLib.MainLoop()

    def on_input(channel, _condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        host.command(line.strip())
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
    bus.call_on_disconnection(lambda _: loop.quit())
    loop.run()
    del name


if __name__ == "__main__":
    main()
