#!/usr/bin/env python3
"""pyftpdlib serving the files of FOLDER to anonymous users and to the user "me" with the password
"pw", read only, on a port of its own on 127.0.0.1.

Usage: ftp_files.py FOLDER (the port it listens on is its first line of output)
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

from peer_lines import say_port


def main():
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(sys.argv[1])
    authorizer.add_user("me", "pw", sys.argv[1])
    handler = FTPHandler
    handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), handler)
    say_port(server.address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
