#!/usr/bin/env python3
"""Asks the windows named NAME on $DISPLAY to close, as a window manager does (WM_DELETE_WINDOW).

Usage: fermer_fenetre.py NAME     (exit status 1 when no such window was found)
"""
import ctypes
import ctypes.util
import subprocess
import sys

nom = sys.argv[1]
fenetres = subprocess.run(["xdotool", "search", "--name", "^" + nom + "$"], capture_output=True, text=True).stdout.split()
if not fenetres:
    sys.exit(1)

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Evenement(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


affichage = x11.XOpenDisplay(None)
if not affichage:
    sys.exit(1)
protocoles = x11.XInternAtom(affichage, b"WM_PROTOCOLS", 0)
fermeture = x11.XInternAtom(affichage, b"WM_DELETE_WINDOW", 0)
for f in fenetres:
    e = Evenement()
    e.client.type = 33  # ClientMessage
    e.client.window = int(f)
    e.client.message_type = protocoles
    e.client.format = 32
    e.client.data[0] = fermeture
    e.client.data[1] = 0  # CurrentTime
    x11.XSendEvent(affichage, int(f), 0, 0, ctypes.byref(e))
x11.XFlush(affichage)
x11.XCloseDisplay(affichage)
