#!/usr/bin/env python3
"""Servers the upload tests run on 127.0.0.1 on a free port.

  UploadServer.py http  FOLDER            PUT stores the body under FOLDER
  UploadServer.py https FOLDER CERT KEY   the same over TLS
  UploadServer.py ftp   FOLDER            anonymous FTP with FOLDER as home;
                                          its subfolder "readonly" takes no files

The first line written to stdout is the port. HTTP paths beginning with
"/forbidden" are answered 403; a body announced above 4 GiB is answered 413
before it is sent. Each PUT appends "<path> <Content-Length>" to FOLDER/requests.log.
"""
import os
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LIMIT = 1 << 32


def http_server(folder, cert=None, key=None):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def log_request_line(self):
            with open(os.path.join(folder, "requests.log"), "a") as log:
                log.write("%s %s\n" % (self.path, self.headers.get("Content-Length")))

        def handle_expect_100(self):
            self.log_request_line()
            self.logged = True
            if int(self.headers.get("Content-Length", "0")) > LIMIT:
                self.send_response(413)
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
                return False
            return super().handle_expect_100()

        def do_PUT(self):
            if not getattr(self, "logged", False):
                self.log_request_line()
            length = int(self.headers.get("Content-Length", "0"))
            if length > LIMIT:
                self.send_response(413)
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
                return
            forbidden = self.path.startswith("/forbidden")
            target = os.devnull if forbidden else os.path.join(folder, os.path.basename(self.path))
            received = 0
            with open(target, "wb") as out:
                while received < length:
                    chunk = self.rfile.read(min(65536, length - received))
                    if not chunk:
                        break
                    out.write(chunk)
                    received += len(chunk)
            self.send_response(403 if forbidden else 201)
            self.send_header("Content-Length", "0")
            self.end_headers()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def ftp_server(folder):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    readonly = os.path.join(folder, "readonly")
    os.makedirs(readonly, exist_ok=True)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(folder, perm="elradfmw")
    authorizer.override_perm("anonymous", readonly, perm="elr", recursive=True)
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    mode, folder = sys.argv[1], sys.argv[2]
    if mode == "ftp":
        import logging
        import warnings
        logging.disable(logging.CRITICAL)
        warnings.filterwarnings("ignore")
        ftp_server(folder)
    elif mode == "https":
        http_server(folder, sys.argv[3], sys.argv[4])
    else:
        http_server(folder)
