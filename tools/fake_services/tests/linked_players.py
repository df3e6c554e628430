#!/usr/bin/env python3
"""fake_services --accounts, whose account routes are a routes file's: a
link the file grants puts the credential on the token holder's account, so
the tokens issued to it name that account's player (its first credential)
in the tokens file the lobby fake reads; a link the file refuses, or one
sent with a token it never issued, changes nothing, and another device's
account stays its own player.

    linked_players.py FAKE_SERVICES WORKDIR
"""
import json
import os
import shutil
import ssl
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request


def post(port, context, path, fields):
    data = urllib.parse.urlencode(fields).encode()
    try:
        with urllib.request.urlopen(f"https://127.0.0.1:{port}{path}", data=data,
                                    context=context, timeout=10) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


def start(program, work, link_status):
    os.makedirs(f"{work}/out")
    with open(f"{work}/accounts.json", "w") as f:
        json.dump({"lobby_key": "k", "users": {"facebook:100001": "fb-pass",
                                               "facebook:100002": "fb-pass-2"}}, f)
    with open(f"{work}/routes.json", "w") as f:
        json.dump({"routes": [{"method": "POST", "path": "/users/me/credentials",
                               "status": link_status, "content_type": "application/json",
                               "body": "{}"}]}, f)
    fake = subprocess.Popen([program, "--out", f"{work}/out", "--accounts", f"{work}/accounts.json",
                             "--routes", f"{work}/routes.json"])
    port_file = f"{work}/out/port"
    for _ in range(100):
        if os.path.exists(port_file) and os.path.getsize(port_file) > 0:
            break
        if fake.poll() is not None:
            sys.exit("fake_services ended before writing its port")
        time.sleep(0.1)
    context = ssl.create_default_context(cafile=f"{work}/out/ca.pem")
    return fake, open(port_file).read().strip(), context


def sign_in(port, context, user, password):
    status, body = post(port, context, "/authorize",
                        {"grant_type": "password", "username": user, "password": password,
                         "scope": "auth"})
    if status != 200:
        sys.exit(f"the sign-in of {user}: {status} {body!r}")
    return json.loads(body)["access_token"]


def players(work):
    with open(f"{work}/out/tokens") as f:
        return dict(line.split(" ", 1) for line in f.read().splitlines())


def main():
    program, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    failures = []
    # (the link route's status, the player the linked credential signs in as)
    for status, linked_player in ((200, "iphone:dev"), (409, "facebook:100001")):
        case = f"{work}/{status}"
        fake, port, context = start(program, case, status)
        try:
            device = sign_in(port, context, "iphone:dev", "dev-pass")
            other = sign_in(port, context, "iphone:other", "other-pass")
            post(port, context, "/users/me/credentials",
                 {"access_token": device, "credential": "facebook:100001", "password": "fb-pass"})
            # A token the accounts fake never issued links nothing.
            post(port, context, "/users/me/credentials",
                 {"access_token": "forged", "credential": "facebook:100002",
                  "password": "fb-pass-2"})
            facebook = sign_in(port, context, "facebook:100001", "fb-pass")
            unlinked = sign_in(port, context, "facebook:100002", "fb-pass-2")
        finally:
            fake.terminate()
            fake.wait(timeout=10)
        got = players(case)
        wanted = {device: "iphone:dev", other: "iphone:other", facebook: linked_player,
                  unlinked: "facebook:100002"}
        if got != wanted:
            failures.append(f"a link answered {status}: the tokens' players {got}, not {wanted}")
    if failures:
        sys.exit("\n".join(failures))
    print("a granted link makes the credential's tokens its account's player's; a refused or "
          "forged one does not")


main()
