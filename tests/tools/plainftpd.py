#!/usr/bin/python3
"""A plain FTP server for the FTP client's tests: 127.0.0.1, a free port, the folder given.

Usage: plainftpd.py ROOT [--cut NAME:BYTES] [--drop NAME]
Prints the port on its first output line, then serves until it is ended. Users:
  user / secret      every right
  limited / secret   may list, read, store and make folders, but not rename or delete
  anonymous          read only
MLSD, MFMT, EPSV and UTF8 are the library's own.
With --cut, a download of a file called NAME sends its first BYTES bytes only and is then
answered "226" as if it were whole (its listing and SIZE still tell the whole size).
With --drop, a download of a file called NAME is answered by closing the control connection.
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class CutFile:
    """A file read that ends after `left` bytes (without fileno, so that it is read, not sent
    by the system)."""

    def __init__(self, f, left):
        self._f = f
        self._left = left
        self.name = f.name

    def read(self, size=-1):
        size = self._left if size < 0 else min(size, self._left)
        data = self._f.read(size)
        self._left -= len(data)
        return data

    @property
    def closed(self):
        return self._f.closed

    def close(self):
        self._f.close()


def cutting_fs(name, size):
    class CuttingFS(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            if "r" in mode and os.path.basename(filename) == name:
                return CutFile(f, size)
            return f

    return CuttingFS


def dropping_handler(name):
    class DroppingHandler(FTPHandler):
        def ftp_RETR(self, file):
            if os.path.basename(file) == name:
                self.close()
                return None
            return super().ftp_RETR(file)

    return DroppingHandler


def main():
    root = sys.argv[1]
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "secret", root, perm="elradfmwMT")
    authorizer.add_user("limited", "secret", root, perm="elrmw")
    authorizer.add_anonymous(root, perm="elr")
    options = dict(zip(sys.argv[2::2], sys.argv[3::2]))
    handler = dropping_handler(options["--drop"]) if "--drop" in options else FTPHandler
    handler.authorizer = authorizer
    handler.banner = "plainftpd ready"
    handler.auth_failed_timeout = 0  # the tests try wrong passwords: no pause after them
    if "--cut" in options:
        name, size = options["--cut"].rsplit(":", 1)
        handler.abstracted_fs = cutting_fs(name, int(size))
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
