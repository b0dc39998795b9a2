#!/usr/bin/python3
"""A stand-in for the desktop's file manager on the session bus (org.freedesktop.FileManager1).

Usage: fake_file_manager.py LOG READY [answer|fail|hang]

Each ShowItems or ShowFolders call is appended to LOG as one JSON line with the URIs as sent and
their paths as this script decodes them (urllib, independent of the caller's encoding). READY is
created once the name is owned. "fail" answers every call with an error; "hang" never answers.
"""

import json
import sys
import urllib.parse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.FileManager1"


def decoded_path(uri):
    parts = urllib.parse.urlsplit(uri)
    if parts.scheme != "file" or parts.netloc not in ("", "localhost"):
        return None
    return urllib.parse.unquote(parts.path, errors="strict")


class FileManager(dbus.service.Object):
    def __init__(self, bus, log_path, mode):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.log_path = log_path
        self.mode = mode

    def record(self, method, uris, startup_id, reply, error):
        uris = [str(uri) for uri in uris]
        entry = {"method": method, "uris": uris, "paths": [decoded_path(uri) for uri in uris],
                 "startupId": str(startup_id)}
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")
        if self.mode == "fail":
            error(dbus.exceptions.DBusException("cannot show", name="org.freedesktop.DBus.Error.Failed"))
        elif self.mode == "answer":
            reply()
        # "hang": neither reply nor error

    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="",
                         async_callbacks=("reply", "error"))
    def ShowItems(self, uris, startup_id, reply, error):
        self.record("ShowItems", uris, startup_id, reply, error)

    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="",
                         async_callbacks=("reply", "error"))
    def ShowFolders(self, uris, startup_id, reply, error):
        self.record("ShowFolders", uris, startup_id, reply, error)


def main():
    log_path, ready_path = sys.argv[1], sys.argv[2]
    mode = sys.argv[3] if len(sys.argv) > 3 else "answer"
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    manager = FileManager(bus, log_path, mode)
    open(ready_path, "w").close()
    GLib.MainLoop().run()
    del name, manager


if __name__ == "__main__":
    main()
