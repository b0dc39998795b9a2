#!/usr/bin/python3
"""A stand-in for the desktop portal's file chooser on the session bus
(org.freedesktop.portal.Desktop, interface org.freedesktop.portal.FileChooser).

Usage: fake_file_chooser_portal.py LOG READY MODE [PATH]

MODE "choose" answers OpenFile and SaveFile on their request object with response 0 and PATH as
a file:// URI; "cancel" answers with response 1; "hang" never replies to the method call;
"silent" replies with the request's handle but never sends a Response (a dialog left open), and
logs a Close on the request. Each call is appended to LOG as one JSON line: the method, the
parent window, the title and the options (current_folder decoded from its bytes). READY is
created once the name is owned.
"""

import json
import sys
import urllib.parse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"
REQUEST = "org.freedesktop.portal.Request"


def plain(value):
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(value).rstrip(b"\0").decode("utf-8", "surrogateescape")
    if isinstance(value, (dbus.Array, list, tuple, dbus.Struct)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.UInt32, dbus.Int32)):
        return int(value)
    return str(value)


class Request(dbus.service.Object):
    def __init__(self, bus, path, log):
        super().__init__(bus, path)
        self.log = log

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.log({"method": "Close"})


class Portal(dbus.service.Object):
    def __init__(self, bus, log_path, mode, chosen):
        super().__init__(bus, PATH)
        self.bus = bus
        self.log_path = log_path
        self.mode = mode
        self.chosen = chosen
        self.requests = []

    def log(self, entry):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def handle(self, method, parent, title, options, sender, reply):
        self.log({"method": method, "parent": str(parent), "title": str(title), "options": plain(options)})
        if self.mode == "hang":
            return
        token = str(options.get("handle_token", "t"))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        request = Request(self.bus, path, self.log)
        self.requests.append(request)
        reply(dbus.ObjectPath(path))
        if self.mode == "silent":
            return

        def answer():
            if self.mode == "choose":
                uri = "file://" + urllib.parse.quote(self.chosen)
                request.Response(dbus.UInt32(0), dbus.Dictionary({"uris": dbus.Array([uri], signature="s")}, signature="sv"))
            else:
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            return False

        GLib.timeout_add(50, answer)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def OpenFile(self, parent, title, options, sender, reply, error):
        self.handle("OpenFile", parent, title, options, sender, reply)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def SaveFile(self, parent, title, options, sender, reply, error):
        self.handle("SaveFile", parent, title, options, sender, reply)


def main():
    log_path, ready_path, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    chosen = sys.argv[4] if len(sys.argv) > 4 else ""
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    portal = Portal(bus, log_path, mode, chosen)
    open(ready_path, "w").close()
    GLib.MainLoop().run()
    del name, portal


if __name__ == "__main__":
    main()
