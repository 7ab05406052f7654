#!/usr/bin/python3
"""FTP and explicit-FTPS test server on 127.0.0.1 (or --host), built on pyftpdlib.

Prints the listening port on stdout (one line) once it accepts connections, then serves
until it is terminated. Logs go to stderr. Run it with /usr/bin/python3, which sees
Debian's python3-pyftpdlib and python3-openssl.
"""

import argparse
import logging
import os
import signal
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

HOST = "127.0.0.1"
USER_PERMISSIONS = "elradfmwMT"
ANONYMOUS_PERMISSIONS = "elr"


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--home", required=True, help="folder served to every user")
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--host", default=HOST, help="address to listen on")
    parser.add_argument("--anonymous", action=argparse.BooleanOptionalAction, default=True,
                        help="anonymous logins, read-only on the same home")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"),
                        help="explicit FTPS (AUTH TLS), required for logins and data")
    parser.add_argument("--tls-optional", action="store_true",
                        help="with --tls: plain logins and data are served too")
    parser.add_argument("--no-mlsd", action="store_true",
                        help="refuse MLSD and MLST with 500, as vsftpd does")
    parser.add_argument("--hostile-names", action="store_true",
                        help="listings of a folder named 'hostile' also carry names no client "
                             "may write locally ('../escape.txt', 'a/b.txt', ...)")
    parser.add_argument("--throttle", type=int, default=0, metavar="BYTES_PER_SECOND",
                        help="slow data transfers down in both directions")
    parser.add_argument("--stall-transfers", action="store_true",
                        help="listings and downloads answer 150 and then send nothing; "
                             "PORT and EPRT are accepted, but the server never connects back")
    parser.add_argument("--short-downloads", action="store_true",
                        help="downloads send the first half of the file and report it "
                             "complete (226), as a failing disk or a broken proxy may")
    parser.add_argument("--no-chmod", action="store_true",
                        help="refuse SITE CHMOD, as servers that do not offer it do")
    parser.add_argument("--ascii-as-sent", action="store_true",
                        help="store ASCII uploads with the line breaks that arrived (CRLF), "
                             "as vsftpd does by default")
    parser.add_argument("--facts-of-links", action="store_true",
                        help="MLST and MLSD describe a link itself (its own size, "
                             "type=OS.unix=symlink), as proftpd does")
    parser.add_argument("--refuse-renames", choices=("all", "over-files"),
                        help="answer 550 to every RNTO, or to an RNTO whose target exists "
                             "(servers that never rename over a file)")
    parser.add_argument("--refuse-rename-number", type=int, default=0, metavar="N",
                        help="also answer 550 to the Nth RNTO the server gets")
    return parser.parse_args()


def tls_classes():
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    from OpenSSL import SSL

    class TlsDtpHandler(TLS_DTPHandler):
        # libcurl starts TLS on the data connection before it sends LIST/RETR/STOR. A data
        # channel without a transfer yet is "not readable" and pyftpdlib closes it in
        # readable(), which kills the handshake (pyftpdlib issue 604). Stay readable while
        # the handshake runs.
        def readable(self):
            return self._ssl_accepting or super().readable()

        # pyftpdlib answers 226 to any end of an upload. An upload that ends without the
        # client's close_notify (a reset, as libcurl before 8.x causes over TLS 1.3 when it
        # leaves the server's session tickets unread) may have lost its tail in the
        # kernel: report it as aborted, as vsftpd and proftpd do, never as complete.
        def close(self):
            if (self.receive and self._ssl_established and self._resp
                    and self._resp[0].startswith("226")
                    and not self.socket.get_shutdown() & SSL.RECEIVED_SHUTDOWN):
                self._resp = ("426 Connection closed without TLS close_notify; "
                              "transfer aborted.", self._resp[1])
            super().close()

    return TLS_FTPHandler, TlsDtpHandler


# Names a hostile server may list. Each stands for the folder's real "payload.txt".
HOSTILE_NAMES = ["../escape.txt", "a/b.txt", "back\\slash.txt", "ctl\x01name.txt", "CON"]


class HostileFS(AbstractedFS):
    def _hostile_folder(self, path):
        return os.path.basename(os.path.normpath(path)) == "hostile"

    def listdir(self, path):
        names = super().listdir(path)
        return names + HOSTILE_NAMES if self._hostile_folder(path) else names

    def _payload(self, path):
        for name in HOSTILE_NAMES:
            if path.endswith("/" + name):
                return os.path.join(path[:-len(name) - 1], "payload.txt")
        return path

    def stat(self, path):
        return super().stat(self._payload(path))

    def lstat(self, path):
        return super().lstat(self._payload(path))


class LinkFactsFS(AbstractedFS):
    """Facts of a link are the link's own, as proftpd gives them."""

    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        for basename in listing:
            path = os.path.join(basedir, basename)
            if not os.path.islink(path):
                yield from super().format_mlsx(basedir, [basename], perms, facts, ignore_err)
                continue
            st = os.lstat(path)
            modify = time.strftime("%Y%m%d%H%M%S", time.gmtime(st.st_mtime))
            line = "type=OS.unix=symlink;size=%d;modify=%s;unix.mode=0%o; %s\r\n" % (
                st.st_size, modify, st.st_mode & 0o7777, basename)
            yield line.encode("utf8", self.cmd_channel.unicode_errors)


class StallingTransfers:
    """A server that goes quiet once a transfer is under way, as a stuck server or a
    firewall that drops the data connection makes it look to the client."""

    def _make_eport(self, ip, port):
        self.respond("200 Active data connection established.")

    def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
        self.respond("150 File status okay. About to open data connection.")


class ShortDownloads:
    """A server that cuts every download in half and still says it is complete."""

    def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
        if cmd == "RETR" and file is not None:
            left = os.fstat(file.fileno()).st_size - file.tell()
            data, isproducer = file.read(left // 2), False
        super().push_dtp_data(data, isproducer, file, cmd)


class RefusingRenames:
    """A server that refuses some renames with 550, as one that never renames over a file
    or a failing file system does."""

    refuse_renames = None
    refuse_rename_number = 0
    renames = 0  # of the whole server: a client may reconnect after a refusal

    def ftp_RNTO(self, path):
        RefusingRenames.renames += 1
        refused = (self.refuse_renames == "all"
                   or (self.refuse_renames == "over-files" and os.path.lexists(path))
                   or RefusingRenames.renames == self.refuse_rename_number)
        if refused and self._rnfr:
            self._rnfr = None
            self.respond("550 Rename refused.")
            return
        return super().ftp_RNTO(path)


class AsciiAsSent:
    """Data handler that stores ASCII uploads byte for byte."""

    def enable_receiving(self, type, cmd):
        super().enable_receiving("i", cmd)


def _push_raw(self, s):
    # What FTPHandler.push does, with the handler's error policy instead of strict UTF-8.
    super(FTPHandler, self).push(s.encode("utf8", self.unicode_errors))


def make_handler(args):
    if args.tls:
        base, dtp = tls_classes()
    else:
        base, dtp = FTPHandler, FTPHandler.dtp_handler

    if args.ascii_as_sent:
        dtp = type("AsciiAsSentDtpHandler", (AsciiAsSent, dtp), {})

    if args.throttle > 0:
        # Inherit the TLS fix first, then the throttling data counter.
        dtp = type("ThrottledDtpHandler", (dtp, ThrottledDTPHandler) if args.tls
                   else (ThrottledDTPHandler,),
                   {"read_limit": args.throttle, "write_limit": args.throttle})

    # Names are bytes, as on most real servers: a Latin-1 name on disk is listed with its own
    # bytes, and the bytes of a command reach the file system unchanged (surrogateescape both
    # ways, replies included), instead of pyftpdlib's lossy default of "replace".
    attributes = {"dtp_handler": dtp, "banner": "Quarnetix test server ready.",
                  "unicode_errors": "surrogateescape", "push": _push_raw}
    if args.no_mlsd:
        commands = dict(base.proto_cmds)
        for name in ("MLSD", "MLST"):
            commands.pop(name, None)
        attributes["proto_cmds"] = commands
    if args.tls:
        attributes.update(certfile=args.tls[0], keyfile=args.tls[1],
                          tls_control_required=not args.tls_optional,
                          tls_data_required=not args.tls_optional)
    if args.hostile_names:
        attributes["abstracted_fs"] = HostileFS
    elif args.facts_of_links:
        attributes["abstracted_fs"] = LinkFactsFS
    bases = (StallingTransfers, base) if args.stall_transfers else (base,)
    if args.short_downloads:
        bases = (ShortDownloads,) + bases
    if args.refuse_renames or args.refuse_rename_number:
        bases = (RefusingRenames,) + bases
        attributes.update(refuse_renames=args.refuse_renames,
                          refuse_rename_number=args.refuse_rename_number)
    handler = type("TestFtpHandler", bases, attributes)

    authorizer = DummyAuthorizer()
    permissions = USER_PERMISSIONS.replace("M", "") if args.no_chmod else USER_PERMISSIONS
    authorizer.add_user(args.user, args.password, args.home, perm=permissions)
    if args.anonymous:
        authorizer.add_anonymous(args.home, perm=ANONYMOUS_PERMISSIONS)
    handler.authorizer = authorizer
    return handler


def main():
    args = parse_arguments()
    logging.basicConfig(stream=sys.stderr, level=logging.INFO,
                        format="%(asctime)s %(message)s")
    # SIGTERM ends serve_forever() through SystemExit, which closes every connection.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    server = FTPServer((args.host, args.port), make_handler(args))
    print(server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
