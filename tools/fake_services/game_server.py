#!/usr/bin/env python3
"""The loopback fake of the game server's binary protocol.

    game_server.py --out DIR [--script FILE] [--tokens FILE] [--host 127.0.0.1] [--port 0]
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
  mark FILE                          once the reply is sent, FILE is created (another
                                     fake that must answer after it waits for it);
  hold_until FILE                    the reply waits until FILE exists (a test creates
                                     it once what must come first has come);
  drop                               no reply at all;
  garbage "json" | "checksum"        a body that is not JSON, or a wrong checksum;
  cut                                half the reply's frame, then the connection closes;
  close                              the connection closes without a reply.
"fail" counts first; a request that is failed gets no other mode. A list of
modes in place of one gives the n-th request of that api id (counted from 0)
the n-th entry, the last one serving every request past the list; there an
entry with "fail" refuses its one request with its retcode.

A script may also give "connections": a list whose n-th entry scripts the
n-th accepted connection (counted from 0; a connection past the list, or an
entry null, serves packets at once). An entry is a list of line steps, run
in order, after which the connection serves packets with what is left of its
received bytes, unless a step ended it:

  {"send": M}            M a JSON object (written compact, then a line feed), a
                         text (written as it is, escapes and all) or a list of
                         those written in one write; "split": [offsets] writes
                         it in pieces cut at those byte offsets, "pause_ms"
                         between the pieces (default 50)
  {"read": ACTION}       reads one line (at most 1 MB); a line whose "action"
                         differs is logged {"bad": "action"} and the step ends
                         the connection; ACTION null takes any line
  {"read": "login", "key": K, "token": T, "refuse": M}
                         also checks the line's "access_token" against the
                         hex HMAC-SHA256 under K of T and the nonce last sent;
                         "token_file" names a file holding T instead (read at
                         that moment). A mismatch logs {"bad": "token"}, sends
                         M (a refusal by default) and serves nothing more
  {"sleep_ms": N}        waits
  {"silence": true}      reads and ignores everything until the peer closes
  {"close": true}        closes the connection here

Each line read is logged {"conn": n, "line": text}, each write {"conn": n,
"sent": text}.

With --tokens FILE (the program runs, beside the stateful accounts fake,
which writes there every access token it issues, one a line: the token, a
space and the player it was issued to, the first credential of its
account, so that the tokens of a credential linked to an account are that
account's player's; a line of a token alone is a player of its own) a "login" step takes any token of FILE whose encryption matches,
in place of its own T; a scripted api 56 reply's profile, enciphered under
the step's T, is served enciphered under the token the request carries.

With "strict": true in the script (the program runs' lobby), and once a
"login" step has checked a token T, the fake refuses on that connection
what the game server refuses: a request whose body carries no "token", or
one other than T and other than the tokens FILE lists for T's user (the
accounts service renews a user's token), is answered {"retcode": -401} and
logged {"bad": "frame token"}, and one whose "datacenter" is empty
{"retcode": -22}. A scripted first-login reward (api 52 answered
"isReward": true) goes to each player once, as the game server grants it:
the player's later asks, on any token of the account, are answered
"isReward": false and logged {"reward": "granted before"}. The cloud
profile a request of api 57 sends (its
"profile", "s" and "t" under its token, "operation" "set" or "merge") is
deciphered, checked and kept for the connection's user, or refused with
{"retcode": -3}; a later request of api 56 by that user is served the
user's kept profile, enciphered under its own token, in place of its
scripted one; DIR/profiles.json holds every user's kept profile. Each kept upload is answered with a new stamp ("time_zone":
one more than the largest of the scripted one, the last one given and the
upload's own "_tz"), which the kept profile carries as its "_tz", as a
server's copy carries the stamp it was given: no two kept uploads, nor an
upload and the scripted copy, share a stamp. --profile-keys gives the cipher's constants for
this as well. "keep_profiles": true keeps and serves the profiles so
without the refusals (a test whose session has no token).

--checksum prints the checksum of the bytes given in hexadecimal, as
8 hexadecimal digits.

    game_server.py --encipher-profile KEY T DOCUMENT_JSON
    game_server.py --decipher-profile KEY T TEXT SIGNATURE

The cloud profile's cipher, written here on its own from the format so that
it checks the game's: the key is the upper-case hexadecimal MD5 of KEY read
as eight little-endian words w0-w7, k0 = w0^w4^t, k1 = w1^w6^t^C1,
k2 = w2^w5^C2, k3 = w3^w7^C3; the text (compact JSON and a line feed) is
XTEA-enciphered in zero-padded 8-byte blocks, written in the library's
URL-safe base64 (symbols a-z A-Z 0-9 "_" "-", 6 bits each from the low
end of little-endian 24-bit groups, no padding) and signed with its
upper-case hexadecimal SHA-256. C1-C3 come from --profile-keys C1,C2,C3 (the game's settings
online.profileKeyC1-C3; the same placeholders by default). Enciphering
prints the text and the signature on two lines; deciphering prints the
document as compact JSON, or "error -1" (bad length), "error -2"
(signature) or "error -3" (not JSON).
"""

import argparse
import hashlib
import hmac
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
        self.strict = bool(data.get("strict", False))
        self.keep_profiles = self.strict or bool(data.get("keep_profiles", False))
        self.modes = data.get("modes", {})
        self.failed = {}
        self.seen = {}
        self.lock = threading.Lock()

    def answer(self, api_id):
        """(mode, reply object): mode is None for a plain reply."""
        key = str(api_id)
        mode = self.modes.get(key, {})
        if isinstance(mode, list):
            with self.lock:
                seen = self.seen.get(key, 0)
                self.seen[key] = seen + 1
            mode = mode[min(seen, len(mode) - 1)] if mode else {}
            if mode.get("fail"):
                return None, {"retcode": int(mode.get("retcode", -1))}
            mode = {k: v for k, v in mode.items() if k != "fail"}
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


LINE_LIMIT = 1 << 20

PROFILE_KEYS = (0x9E3779B9, 0x7F4A7C15, 0x94D049BB)
URL_ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"


def profile_key(key_text, t, constants=PROFILE_KEYS):
    digest = hashlib.md5(key_text.encode()).hexdigest().upper().encode()
    w = struct.unpack("<8I", digest)
    t &= 0xFFFFFFFF
    c1, c2, c3 = constants
    return (w[0] ^ w[4] ^ t, w[1] ^ w[6] ^ t ^ c1, w[2] ^ w[5] ^ c2, w[3] ^ w[7] ^ c3)


def xtea_block(v0, v1, key, decipher=False):
    delta, mask = 0x9E3779B9, 0xFFFFFFFF
    total = (delta * 32) & mask if decipher else 0
    for _ in range(32):
        if decipher:
            v1 = (v1 - ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (total + key[(total >> 11) & 3]))) & mask
            total = (total - delta) & mask
            v0 = (v0 - ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (total + key[total & 3]))) & mask
        else:
            v0 = (v0 + ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (total + key[total & 3]))) & mask
            total = (total + delta) & mask
            v1 = (v1 + ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (total + key[(total >> 11) & 3]))) & mask
    return v0, v1


def xtea(data, key, decipher=False):
    out = b""
    for at in range(0, len(data), 8):
        v0, v1 = xtea_block(*struct.unpack_from("<2I", data, at), key, decipher)
        out += struct.pack("<2I", v0, v1)
    return out


def url_encode(data):
    text = ""
    for at in range(0, len(data), 3):
        chunk = data[at:at + 3]
        group = int.from_bytes(chunk, "little")
        text += "".join(URL_ALPHABET[(group >> (6 * s)) & 63] for s in range(len(chunk) + 1))
    return text


def url_decode(text):
    out = b""
    for at in range(0, len(text), 4):
        symbols = text[at:at + 4]
        if len(symbols) < 2:
            break
        group = sum(max(URL_ALPHABET.find(c), 0) << (6 * s) for s, c in enumerate(symbols))
        out += group.to_bytes(3, "little")[: len(symbols) - 1]
    return out


def encipher_profile(key_text, t, document, constants=PROFILE_KEYS):
    text = (json.dumps(document, separators=(",", ":"), ensure_ascii=False) + "\n").encode()
    padded = text + b"\0" * (-len(text) % 8)
    return (url_encode(xtea(padded, profile_key(key_text, t, constants))),
            hashlib.sha256(text).hexdigest().upper())


def decipher_profile(key_text, t, text, signature, constants=PROFILE_KEYS):
    """(0, document) or (error, None)."""
    data = url_decode(text)
    if not data or len(data) % 8:
        return -1, None
    plain = xtea(data, profile_key(key_text, t, constants), decipher=True).rstrip(b"\0")
    if hashlib.sha256(plain).hexdigest().upper() != signature:
        return -2, None
    try:
        return 0, json.loads(plain.decode("utf-8"))
    except ValueError:
        return -3, None


def encrypted_token(key, token, nonce):
    """The accounts service's encryption of a token with a nonce."""
    return hmac.new(key.encode(), (token + nonce).encode(), hashlib.sha256).hexdigest()


def message_bytes(message):
    if isinstance(message, list):
        return b"".join(message_bytes(m) for m in message)
    if isinstance(message, str):
        return message.encode("utf-8")
    return (json.dumps(message, separators=(",", ":"), sort_keys=True) + "\n").encode()


class Server:
    def __init__(self, script, out_dir, connections=None, constants=PROFILE_KEYS, tokens=None):
        self.script = script
        self.tokens_path = tokens
        # The scripted token of the last "login" step (the key the scripted
        # profiles were enciphered under).
        self.scripted_token = None
        self.connections = connections or []
        self.accepted = 0
        self.constants = constants
        # Each user's kept cloud profile (a JSON object), and the stamp the
        # last kept upload was answered with (None before the first).
        self.profiles = {}
        self.stamp = None
        self.state_lock = threading.Lock()
        # The players a first-login reward (api 52) has been granted to: a
        # strict lobby grants it once a player, as the real one does.
        self.rewarded = set()
        self.log_path = os.path.join(out_dir, "requests.jsonl")
        self.log_lock = threading.Lock()
        open(self.log_path, "w").close()

    def next_steps(self):
        with self.log_lock:
            index = self.accepted
            self.accepted += 1
        steps = self.connections[index] if index < len(self.connections) else None
        return index, steps

    def run_steps(self, index, connection, steps, session):
        """The bytes left after the line steps, or None when they ended it.
        A "login" step's checked token and its user go to session."""
        buffered = b""
        nonce = ""

        def read_line():
            nonlocal buffered
            while b"\n" not in buffered:
                if len(buffered) > LINE_LIMIT:
                    return None
                data = connection.recv(65536)
                if not data:
                    return None
                buffered += data
            line, buffered = buffered.split(b"\n", 1)
            return line.decode("utf-8", "replace")

        for step in steps:
            if "send" in step:
                message = step["send"]
                data = message_bytes(message)
                if isinstance(message, dict) and isinstance(message.get("nonce"), str):
                    nonce = message["nonce"]
                cuts = [c for c in step.get("split", []) if 0 < c < len(data)]
                pieces = [data[a:b] for a, b in zip([0] + cuts, cuts + [len(data)])]
                for n, piece in enumerate(pieces):
                    if n > 0:
                        time.sleep(step.get("pause_ms", 50) / 1000.0)
                    connection.sendall(piece)
                self.log({"conn": index, "sent": data.decode("utf-8", "replace")})
            elif "read" in step:
                line = read_line()
                if line is None:
                    return None
                self.log({"conn": index, "line": line})
                try:
                    message = json.loads(line)
                except ValueError:
                    message = None
                action = message.get("action") if isinstance(message, dict) else None
                if step["read"] is not None and action != step["read"]:
                    self.log({"conn": index, "bad": "action"})
                    return None
                if "key" in step:
                    token = step.get("token", "")
                    if "token_file" in step:
                        with open(step["token_file"]) as f:
                            token = f.read().strip()
                    given = message.get("access_token") if isinstance(message, dict) else None
                    with self.state_lock:
                        self.scripted_token = token
                    candidates = self.issued_tokens() if self.tokens_path else {token: token}
                    token = next((c for c in candidates
                                  if given == encrypted_token(step["key"], c, nonce)), None)
                    if token is None:
                        self.log({"conn": index, "bad": "token"})
                        refusal = step.get("refuse", {"action": action, "success": False,
                                                      "error": "security error",
                                                      "reason": "invalid token"})
                        connection.sendall(message_bytes(refusal))
                        return None
                    session["token"] = token
                    session["user"] = candidates[token]
            elif "sleep_ms" in step:
                time.sleep(step["sleep_ms"] / 1000.0)
            elif step.get("silence"):
                while connection.recv(65536):
                    pass
                return None
            elif step.get("close"):
                return None
        return buffered

    def write_profiles(self):
        """Every player's kept copy, as {player: document}, in
        profiles.json beside the log (whole: written aside, then renamed);
        called under the state lock."""
        path = os.path.join(os.path.dirname(self.log_path), "profiles.json")
        with open(path + ".part", "w") as f:
            json.dump(self.profiles, f)
        os.replace(path + ".part", path)

    def log(self, record):
        with self.log_lock, open(self.log_path, "a") as log:
            log.write(json.dumps(record) + "\n")

    def serve(self, connection):
        send_lock = threading.Lock()
        buffered = b""
        # The token this connection's log-in checked and its user; a
        # connection without a "login" step has neither.
        session = {"token": None, "user": None}
        try:
            index, steps = self.next_steps()
            if steps is not None:
                buffered = self.run_steps(index, connection, steps, session)
                if buffered is None:
                    return
            while True:
                # Packets that came with the last line are served first.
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
                    if not self.handle(connection, send_lock, packet, session):
                        return
                data = connection.recv(65536)
                if not data:
                    return
                buffered += data
        except OSError:
            return
        finally:
            connection.close()

    def handle(self, connection, send_lock, packet, session):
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
        if api_id == 56 and self.tokens_path:
            reply = self.reseal_scripted(text, reply)
        refusal = self.refusal(api_id, text, session) if self.script.strict else None
        if refusal is not None:
            mode, reply = {}, refusal
        elif self.script.keep_profiles and reply.get("retcode") == 0:
            reply = self.keep_profile(api_id, text, reply, session)
        if self.script.strict and api_id == 52 and reply.get("isReward") is True:
            reply = self.reward_once(text, reply, session)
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
        hold = mode.get("hold_until")
        if delay > 0 or hold:
            # Later requests are not held up by this one's wait.
            def later():
                time.sleep(delay / 1000.0)
                while hold and not os.path.exists(hold):
                    time.sleep(0.05)
                try:
                    with send_lock:
                        connection.sendall(reply_frame)
                except OSError:
                    pass

            threading.Thread(target=later, daemon=True).start()
            return True
        with send_lock:
            connection.sendall(reply_frame)
        if mode.get("mark"):
            open(mode["mark"], "a").close()
        return True


    def issued_tokens(self):
        """The access tokens the accounts fake has issued so far, each to
        its user ({token: user}); a token listed alone is its own user."""
        issued = {}
        try:
            with open(self.tokens_path) as f:
                lines = f.read().splitlines()
        except OSError:
            return issued
        for line in lines:
            words = line.strip().split(None, 1)
            if words:
                issued[words[0]] = words[1] if len(words) > 1 else words[0]
        return issued

    def reseal_scripted(self, text, reply):
        """The scripted profile enciphered under the request's own token."""
        try:
            body = json.loads(text)
        except ValueError:
            return reply
        with self.state_lock:
            scripted = self.scripted_token
        if (not isinstance(body, dict) or not isinstance(body.get("token"), str)
                or scripted is None or not isinstance(reply.get("t"), int)
                or not isinstance(reply.get("profile"), str) or not reply["profile"]
                or not isinstance(reply.get("s"), str)):
            return reply
        error, document = decipher_profile(scripted, reply["t"], reply["profile"], reply["s"],
                                           self.constants)
        if error != 0:
            return reply
        enciphered, signature = encipher_profile(body["token"], reply["t"], document,
                                                 self.constants)
        reply = dict(reply)
        reply.update({"s": signature, "profile": enciphered})
        return reply

    def refusal(self, api_id, text, session):
        """The game server's own refusal of a request's body, or None."""
        try:
            body = json.loads(text) if text else {}
        except ValueError:
            body = {}
        if not isinstance(body, dict):
            return None
        checked, user = session["token"], session["user"]
        if checked is not None:
            token = body.get("token")
            good = token == checked
            if not good and isinstance(token, str) and token and self.tokens_path:
                # The accounts service issues a new token for every sign-in
                # (each scope asked for) and every renewal: the same user's
                # are good, another user's are not.
                good = self.issued_tokens().get(token) == user
            if not good:
                self.log({"bad": "frame token", "api": api_id})
                return {"retcode": -401, "error": "invalid token"}
        if "datacenter" in body and body["datacenter"] in ("", None):
            self.log({"bad": "datacenter", "api": api_id})
            return {"retcode": -22, "error": "no data centre"}
        return None

    def reward_once(self, text, reply, session):
        """The scripted reward for the player's first ask; every later ask
        of the same player, on any credential of the account, is told it was
        granted before."""
        user = session["user"]
        if user is None:
            try:
                body = json.loads(text)
            except ValueError:
                body = {}
            token = body.get("token", "") if isinstance(body, dict) else ""
            token = token if isinstance(token, str) else ""
            user = self.issued_tokens().get(token, token) if self.tokens_path else token
        with self.state_lock:
            if user in self.rewarded:
                self.log({"api": 52, "reward": "granted before", "player": user})
                return dict(reply, isReward=False)
            self.rewarded.add(user)
        return reply

    def keep_profile(self, api_id, text, reply, session):
        """Takes an uploaded profile (api 57) and serves the kept one (56),
        each user's apart."""
        if api_id not in (56, 57):
            return reply
        try:
            body = json.loads(text)
        except ValueError:
            return reply
        if not isinstance(body, dict) or not isinstance(body.get("token", ""), str):
            return reply
        token = body.get("token", "")
        # The user the connection's log-in checked; without a log-in (a
        # test's session without a token) the token the request carries.
        user = session["user"]
        if user is None:
            user = self.issued_tokens().get(token, token) if self.tokens_path else token
        if api_id == 57:
            if not all(isinstance(body.get(k), t) for k, t in (("profile", str), ("s", str), ("t", int))):
                return {"retcode": -3, "error": "no profile"}
            error, document = decipher_profile(token, body["t"], body["profile"], body["s"],
                                               self.constants)
            if error != 0 or not isinstance(document, dict):
                self.log({"bad": "profile", "api": api_id, "error": error})
                return {"retcode": -3, "error": "bad profile"}
            with self.state_lock:
                kept = self.profiles.get(user)
                if body.get("operation") == "merge" and isinstance(kept, dict):
                    kept.update(document)
                else:
                    kept = document
                # Every kept upload gets a stamp no copy carried before: past
                # the scripted one (which the scripted copy may carry too),
                # the last one given and the stamp the upload itself holds
                # (the copy its device was served), so that a device that
                # uploads over a copy it has not seen holds a stamp the
                # server's copy no longer carries.
                scripted = reply.get("time_zone")
                held = document.get("_tz")
                last = max(s for s in (self.stamp,
                                       scripted if isinstance(scripted, int) else 1798545600,
                                       held if isinstance(held, int) and not isinstance(held, bool)
                                       else None) if s is not None)
                self.stamp = last + 1
                kept["_tz"] = self.stamp
                self.profiles[user] = kept
                self.write_profiles()
                reply = dict(reply)
                reply["time_zone"] = self.stamp
            return reply
        with self.state_lock:
            kept = self.profiles.get(user)
            kept = None if kept is None else json.loads(json.dumps(kept))
        if kept is None:
            return reply
        t = int(time.time()) & 0x7FFFFFFF
        enciphered, signature = encipher_profile(token, t, kept, self.constants)
        reply = dict(reply)
        reply.update({"t": t, "s": signature, "profile": enciphered})
        return reply


def main():
    parser = argparse.ArgumentParser(description="The game server's loopback fake.")
    parser.add_argument("--out")
    parser.add_argument("--script")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--checksum")
    parser.add_argument("--encipher-profile", nargs=3)
    parser.add_argument("--decipher-profile", nargs=4)
    parser.add_argument("--profile-keys")
    parser.add_argument("--tokens")
    # The profile forms take their words as given: an enciphered text is
    # URL-safe base64, which may begin with "-", and argparse would read
    # such a word as an option.
    argv = sys.argv[1:]
    taken = {}
    for option, count in (("--encipher-profile", 3), ("--decipher-profile", 4)):
        if option in argv:
            at = argv.index(option)
            words = argv[at + 1:at + 1 + count]
            if len(words) != count:
                parser.error("%s takes %d words" % (option, count))
            taken[option] = words
            del argv[at:at + 1 + count]
    args = parser.parse_args(argv)
    args.encipher_profile = taken.get("--encipher-profile", args.encipher_profile)
    args.decipher_profile = taken.get("--decipher-profile", args.decipher_profile)
    if args.checksum is not None:
        print("%08x" % checksum(bytes.fromhex(args.checksum)))
        return 0
    constants = PROFILE_KEYS
    if args.profile_keys:
        constants = tuple(int(c, 0) & 0xFFFFFFFF for c in args.profile_keys.split(","))
    if args.encipher_profile:
        key_text, t, document = args.encipher_profile
        text, signature = encipher_profile(key_text, int(t), json.loads(document), constants)
        print(text)
        print(signature)
        return 0
    if args.decipher_profile:
        key_text, t, text, signature = args.decipher_profile
        error, document = decipher_profile(key_text, int(t), text, signature, constants)
        print(json.dumps(document, separators=(",", ":"), sort_keys=True) if error == 0
              else "error %d" % error)
        return 0
    if not args.out:
        parser.error("--out is required")
    script = {}
    if args.script:
        with open(args.script) as f:
            script = json.load(f)
    os.makedirs(args.out, exist_ok=True)
    server = Server(Script(script), args.out, script.get("connections"), constants,
                    args.tokens)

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
