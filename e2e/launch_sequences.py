#!/usr/bin/env python3
"""Prints the X11 startup-notification messages broadcast on the display (DISPLAY), one line each, as they come:
"new: ID=... NAME=...", "remove: ID=...". A desktop's launch feedback (the busy cursor) runs from a sequence's
`new` until its `remove`. Uses only libX11 through ctypes."""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]  # Xlib's union of bytes, shorts and longs


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
PROPERTY_CHANGE_MASK = 1 << 22

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("launch_sequences: cannot open the display")
root = x11.XDefaultRootWindow(display)
begin = x11.XInternAtom(display, b"_NET_STARTUP_INFO_BEGIN", 0)
more = x11.XInternAtom(display, b"_NET_STARTUP_INFO", 0)
x11.XSelectInput(display, root, PROPERTY_CHANGE_MASK)
x11.XFlush(display)
print("ready", flush=True)

# A message comes in pieces of 20 bytes from one sender's window, the first of type _BEGIN; a NUL ends it.
pending = {}
event = Event()
while True:
    x11.XNextEvent(display, ctypes.byref(event))
    if event.type != CLIENT_MESSAGE or event.client.format != 8:
        continue
    kind = event.client.message_type
    if kind not in (begin, more):
        continue
    piece = bytes(event.client.data)[:20]
    window = event.client.window
    text = piece if kind == begin else pending.get(window, b"") + piece
    if b"\0" in text:
        pending.pop(window, None)
        print(text.split(b"\0", 1)[0].decode("utf-8", "replace"), flush=True)
    else:
        pending[window] = text
