#!/usr/bin/env python3
"""A time-stamping authority on the loopback address for the signing check:
answers each RFC 3161 request POSTed to it with `openssl ts -reply` under the
configuration given, and writes the port it listens on to PORT_FILE.
Usage: timestamp_authority.py OPENSSL_TS_CONFIG PORT_FILE"""
import http.server
import os
import subprocess
import sys
import tempfile

config, port_file = sys.argv[1], sys.argv[2]


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.NamedTemporaryFile() as request, tempfile.NamedTemporaryFile() as reply:
            request.write(query)
            request.flush()
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", request.name,
                                   "-out", reply.name], capture_output=True)
            answer = reply.read() if made.returncode == 0 else b""
        if not answer:
            sys.stderr.write("openssl ts -reply failed: %s\n" % made.stderr.decode(errors="replace"))
            self.send_error(500)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, format, *args):
        sys.stderr.write("timestamp authority: " + format % args + "\n")


server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
with open(port_file + ".part", "w") as f:
    f.write("%d\n" % server.server_address[1])
os.rename(port_file + ".part", port_file)
server.serve_forever()
