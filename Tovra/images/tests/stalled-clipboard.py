"""A clipboard owner that offers a PNG and never sends it, as a hung application does: it answers
the question which types it holds, and leaves every request for the picture unanswered. Prints
"owned" once it holds the clipboard; runs until killed."""
import ctypes
import sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
ulong = ctypes.c_ulong


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ulong), ("requestor", ulong),
                ("selection", ulong), ("target", ulong), ("property", ulong), ("time", ulong)]


class SelectionNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ulong), ("selection", ulong),
                ("target", ulong), ("property", ulong), ("time", ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("request", SelectionRequest), ("notify", SelectionNotify),
                ("pad", ctypes.c_long * 24)]


x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XDefaultRootWindow.restype = ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ulong, ulong]
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ulong, ulong, ulong]
x.XGetSelectionOwner.restype = ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ulong]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ulong, ulong, ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_void_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
atom = lambda name: x.XInternAtom(display, name.encode(), 0)
clipboard, targets, png, atom_type = atom("CLIPBOARD"), atom("TARGETS"), atom("image/png"), 4
window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
x.XSetSelectionOwner(display, clipboard, window, 0)
if x.XGetSelectionOwner(display, clipboard) != window:
    sys.exit("the clipboard was not taken")
print("owned", flush=True)

SELECTION_REQUEST, SELECTION_NOTIFY = 30, 31
event = Event()
while True:
    x.XNextEvent(display, ctypes.byref(event))
    if event.type != SELECTION_REQUEST:
        continue
    request = event.request
    if request.target != targets:
        continue  # the picture: never sent
    offered = (ulong * 2)(targets, png)
    x.XChangeProperty(display, request.requestor, request.property, atom_type, 32, 0, offered, 2)
    reply = Event()
    reply.notify.type = SELECTION_NOTIFY
    reply.notify.requestor = request.requestor
    reply.notify.selection = request.selection
    reply.notify.target = request.target
    reply.notify.property = request.property
    reply.notify.time = request.time
    x.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
    x.XFlush(display)
