#!/usr/bin/env python3
"""The loopback fake of the game server's binary protocol.

    game_server.py --out DIR [--script FILE] [--host 127.0.0.1] [--port 0]
    game_server.py --checksum HEX

Listens on the host (127.0.0.1) and port (0: a free one), writes the port it
got and a line feed to DIR/port, and serves until SIGTERM or SIGINT. Every
packet it receives is written as one JSON line to DIR/requests.jsonl
({"api", "net", "kind", "body"}, or {"bad": reason} for a frame it refused).

A packet is a little-endian u32 length word (the bytes that follow), a
15-byte header (u8 header length 15, u8 reserved, u16 body length, u16 net
id, u16 api id, u8 kind, 2 zero bytes, u32 body checksum) and the body. The
checksum is computed here on its own, from the polynomial, so that it checks
the game's. A heartbeat (kind 1) is answered with an empty heartbeat of the
same net id; a request (kind 0) with the JSON reply its script gives for its
api id, padded with zero bytes to a multiple of 4.

The script is a JSON object:

    {"replies": {"0": {"token": "t"}, "33": {}},
     "modes":   {"33": {"fail": 2, "retcode": -7}, "46": {"delay_ms": 300},
                 "35": {"drop": true}, "50": {"garbage": "json"}}}

A reply gets "retcode" 0 unless it has its own, and the server's timing marks.
An api id without a reply is answered {"retcode": -404}. Modes, per api id:
  fail N (with retcode, default -1)  the first N requests get that retcode;
  delay_ms                           the reply waits so long;
  drop                               no reply at all;
  garbage "json" | "checksum"        a body that is not JSON, or a wrong checksum;
  cut                                half the reply's frame, then the connection closes;
  close                              the connection closes without a reply.
"fail" counts first; a request that is failed gets no other mode.

--checksum prints the checksum of the bytes given in hexadecimal, as
8 hexadecimal digits.
"""

import argparse
import json
import os
import signal
import socket
import struct
import sys
import threading
import time

HEADER_LENGTH = 15
RECEIVE_LIMIT = 10240


def _table():
    table = []
    for i in range(256):
        entry = i
        for _ in range(8):
            entry = (entry >> 1) ^ 0xEDB88320 if entry & 1 else entry >> 1
        table.append(entry)
    return table


TABLE = _table()


def checksum(data):
    """The packets' CRC: the reflected table driven most-significant byte first."""
    value = 0xFFFFFFFF
    for b in data:
        value = TABLE[(value >> 24) ^ b] ^ ((value << 8) & 0xFFFFFFFF)
    return value


def frame(net_id, api_id, kind, body, bad_checksum=False):
    body = bytes(body)
    body += b"\0" * (-len(body) % 4)
    crc = checksum(body) ^ (0x5A5A5A5A if bad_checksum else 0)
    header = struct.pack("<BBHHHBHI", HEADER_LENGTH, 0, len(body), net_id, api_id, kind, 0, crc)
    return struct.pack("<I", HEADER_LENGTH + len(body)) + header + body


class Script:
    def __init__(self, data):
        self.replies = data.get("replies", {})
        self.modes = data.get("modes", {})
        self.failed = {}
        self.lock = threading.Lock()

    def answer(self, api_id):
        """(mode, reply object): mode is None for a plain reply."""
        key = str(api_id)
        mode = self.modes.get(key, {})
        with self.lock:
            done = self.failed.get(key, 0)
            if done < int(mode.get("fail", 0)):
                self.failed[key] = done + 1
                return None, {"retcode": int(mode.get("retcode", -1))}
        reply = dict(self.replies.get(key, {"retcode": -404}))
        reply.setdefault("retcode", 0)
        stamp = int(time.time() * 1000)
        reply["__initialized_tv"] = stamp
        reply["__arrived_tv"] = stamp
        reply["__send_tv"] = stamp
        return mode, reply


class Server:
    def __init__(self, script, out_dir):
        self.script = script
        self.log_path = os.path.join(out_dir, "requests.jsonl")
        self.log_lock = threading.Lock()
        open(self.log_path, "w").close()

    def log(self, record):
        with self.log_lock, open(self.log_path, "a") as log:
            log.write(json.dumps(record) + "\n")

    def serve(self, connection):
        send_lock = threading.Lock()
        buffered = b""
        try:
            while True:
                data = connection.recv(65536)
                if not data:
                    return
                buffered += data
                while len(buffered) >= 4 + HEADER_LENGTH:
                    header_length = buffered[4]
                    (body_length,) = struct.unpack_from("<H", buffered, 6)
                    total = 4 + header_length + body_length
                    if header_length != HEADER_LENGTH or total > RECEIVE_LIMIT:
                        self.log({"bad": "frame"})
                        return
                    if len(buffered) < total:
                        break
                    packet, buffered = buffered[:total], buffered[total:]
                    if not self.handle(connection, send_lock, packet):
                        return
        except OSError:
            return
        finally:
            connection.close()

    def handle(self, connection, send_lock, packet):
        """False when the connection is to close."""
        _, _, _, body_length, net_id, api_id, kind, _, crc = struct.unpack_from("<IBBHHHBHI", packet)
        body = packet[4 + HEADER_LENGTH:]
        if checksum(body) != crc:
            self.log({"bad": "checksum", "net": net_id})
            return True
        text = body.rstrip(b"\0").decode("utf-8", "replace")
        self.log({"api": api_id, "net": net_id, "kind": kind, "body": text})
        if kind == 1:
            with send_lock:
                connection.sendall(frame(net_id, 0, 1, b""))
            return True
        mode, reply = self.script.answer(api_id)
        mode = mode or {}
        if mode.get("drop"):
            return True
        if mode.get("close"):
            return False
        garbage = mode.get("garbage")
        payload = b"{not json" if garbage == "json" else json.dumps(reply).encode()
        reply_frame = frame(net_id, api_id, 0, payload, bad_checksum=garbage == "checksum")
        if mode.get("cut"):
            with send_lock:
                connection.sendall(reply_frame[: len(reply_frame) // 2])
            return False
        delay = int(mode.get("delay_ms", 0))
        if delay > 0:
            # Later requests are not held up by this one's wait.
            def later():
                time.sleep(delay / 1000.0)
                try:
                    with send_lock:
                        connection.sendall(reply_frame)
                except OSError:
                    pass

            threading.Thread(target=later, daemon=True).start()
            return True
        with send_lock:
            connection.sendall(reply_frame)
        return True


def main():
    parser = argparse.ArgumentParser(description="The game server's loopback fake.")
    parser.add_argument("--out")
    parser.add_argument("--script")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--checksum")
    args = parser.parse_args()
    if args.checksum is not None:
        print("%08x" % checksum(bytes.fromhex(args.checksum)))
        return 0
    if not args.out:
        parser.error("--out is required")
    script = {}
    if args.script:
        with open(args.script) as f:
            script = json.load(f)
    os.makedirs(args.out, exist_ok=True)
    server = Server(Script(script), args.out)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.host, args.port))
    listener.listen(8)
    stop = threading.Event()

    def on_signal(_signum, _frame):
        stop.set()
        listener.close()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    # Written whole under another name first, so a reader never sees half.
    port_path = os.path.join(args.out, "port")
    with open(port_path + ".part", "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.replace(port_path + ".part", port_path)

    while not stop.is_set():
        try:
            connection, _ = listener.accept()
        except OSError:
            break
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=server.serve, args=(connection,), daemon=True).start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
