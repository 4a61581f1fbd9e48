#!/usr/bin/env python3
"""Servers the upload tests run on 127.0.0.1 on a free port.

  UploadServer.py http  FOLDER            PUT stores the body under FOLDER
  UploadServer.py https FOLDER CERT KEY   the same over TLS
  UploadServer.py ftp   FOLDER            anonymous FTP with FOLDER as home;
                                          its subfolder "readonly" takes no files
  UploadServer.py ftp-login FOLDER        FTP for the user bob (password s3cret) alone

The first line written to stdout is the port. HTTP paths beginning with
"/forbidden" are answered 403; those beginning with "/login" are answered 401
unless the request holds bob's login; a body announced above 4 GiB is answered
413 before it is sent. A PUT stores the body under the last segment of its
path, unescaped. Each PUT appends "<path> <Content-Length>" to
FOLDER/requests.log and "<path> <Authorization or ->" to FOLDER/auth.log; the
FTP servers append every command line as received to FOLDER/commands.log.
"""
import base64
import os
import ssl
import sys
import threading
import urllib.parse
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
            with open(os.path.join(folder, "auth.log"), "a") as log:
                log.write("%s %s\n" % (self.path, self.headers.get("Authorization", "-")))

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
            login = "Basic " + base64.b64encode(b"bob:s3cret").decode()
            unauthorized = self.path.startswith("/login") and self.headers.get("Authorization") != login
            name = urllib.parse.unquote(os.path.basename(urllib.parse.urlsplit(self.path).path))
            target = os.devnull if forbidden or unauthorized else os.path.join(folder, name)
            received = 0
            with open(target, "wb") as out:
                while received < length:
                    chunk = self.rfile.read(min(65536, length - received))
                    if not chunk:
                        break
                    out.write(chunk)
                    received += len(chunk)
            self.send_response(403 if forbidden else 401 if unauthorized else 201)
            if unauthorized:
                self.send_header("WWW-Authenticate", 'Basic realm="forms"')
            self.send_header("Content-Length", "0")
            self.end_headers()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def ftp_server(folder, login_only=False):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            with open(os.path.join(folder, "commands.log"), "a") as log:
                log.write(line + "\n")
            return super().pre_process_command(line, cmd, arg)

    authorizer = DummyAuthorizer()
    if login_only:
        authorizer.add_user("bob", "s3cret", folder, perm="elradfmw")
    else:
        readonly = os.path.join(folder, "readonly")
        os.makedirs(readonly, exist_ok=True)
        authorizer.add_anonymous(folder, perm="elradfmw")
        authorizer.override_perm("anonymous", readonly, perm="elr", recursive=True)
    handler = Handler
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    mode, folder = sys.argv[1], sys.argv[2]
    if mode in ("ftp", "ftp-login"):
        import logging
        import warnings
        logging.disable(logging.CRITICAL)
        warnings.filterwarnings("ignore")
        ftp_server(folder, mode == "ftp-login")
    elif mode == "https":
        http_server(folder, sys.argv[3], sys.argv[4])
    else:
        http_server(folder)
