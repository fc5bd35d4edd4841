#!/usr/bin/python3
"""A plain FTP server for the FTP client's tests: 127.0.0.1, a free port, the folder given.

Usage: plainftpd.py ROOT
Prints the port on its first output line, then serves until it is ended. Users:
  user / secret      every right
  limited / secret   may list, read, store and make folders, but not rename or delete
  anonymous          read only
MLSD, MFMT, EPSV and UTF8 are the library's own.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root = sys.argv[1]
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "secret", root, perm="elradfmwMT")
    authorizer.add_user("limited", "secret", root, perm="elrmw")
    authorizer.add_anonymous(root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "plainftpd ready"
    handler.auth_failed_timeout = 0  # the tests try wrong passwords: no pause after them
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
