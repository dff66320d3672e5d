"""A small web server for the calendar's end-to-end tests that writes down
everything it receives: each connection, and each request's line, headers
and body.  It listens on a free port of the loopback address that it binds
itself (no race with another program), and writes that port to PORT_FILE
once it listens.

    http_witness.py PORT_FILE LOG [--tls CERT KEY] [--answer CODE [LOCATION]]

Every request is answered with CODE (404 without --answer), with a
Location header of LOCATION where given (a redirect).  With --tls it
speaks HTTPS with that certificate; a client that gives up during the
handshake leaves "connection" in LOG and nothing else.
"""
import http.server
import os
import ssl
import sys
import threading

args = sys.argv[1:]
port_file, log_path = args[0], args[1]
cert = key = location = None
code = 404
i = 2
while i < len(args):
    if args[i] == "--tls":
        cert, key = args[i + 1], args[i + 2]
        i += 3
    elif args[i] == "--answer":
        code = int(args[i + 1])
        i += 2
        if i < len(args) and not args[i].startswith("--"):
            location = args[i]
            i += 1
    else:
        sys.exit("http_witness.py: unknown argument " + args[i])

lock = threading.Lock()
log = open(log_path, "a", encoding="utf-8", errors="replace")


def note(text):
    with lock:
        log.write(text)
        log.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.answer
        raise AttributeError(name)

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        note("%s\n%s%s\n" % (self.requestline, self.headers, body.decode("utf-8", "replace")))
        self.send_response(code)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = super().get_request()
        note("connection\n")
        return sock, address

    def finish_request(self, request, address):
        # The handshake here, in the request's own thread: one client that
        # gives up does not hold up the next.
        if context:
            try:
                request = context.wrap_socket(request, server_side=True)
            except (OSError, ssl.SSLError):
                request.close()
                return
        super().finish_request(request, address)


context = None
if cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
server = Server(("127.0.0.1", 0), Handler)
with open(port_file + ".new", "w") as f:
    f.write("%d\n" % server.server_address[1])
os.rename(port_file + ".new", port_file)
server.serve_forever()
