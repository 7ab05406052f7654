#!/usr/bin/python3
"""OpenSSH's sftp-server with faults, run by sshd as the sftp subsystem.

Sits between sshd and the real sftp-server and changes what passes: it can hide extensions
from the server's VERSION packet (a server without posix-rename@openssh.com, which then never
renames over an existing file) and refuse renames with SSH_FX_FAILURE itself. Everything else
passes unchanged. Run it with /usr/bin/python3 -I.
"""

import argparse
import struct
import subprocess
import sys
import threading

SFTP_SERVER = "/usr/lib/openssh/sftp-server"
FXP_VERSION = 2
FXP_RENAME = 18
FXP_STATUS = 101
FX_FAILURE = 4


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hide-extension", action="append", default=[], metavar="NAME",
                        help="leave this extension out of the server's VERSION packet")
    parser.add_argument("--refuse-renames", action="store_true", help="refuse every RENAME")
    parser.add_argument("--refuse-rename-number", type=int, default=0, metavar="N",
                        help="refuse the Nth RENAME of the session")
    parser.add_argument("--refusal-text-bytes", type=int, default=0, metavar="N",
                        help="pad the text of each refusal to N bytes more")
    parser.add_argument("server_arguments", nargs=argparse.REMAINDER,
                        help="arguments for sftp-server, after --")
    return parser.parse_args()


def read_packet(stream):
    head = stream.read(4)
    if len(head) < 4:
        return None
    length = struct.unpack(">I", head)[0]
    body = stream.read(length)
    return body if len(body) == length else None


def sftp_string(data):
    return struct.pack(">I", len(data)) + data


class Writer:
    """Packets to sshd come from two threads: the server's replies and our own refusals."""

    def __init__(self, stream):
        self.stream = stream
        self.lock = threading.Lock()

    def send(self, body):
        with self.lock:
            self.stream.write(struct.pack(">I", len(body)) + body)
            self.stream.flush()


def without_extensions(body, hidden):
    kept, pos = body[:5], 5
    while pos + 4 <= len(body):
        name_length = struct.unpack(">I", body[pos:pos + 4])[0]
        name = body[pos + 4:pos + 4 + name_length]
        pos += 4 + name_length
        data_length = struct.unpack(">I", body[pos:pos + 4])[0]
        data = body[pos + 4:pos + 4 + data_length]
        pos += 4 + data_length
        if name.decode("ascii", "replace") not in hidden:
            kept += sftp_string(name) + sftp_string(data)
    return kept


def requests(args, server, writer):
    renames = 0
    while True:
        body = read_packet(sys.stdin.buffer)
        if body is None:
            break
        if body[0] == FXP_RENAME:
            renames += 1
            if args.refuse_renames or renames == args.refuse_rename_number:
                writer.send(bytes([FXP_STATUS]) + body[1:5] + struct.pack(">I", FX_FAILURE)
                            + sftp_string(b"Rename refused" + b" x" * (args.refusal_text_bytes // 2))
                            + sftp_string(b""))
                continue
        server.stdin.write(struct.pack(">I", len(body)) + body)
        server.stdin.flush()
    server.stdin.close()


def main():
    args = parse_arguments()
    server_arguments = [a for a in args.server_arguments if a != "--"]
    server = subprocess.Popen([SFTP_SERVER] + server_arguments, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    writer = Writer(sys.stdout.buffer)
    threading.Thread(target=requests, args=(args, server, writer), daemon=True).start()
    while True:
        body = read_packet(server.stdout)
        if body is None:
            break
        if body[0] == FXP_VERSION:
            body = without_extensions(body, set(args.hide_extension))
        writer.send(body)
    server.wait()


if __name__ == "__main__":
    main()
