# fake-file-manager.py LOG - org.freedesktop.FileManager1 on the session bus: each ShowItems call
# appends the URIs it was asked to show to LOG, one a line.
import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name='org.freedesktop.FileManager1'>
<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>
</interface></node>"""

log = sys.argv[1]
info = Gio.DBusNodeInfo.new_for_xml(INTERFACE)


def called(connection, sender, path, interface, method, parameters, invocation):
    with open(log, "a") as out:
        for uri in parameters.unpack()[0]:
            out.write(uri + "\n")
    invocation.return_value(None)


def acquired(connection, name):
    connection.register_object("/org/freedesktop/FileManager1", info.interfaces[0], called, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 acquired, None, None)
GLib.MainLoop().run()
