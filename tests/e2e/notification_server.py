#!/usr/bin/python3
"""A stand-in desktop notification server on the session bus named by
DBUS_SESSION_BUS_ADDRESS. It records each Notify call as one JSON line,
prints "ready" once it owns its name, and ends by itself after 30 seconds.

  notification_server.py RECORD CAPABILITIES MODE

CAPABILITIES is a comma-separated list, such as "actions,body". MODE says
what follows a notification: "click" takes its "default" action, "close"
closes it, "keep" leaves it shown, and "mute" answers no call at all.
"""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"

record_path, capabilities, mode = sys.argv[1], sys.argv[2].split(","), sys.argv[3]
loop = GLib.MainLoop()
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
last_id = 0
unanswered = []  # kept, so that a mute server's callers wait


def emit(signal, parameters):
    bus.emit_signal(None, PATH, NAME, signal, parameters)
    return GLib.SOURCE_REMOVE


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global last_id
    if mode == "mute":
        unanswered.append(invocation)
        return
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "tiltrun", "1", "1.2")))
    elif method == "CloseNotification":
        invocation.return_value(None)
    elif method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = parameters.unpack()
        last_id += 1
        with open(record_path, "a") as record:
            record.write(json.dumps({"app": app, "summary": summary, "body": body,
                                     "actions": actions, "hints": sorted(hints),
                                     "timeout": timeout}) + "\n")
        invocation.return_value(GLib.Variant("(u)", (last_id,)))
        if mode == "click":
            GLib.idle_add(emit, "ActionInvoked", GLib.Variant("(us)", (last_id, "default")))
        elif mode == "close":
            GLib.idle_add(emit, "NotificationClosed", GLib.Variant("(uu)", (last_id, 2)))


node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
bus.register_object(PATH, node.interfaces[0], on_call, None, None)


def on_name(connection, name):
    print("ready", flush=True)


Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_name, None)
GLib.timeout_add_seconds(30, loop.quit)
loop.run()
