#!/usr/bin/python3
"""A second X client for the end-to-end tests: a small GTK window that starts a real drag-and-drop (XDND)
carrying a URI list when asked on stdin, so that the real pointer can drop a URL or a file on the app's window.

Protocol, one line each way:
  stdin  "arrastrar <uri> [<uri>...]"  starts a drag at the pointer with those URIs (text/uri-list and text)
  stdout "listo"                       the window is shown
         "arrastrando"                 the drag holds the pointer; move it, then click button 1 to drop
         "soltado"                     the drop was delivered and the drag ended
         "fallido <motivo>"            the drag ended without a drop (no-target, user-cancelled, ...)
         "error <texto>"               the drag could not start

The drag starts without a button held: the helper grabs the pointer itself, the pointer moves over the target
and the release of a click (button 1) drops there. Its window can stay hidden under the app's window.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

TARGET_URIS = 0
TARGET_TEXT = 1


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class DragSource:
    def __init__(self):
        self.uris = []
        self.failed = False
        self.window = Gtk.Window(title="korvik-e2e-origen-arrastre")
        self.window.set_default_size(160, 60)
        self.window.move(0, 0)
        self.box = Gtk.EventBox()
        self.box.add(Gtk.Label(label="arrastre de prueba"))
        self.window.add(self.box)
        self.targets = Gtk.TargetList.new([])
        self.targets.add_uri_targets(TARGET_URIS)
        self.targets.add_text_targets(TARGET_TEXT)
        self.box.connect("drag-data-get", self.on_data_get)
        self.box.connect("drag-failed", self.on_failed)
        self.box.connect("drag-end", self.on_end)
        self.window.connect("destroy", Gtk.main_quit)
        self.window.show_all()
        GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, self.on_command)
        GLib.idle_add(lambda: say("listo"))

    def on_command(self, source, condition):
        line = source.readline()
        if not line:
            Gtk.main_quit()
            return False
        words = line.split()
        if len(words) >= 2 and words[0] == "arrastrar":
            self.start(words[1:])
        else:
            say("error orden desconocida: " + line.strip())
        return True

    def start(self, uris):
        self.uris = uris
        self.failed = False
        actions = Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK
        context = self.box.drag_begin_with_coordinates(self.targets, actions, 1, None, -1, -1)
        say("arrastrando" if context is not None else "error no se pudo empezar el arrastre")

    def on_data_get(self, _widget, _context, data, info, _time):
        if info == TARGET_URIS:
            data.set_uris(self.uris)
        else:
            data.set_text("\n".join(self.uris), -1)

    def on_failed(self, _widget, _context, result):
        self.failed = True
        say("fallido " + result.value_nick)
        return True

    def on_end(self, _widget, _context):
        if not self.failed:
            say("soltado")


DragSource()
Gtk.main()
