#!/usr/bin/python3
"""A media player on the session bus as MPRIS 2 describes it, answering only property reads.

Usage: fake_mpris_player.py NAME STATE READY

Owns "org.mpris.MediaPlayer2." + NAME and answers org.freedesktop.DBus.Properties Get and GetAll
for the interfaces org.mpris.MediaPlayer2.Player and org.mpris.MediaPlayer2 at
/org/mpris/MediaPlayer2. What it reports comes from the JSON file STATE, read again whenever the
file changes (replace it whole):

  status    "Playing", "Paused", "Stopped" or anything else
  title     string, or absent
  artist    list of strings, or absent
  album     string, or absent
  length    microseconds, or absent; lengthType "x" (int64, the default), "t" (uint64) or "s"
  position  microseconds at the moment the file was read (or at "positionAtMs", a time in
            milliseconds on CLOCK_MONOTONIC); while "advancing" is true and the status is
            "Playing" it runs on with the clock, "rate" times as fast (default 1)
  hangMs    every reply waits this long (the player does not answer meanwhile)
  identity, desktopEntry
            the root interface's Identity and DesktopEntry, or absent
  play      a list of arguments: a child process started once with them (e.g. paplay FILE)
  announce  true: every change of the file is announced with PropertiesChanged (PlaybackStatus
            and Metadata), as players do

Every property read is appended to READY + ".calls" as one line with the time and the property.
READY is created once the name is owned, holding the player's process id.
"""

import json
import os
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Player(dbus.service.Object):
    def __init__(self, bus, state_path, calls_path):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.state_path = state_path
        self.calls_path = calls_path
        self.stamp = None
        self.state = {}
        self.loaded_at = time.monotonic()
        self.child = None
        self.stamp_seen = False

    def current(self):
        try:
            info = os.stat(self.state_path)
            stamp = (info.st_mtime_ns, info.st_size, info.st_ino)
        except OSError:
            return self.state
        if stamp != self.stamp:
            with open(self.state_path, encoding="utf-8") as f:
                self.state = json.load(f)
            self.stamp = stamp
            self.loaded_at = time.monotonic()
            if self.state.get("announce") and self.stamp_seen:
                GLib.idle_add(self.announce)
            self.stamp_seen = True
            if self.state.get("play") and self.child is None:
                self.child = subprocess.Popen([str(a) for a in self.state["play"]],
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.state

    def announce(self):
        state = self.state
        self.PropertiesChanged(PLAYER, dbus.Dictionary({"PlaybackStatus": self.value("PlaybackStatus", state),
                                                        "Metadata": self.metadata(state)}, signature="sv"),
                               dbus.Array([], signature="s"))
        return False

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def check(self):
        self.current()
        return True

    def position(self, state):
        position = int(state.get("position", 0))
        if state.get("advancing", True) and state.get("status") == "Playing":
            since = self.loaded_at if "positionAtMs" not in state else float(state["positionAtMs"]) / 1000.0
            position += int((time.monotonic() - since) * float(state.get("rate", 1)) * 1e6)
        return dbus.Int64(position)

    def metadata(self, state):
        data = {"mpris:trackid": dbus.ObjectPath("/org/mpris/MediaPlayer2/Track/1")}
        if "title" in state:
            data["xesam:title"] = dbus.String(state["title"])
        if "artist" in state:
            data["xesam:artist"] = dbus.Array([dbus.String(a) for a in state["artist"]], signature="s")
        if "album" in state:
            data["xesam:album"] = dbus.String(state["album"])
        if "length" in state:
            kind = state.get("lengthType", "x")
            value = state["length"]
            data["mpris:length"] = (dbus.UInt64(value) if kind == "t" else
                                    dbus.String(str(value)) if kind == "s" else dbus.Int64(value))
        return dbus.Dictionary(data, signature="sv")

    def root_values(self, state):
        values = {}
        if "identity" in state:
            values["Identity"] = dbus.String(state["identity"])
        if "desktopEntry" in state:
            values["DesktopEntry"] = dbus.String(state["desktopEntry"])
        return values

    def value(self, name, state):
        if name == "PlaybackStatus":
            return dbus.String(state.get("status", "Stopped"))
        if name == "Metadata":
            return self.metadata(state)
        if name == "Position":
            return self.position(state)
        raise dbus.exceptions.DBusException("no property " + name,
                                            name="org.freedesktop.DBus.Error.UnknownProperty")

    def answer(self, state, reply, error, make):
        def send():
            try:
                reply(make())
            except dbus.exceptions.DBusException as e:
                error(e)
            return False

        delay = int(state.get("hangMs", 0))
        if delay > 0:
            GLib.timeout_add(delay, send)
        else:
            send()

    def record(self, name):
        with open(self.calls_path, "a", encoding="utf-8") as log:
            log.write("%.3f %s\n" % (time.monotonic(), name))

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v", async_callbacks=("reply", "error"))
    def Get(self, interface, name, reply, error):
        state = self.current()
        self.record(str(name))
        if interface == ROOT:
            values = self.root_values(state)
            if str(name) in values:
                self.answer(state, reply, error, lambda: values[str(name)])
            else:
                error(dbus.exceptions.DBusException("no property " + name,
                                                    name="org.freedesktop.DBus.Error.UnknownProperty"))
            return
        if interface != PLAYER:
            error(dbus.exceptions.DBusException("no interface " + interface,
                                                name="org.freedesktop.DBus.Error.UnknownInterface"))
            return
        self.answer(state, reply, error, lambda: self.value(str(name), state))

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}", async_callbacks=("reply", "error"))
    def GetAll(self, interface, reply, error):
        state = self.current()
        self.record("*")
        if interface == ROOT:
            self.answer(state, reply, error, lambda: dbus.Dictionary(self.root_values(state), signature="sv"))
            return
        names = ("PlaybackStatus", "Metadata", "Position")
        self.answer(state, reply, error,
                    lambda: dbus.Dictionary({n: self.value(n, state) for n in names}, signature="sv"))


def main():
    name, state_path, ready_path = sys.argv[1], sys.argv[2], sys.argv[3]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    owned = dbus.service.BusName("org.mpris.MediaPlayer2." + name, bus, do_not_queue=True)
    player = Player(bus, state_path, ready_path + ".calls")
    # A child to start is started even while nobody asks.
    GLib.timeout_add(50, player.check)
    with open(ready_path + ".tmp", "w") as ready:
        ready.write(str(os.getpid()))
    os.rename(ready_path + ".tmp", ready_path)
    GLib.MainLoop().run()
    if player.child is not None:
        player.child.kill()
    del owned, player


if __name__ == "__main__":
    main()
