#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads and drives the program through the accessibility bus, as a screen
# reader does. Prints one line per answer.
#   accessible.py windows            role, name, modal or not, size; one line per window
#   accessible.py texts              every text field's text, in tree order
#   accessible.py labels WINDOW      the texts of the labels in that window
#   accessible.py set-text OLD NEW   the field that reads OLD gets NEW
#   accessible.py press NAME         the button's first action
#   accessible.py button NAME        the button's actions (name=key binding) and relations
#   accessible.py nodes ROLE         name and size of each object of that role, in tree order
import sys

import dbus

APP = "pellomar"
ACC = "org.a11y.atspi.Accessible"
STATE_MODAL = 16


def bus():
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(str(address))


class Node:
    def __init__(self, connection, name, path):
        self.c, self.name, self.path = connection, str(name), str(path)
        self.obj = connection.get_object(self.name, self.path, introspect=False)

    def prop(self, interface, key):
        return self.obj.Get(interface, key, dbus_interface="org.freedesktop.DBus.Properties")

    def children(self):
        return [Node(self.c, n, p) for n, p in self.obj.GetChildren(dbus_interface=ACC)]

    def label(self):
        return str(self.prop(ACC, "Name"))

    def role(self):
        return str(self.obj.GetRoleName(dbus_interface=ACC))

    def modal(self):
        states = self.obj.GetState(dbus_interface=ACC)
        return bool(states[0] & (1 << STATE_MODAL))

    def size(self):
        x, y, w, h = self.obj.GetExtents(dbus.UInt32(1), dbus_interface="org.a11y.atspi.Component")
        return int(w), int(h)

    def text(self):
        return str(self.obj.GetText(0, -1, dbus_interface="org.a11y.atspi.Text"))

    def walk(self):
        yield self
        for child in self.children():
            yield from child.walk()


def application():
    connection = bus()
    root = Node(connection, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    for app in root.children():
        try:
            if app.label() == APP:
                return app
        except dbus.DBusException:
            continue
    sys.exit("no accessible application " + APP)


def main(argv):
    app = application()
    command = argv[1]
    if command == "windows":
        for window in app.children():
            w, h = window.size()
            print(f"{window.role()}|{window.label()}|{'modal' if window.modal() else 'modeless'}|{w}x{h}")
    elif command == "texts":
        for node in app.walk():
            if node.role() in ("text", "entry"):
                print(node.text())
    elif command == "labels":
        for window in app.children():
            if window.label() == argv[2]:
                for node in window.walk():
                    if node.role() == "label":
                        print(node.label())
    elif command == "set-text":
        for node in app.walk():
            if node.role() in ("text", "entry") and node.text() == argv[2]:
                node.obj.SetTextContents(argv[3], dbus_interface="org.a11y.atspi.EditableText")
                return
        sys.exit("no field reads " + argv[2])
    elif command == "press":
        for node in app.walk():
            if node.role() == "push button" and node.label() == argv[2]:
                node.obj.DoAction(0, dbus_interface="org.a11y.atspi.Action")
                return
        sys.exit("no button " + argv[2])
    elif command == "button":
        for node in app.walk():
            if node.role() == "push button" and node.label() == argv[2]:
                actions = node.obj.GetActions(dbus_interface="org.a11y.atspi.Action")
                print("actions: " + " ".join(f"{a[0]}={a[2]}" for a in actions))
                relations = node.obj.GetRelationSet(dbus_interface=ACC)
                print("relations: " + " ".join(str(int(r[0])) for r in relations))
                return
        sys.exit("no button " + argv[2])
    elif command == "nodes":
        for node in app.walk():
            if node.role() == argv[2]:
                w, h = node.size()
                print(f"{node.label()}|{w}x{h}")
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
