#!/usr/bin/env python3
"""Serves a generated Xtream panel and a playlist over loopback for the program-level benchmark.

Usage: panel_de_banc.py PANEL_DIR PLAYLIST PORT_FILE [POSTERS_DIR]

PANEL_DIR is what gen_xtream_panel.py wrote; `player_api.php?...&action=<a>` answers the list of that action
(`get_vod_streams` -> vod_streams.json...), without an action the handshake (auth.json) with its clocks and port
refreshed as a live panel does. `/liste.m3u` answers PLAYLIST. Files are read again at each request, so that the
benchmark can change a list between two launches. The chosen port is written to PORT_FILE.
With POSTERS_DIR, the server is also the program's http proxy for pictures: a request for any other host's
address answers one of the JPEG files of that folder, always the same one for the same address.
"""
import http.server
import json
import os
import sys
import time
import urllib.parse
import zlib

PANEL, LISTE, FICHIER_DU_PORT = sys.argv[1], sys.argv[2], sys.argv[3]
AFFICHES = sorted(os.path.join(sys.argv[4], n) for n in os.listdir(sys.argv[4])) if len(sys.argv) > 4 else []
FICHIERS = {
    "get_live_categories": "live_categories.json",
    "get_vod_categories": "vod_categories.json",
    "get_series_categories": "series_categories.json",
    "get_live_streams": "live_streams.json",
    "get_vod_streams": "vod_streams.json",
    "get_series": "series.json",
}


class Panel(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def envoyer_octets(self, corps, type_="application/json"):
        self.send_response(200)
        self.send_header("Content-Type", type_)
        self.send_header("Content-Length", str(len(corps)))
        self.end_headers()
        self.wfile.write(corps)

    def envoyer_fichier(self, chemin, type_):
        with open(chemin, "rb") as f:
            taille = os.fstat(f.fileno()).st_size
            self.send_response(200)
            self.send_header("Content-Type", type_)
            self.send_header("Content-Length", str(taille))
            self.end_headers()
            self.wfile.flush()
            self.connection.sendfile(f)

    def do_GET(self):
        adresse = urllib.parse.urlsplit(self.path)
        # A proxy request names its host: a picture of another site.
        if adresse.netloc and AFFICHES:
            self.envoyer_fichier(AFFICHES[zlib.crc32(self.path.encode()) % len(AFFICHES)], "image/jpeg")
            return
        if adresse.path.endswith("/liste.m3u"):
            self.envoyer_fichier(LISTE, "audio/x-mpegurl")
            return
        if not adresse.path.endswith("/player_api.php"):
            self.send_error(404)
            return
        action = urllib.parse.parse_qs(adresse.query).get("action", [""])[0]
        if action in FICHIERS:
            self.envoyer_fichier(os.path.join(PANEL, FICHIERS[action]), "application/json")
            return
        if action:
            self.envoyer_octets(b"[]")
            return
        with open(os.path.join(PANEL, "auth.json")) as f:
            poignee = json.load(f)
        maintenant = int(time.time())
        info = poignee.setdefault("server_info", {})
        info["timestamp_now"] = maintenant
        info["time_now"] = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(maintenant))
        info["port"] = str(self.server.server_address[1])
        self.envoyer_octets(json.dumps(poignee, separators=(",", ":")).encode())


serveur = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Panel)
with open(FICHIER_DU_PORT + ".tmp", "w") as f:
    f.write(str(serveur.server_address[1]))
os.replace(FICHIER_DU_PORT + ".tmp", FICHIER_DU_PORT)
serveur.serve_forever()
