#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 at a port the system picks, writes the port to
a file once listening, and logs nothing (zapping and scrolling drop downloads
halfway, and the broken-pipe reports are noise).

Usage: serve_folder.py FOLDER PORT_FILE
"""
import functools
import http.server
import sys


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=sys.argv[1]))
open(sys.argv[2], "w").write(str(server.server_address[1]))
server.serve_forever()
