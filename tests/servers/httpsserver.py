#!/usr/bin/python3
"""HTTPS test server on 127.0.0.1 (or --host) serving the files below a folder.

Prints the listening port on stdout (one line) once it accepts connections, then serves
until it is terminated. Logs go to stderr. --throttle slows file bodies down, so a client's
progress can be watched and a download cancelled while it runs.
"""

import argparse
import http.server
import os
import signal
import ssl
import sys
import time

HOST = "127.0.0.1"
CHUNK = 16 * 1024


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="folder whose files are served")
    parser.add_argument("--cert", required=True, help="PEM certificate")
    parser.add_argument("--key", required=True, help="PEM private key")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--host", default=HOST, help="address to listen on")
    parser.add_argument("--throttle", type=int, default=0, metavar="BYTES_PER_SECOND",
                        help="send file bodies at about this rate")
    return parser.parse_args()


def handler_class(root, throttle):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def copyfile(self, source, outputfile):
            if throttle <= 0:
                return super().copyfile(source, outputfile)
            while True:
                chunk = source.read(CHUNK)
                if not chunk:
                    break
                outputfile.write(chunk)
                outputfile.flush()
                time.sleep(len(chunk) / throttle)

        def log_message(self, format, *args):
            sys.stderr.write("%s %s\n" % (self.address_string(), format % args))

    return Handler


def main():
    args = parse_arguments()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = http.server.ThreadingHTTPServer((args.host, args.port),
                                             handler_class(os.path.abspath(args.root),
                                                           args.throttle))
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass


if __name__ == "__main__":
    main()
