#!/usr/bin/env python3
"""Serves the web build on 127.0.0.1: python3 web/serve.py FOLDER [PORT] (scripts/web --serve).

Python's own server, with the types the page needs (.wasm must be application/wasm for the
browser to compile it while it downloads) and no caching, so a rebuilt game is what loads.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".html": "text/html; charset=utf-8",
    }

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):  # quiet: the page's own log is what matters
        pass


def make_server(folder, port):
    """A server for `folder` on 127.0.0.1:`port` (0 picks a free port); not yet serving."""
    handler = functools.partial(Handler, directory=folder)
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def main():
    if len(sys.argv) < 2:
        print("usage: serve.py FOLDER [PORT]", file=sys.stderr)
        return 2
    server = make_server(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 8080)
    print(f"web: serving {sys.argv[1]} on http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops)")
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
