#!/usr/bin/env python3
"""A stand-in for an Ollama server on 127.0.0.1: a free port, written to PORT_FILE once
listening; every POST body is appended to LOG_FILE and answered with one fixed reply that sets
AMOUNT and PITCH.
    fake-ollama.py PORT_FILE LOG_FILE"""
import json
import os
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer

MODEL_TEXT = 'A dark, falling stutter: {"glitchAmount": 0.85, "pitchShift": -7}'


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with open(sys.argv[2], "ab") as log:
            log.write(self.path.encode() + b"\n" + body + b"\n")
        reply = json.dumps({"model": "gemma4:31b", "response": MODEL_TEXT, "done": True}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".new", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(sys.argv[1] + ".new", sys.argv[1])
server.serve_forever()
