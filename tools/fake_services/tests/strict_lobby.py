#!/usr/bin/env python3
"""The lobby fake with a strict script refuses what the game server refuses
and keeps the cloud profile it was sent:

  - a frame token other than the one its "login" step checked (an empty one
    too), or no token at all, is answered retcode -401, an empty
    "datacenter" -22;
  - an upload (api 57) whose profile does not decipher under its own token
    is refused with -3 and not kept;
  - the first-login reward (api 52) is granted on the first ask only;
  - a good upload is kept (and written to profiles.json by its player), a
    "merge" merges into it, and the next fetch
    (api 56) serves the kept profile under the fetch's token; each upload
    is answered with a new stamp, which the kept profile carries as "_tz":
    the scripted copy and two uploads over it carry three stamps.

With --tokens (beside the accounts fake, which lists the tokens it issued
and their users) it takes only those: a log-in with the script's own token
is refused, one with an issued token goes through, a frame with a token of
the logged-in user (a renewal) is taken and one of another user or of
nobody refused, the scripted profile is served under the fetch's token,
one user's upload is never served to another, and each user's first-login
reward is granted once, on whichever of the user's tokens.

    strict_lobby.py GAME_SERVER.py WORKDIR
"""
import importlib.util
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import time

TOKEN = "demo-token"
KEY = "lobby-demo"
NONCE = "n-1"


def load(path):
    spec = importlib.util.spec_from_file_location("game_server", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def read_line(connection):
    data = b""
    while not data.endswith(b"\n"):
        chunk = connection.recv(1)
        if not chunk:
            sys.exit("the fake closed the connection during the handshake")
        data += chunk
    return json.loads(data)


def request(connection, gs, net_id, api_id, body):
    connection.sendall(gs.frame(net_id, api_id, 0, json.dumps(body).encode()))
    header = b""
    while len(header) < 4 + gs.HEADER_LENGTH:
        chunk = connection.recv(4 + gs.HEADER_LENGTH - len(header))
        if not chunk:
            sys.exit("the fake closed the connection")
        header += chunk
    (_, _, _, body_length, reply_net, _, _, _, _) = struct.unpack_from("<IBBHHHBHI", header)
    payload = b""
    while len(payload) < body_length:
        payload += connection.recv(body_length - len(payload))
    if reply_net != net_id:
        sys.exit("reply for net %d answered net %d" % (net_id, reply_net))
    return json.loads(payload.rstrip(b"\0").decode())


def start(server_path, work, script, *options):
    with open(os.path.join(work, "lobby.json"), "w") as f:
        json.dump(script, f)
    fake = subprocess.Popen([sys.executable, server_path, "--out", os.path.join(work, "out"),
                             "--script", os.path.join(work, "lobby.json"), *options])
    port_file = os.path.join(work, "out", "port")
    for _ in range(100):
        if os.path.exists(port_file) and os.path.getsize(port_file) > 0:
            break
        time.sleep(0.1)
    return fake, int(open(port_file).read())


def issued_tokens_case(gs, server_path, work, expect):
    """The lobby beside the accounts fake: only the tokens it issued."""
    os.makedirs(work)
    with open(os.path.join(work, "tokens"), "w") as f:
        f.write("at-1 alice\nat-2 alice\nat-3 bob\n")
    handshake = [
        {"send": {"action": "create connection", "success": True, "nonce": NONCE}},
        {"read": "login", "key": KEY, "token": TOKEN},
        {"send": {"action": "login", "success": True}},
    ]
    scripted = {"coins": 700, "_tz": 5}
    text, signature = gs.encipher_profile(TOKEN, 1234, scripted)
    script = {"strict": True, "connections": [handshake, handshake, handshake],
              "replies": {"0": {"name": "demo"}, "57": {"time_zone": 1798545600},
                          "52": {"isReward": True},
                          "56": {"t": 1234, "s": signature, "profile": text}}}
    fake, port = start(server_path, work, script, "--tokens", os.path.join(work, "tokens"))
    try:
        for token, logged_in in ((TOKEN, False), ("at-2", True)):
            connection = socket.create_connection(("127.0.0.1", port), timeout=10)
            read_line(connection)
            login = {"action": "login", "access_token": gs.encrypted_token(KEY, token, NONCE)}
            connection.sendall((json.dumps(login) + "\n").encode())
            expect("a log-in with " + token, read_line(connection).get("success"), logged_in)
        for net, (token, code) in enumerate([("at-2", 0), ("at-1", 0), ("at-3", -401),
                                             (TOKEN, -401)]):
            body = {"token": token, "area": "FR", "datacenter": "eu"}
            expect("a frame with " + token, request(connection, gs, net, 0, body).get("retcode"),
                   code)
        reply = request(connection, gs, 5, 56, {"token": "at-2"})
        expect("the scripted profile under the fetch's token",
               gs.decipher_profile("at-2", reply.get("t", 0), reply.get("profile", ""),
                                   reply.get("s", "")), (0, scripted))
        # Bob logs in on a second connection and uploads his game: alice is
        # still served the scripted copy, bob his own.
        bob = socket.create_connection(("127.0.0.1", port), timeout=10)
        read_line(bob)
        login = {"action": "login", "access_token": gs.encrypted_token(KEY, "at-3", NONCE)}
        bob.sendall((json.dumps(login) + "\n").encode())
        expect("bob's log-in", read_line(bob).get("success"), True)
        text, signature = gs.encipher_profile("at-3", 99, {"owner": "bob"})
        expect("bob's upload under alice's token",
               request(bob, gs, 1, 57, {"token": "at-2", "t": 99, "profile": text, "s": signature,
                                        "operation": "set"}).get("retcode"), -401)
        expect("bob's upload", request(bob, gs, 2, 57, {"token": "at-3", "t": 99, "profile": text,
                                                        "s": signature, "operation": "set"})
               .get("retcode"), 0)
        for who, conn, token, document in (("alice", connection, "at-2", scripted),
                                           ("bob", bob, "at-3", {"owner": "bob", "_tz": 1798545601})):
            reply = request(conn, gs, 7, 56, {"token": token})
            expect(who + "'s fetch after bob's upload",
                   gs.decipher_profile(token, reply.get("t", 0), reply.get("profile", ""),
                                       reply.get("s", "")), (0, document))
        # Each player's first-login reward once: alice's renewed token is
        # alice's, bob's ask is his own.
        for who, conn, net, token, granted in (("alice", connection, 8, "at-2", True),
                                               ("bob", bob, 8, "at-3", True),
                                               ("alice, renewed", connection, 9, "at-1", False)):
            expect(who + "'s first-login reward",
                   request(conn, gs, net, 52, {"token": token}).get("isReward"), granted)
        bob.close()
        connection.close()
    finally:
        fake.terminate()
        fake.wait(timeout=10)


def stamps_case(gs, server_path, work, expect):
    """Two devices of one account upload over the scripted copy, whose "_tz"
    is the scripted answer's stamp (as the program tests script them): the
    copy and the two uploads carry three different stamps, so the device
    that uploaded second over a copy it never saw does not look synced."""
    os.makedirs(work)
    stamp = 1798545600
    scripted = {"_tz": stamp, "_ca": "ch0", "coins": 700}
    text, signature = gs.encipher_profile(TOKEN, 1234, scripted)
    handshake = [
        {"send": {"action": "create connection", "success": True, "nonce": NONCE}},
        {"read": "login", "key": KEY, "token": TOKEN},
        {"send": {"action": "login", "success": True}},
    ]
    script = {"strict": True, "connections": [handshake, handshake],
              "replies": {"0": {"name": "demo"}, "57": {"time_zone": stamp},
                          "56": {"t": 1234, "s": signature, "profile": text}}}
    fake, port = start(server_path, work, script)
    try:
        devices = []
        for _ in range(2):
            connection = socket.create_connection(("127.0.0.1", port), timeout=10)
            read_line(connection)
            login = {"action": "login", "access_token": gs.encrypted_token(KEY, TOKEN, NONCE)}
            connection.sendall((json.dumps(login) + "\n").encode())
            expect("a device's log-in", read_line(connection).get("success"), True)
            devices.append(connection)
        stamps = [stamp]
        for net, (device, document) in enumerate(
                ((devices[0], {"_tz": stamp, "_ca": "ch1", "coins": 1300}),
                 (devices[1], {"_tz": stamp, "_ca": "ch0", "coins": 700}))):
            sealed, seal = gs.encipher_profile(TOKEN, 1234, document)
            reply = request(device, gs, net, 57, {"token": TOKEN, "t": 1234, "profile": sealed,
                                                  "s": seal, "operation": "merge"})
            expect("a device's upload", reply.get("retcode"), 0)
            stamps.append(reply.get("time_zone"))
        expect("the scripted copy and two uploads: three stamps", len(set(stamps)), 3)
        reply = request(devices[0], gs, 9, 56, {"token": TOKEN})
        error, kept = gs.decipher_profile(TOKEN, reply.get("t", 0), reply.get("profile", ""),
                                          reply.get("s", ""))
        expect("the kept copy carries the last stamp", (error, kept.get("_tz")), (0, stamps[2]))
        for connection in devices:
            connection.close()
    finally:
        fake.terminate()
        fake.wait(timeout=10)


def main():
    server_path, work = sys.argv[1:3]
    gs = load(server_path)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    script = {
        "strict": True,
        "connections": [[
            {"send": {"action": "create connection", "success": True, "nonce": NONCE}},
            {"read": "login", "key": KEY, "token": TOKEN},
            {"send": {"action": "login", "success": True}},
        ]],
        "replies": {"0": {"name": "demo"}, "3": {"data": []}, "57": {"time_zone": 7},
                    "52": {"isReward": True},
                    "56": {"t": 1, "s": "scripted", "profile": "scripted"}},
    }
    fake, port = start(server_path, work, script)
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append("%s: %r, not %r" % (what, got, wanted))

    try:
        connection = socket.create_connection(("127.0.0.1", port), timeout=10)
        read_line(connection)
        login = {"action": "login", "access_token": gs.encrypted_token(KEY, TOKEN, NONCE)}
        connection.sendall((json.dumps(login) + "\n").encode())
        expect("login", read_line(connection).get("success"), True)

        for net, (what, body, code) in enumerate([
                ("the issued token", {"token": TOKEN, "area": "FR", "datacenter": "eu"}, 0),
                ("an empty token", {"token": "", "area": "FR", "datacenter": "eu"}, -401),
                ("another token", {"token": "stolen", "area": "FR", "datacenter": "eu"}, -401),
                ("an empty data centre", {"token": TOKEN, "area": "FR", "datacenter": ""}, -22),
                ("no token at all", {"area": "FR", "datacenter": "eu"}, -401)]):
            expect(what, request(connection, gs, net, 0, body).get("retcode"), code)

        def upload(net, document, operation, key=TOKEN, signature=None):
            text, sealed = gs.encipher_profile(key, 1234, document)
            body = {"token": TOKEN, "t": 1234, "profile": text, "s": signature or sealed,
                    "operation": operation}
            return request(connection, gs, net, 57, body)

        def fetch(net):
            reply = request(connection, gs, net, 56, {"token": TOKEN})
            error, document = gs.decipher_profile(TOKEN, reply.get("t", 0),
                                                  reply.get("profile", ""), reply.get("s", ""))
            return error, document

        expect("the scripted profile before any upload", fetch(10)[0] != 0, True)
        expect("an upload under another key", upload(11, {"coins": 1}, "set", key="other")
               .get("retcode"), -3)
        expect("an upload with a forged signature",
               upload(12, {"coins": 1}, "set", signature="00").get("retcode"), -3)
        expect("the refused uploads kept nothing", fetch(13)[0] != 0, True)
        reply = upload(14, {"coins": 700, "_tz": 5}, "set")
        expect("a good upload", (reply.get("retcode"), reply.get("time_zone")), (0, 8))
        expect("the kept profile, stamped", fetch(15), (0, {"coins": 700, "_tz": 8}))
        with open(os.path.join(work, "out", "profiles.json")) as f:
            expect("every player's kept copy in profiles.json", json.load(f),
                   {TOKEN: {"coins": 700, "_tz": 8}})
        reply = upload(16, {"coins": 1300, "_lmi": 1}, "merge")
        expect("a merge, a new stamp", (reply.get("retcode"), reply.get("time_zone")), (0, 9))
        expect("the merged profile", fetch(17), (0, {"coins": 1300, "_tz": 9, "_lmi": 1}))
        reply = upload(18, {"coins": 2}, "set")
        expect("a set, a new stamp", (reply.get("retcode"), reply.get("time_zone")), (0, 10))
        expect("the replaced profile", fetch(19), (0, {"coins": 2, "_tz": 10}))
        # The first-login reward goes to a player once, however often asked.
        expect("the first-login reward, asked first",
               request(connection, gs, 20, 52, {"token": TOKEN}).get("isReward"), True)
        expect("the first-login reward, asked again",
               request(connection, gs, 21, 52, {"token": TOKEN}).get("isReward"), False)
        connection.close()
    finally:
        fake.terminate()
        fake.wait(timeout=10)
    logged = [json.loads(line) for line in open(os.path.join(work, "out", "requests.jsonl"))]
    bad = [entry["bad"] for entry in logged if "bad" in entry]
    expect("the refusals logged", bad,
           ["frame token", "frame token", "datacenter", "frame token", "profile", "profile"])
    issued_tokens_case(gs, server_path, os.path.join(work, "tokens"), expect)
    stamps_case(gs, server_path, os.path.join(work, "stamps"), expect)
    if failures:
        sys.exit("\n".join(failures))
    print("strict lobby: refusals and kept profiles as a game server's, only issued tokens, "
          "users apart")


if __name__ == "__main__":
    main()
