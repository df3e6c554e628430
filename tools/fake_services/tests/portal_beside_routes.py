#!/usr/bin/env python3
"""fake_services with --portal and a routes file holding a catch-all: the
portal's news still answers, the catch-all takes the other paths, both
under the one CA the program writes.

    portal_beside_routes.py FAKE_SERVICES ROUTES.json WORKDIR
"""
import json
import os
import shutil
import ssl
import subprocess
import sys
import time
import urllib.error
import urllib.request


def get(port, context, path):
    try:
        with urllib.request.urlopen(f"https://127.0.0.1:{port}{path}", context=context,
                                    timeout=10) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


def main():
    program, routes, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    fake = subprocess.Popen([program, "--out", work, "--routes", routes, "--portal"])
    try:
        port_file = os.path.join(work, "port")
        for _ in range(100):
            if os.path.exists(port_file) and os.path.getsize(port_file) > 0:
                break
            if fake.poll() is not None:
                sys.exit("fake_services ended before writing its port")
            time.sleep(0.1)
        port = open(port_file).read().strip()
        context = ssl.create_default_context(cafile=os.path.join(work, "ca.pem"))
        status, body = get(port, context, "/redir/ingamenews.php?action=checkNews")
        if status != 200 or json.loads(body) != {"success": True, "unread": 3}:
            sys.exit(f"the portal's news: {status} {body!r}")
        status, body = get(port, context, "/redir/ingamebrowser.php")
        if status != 200 or "Customer care" not in body:
            sys.exit(f"the portal's care page: {status} {body!r}")
        status, body = get(port, context, "/no/such/path")
        if status != 404 or body != "recorded, no route\n":
            sys.exit(f"the catch-all: {status} {body!r}")
    finally:
        fake.terminate()
        fake.wait(timeout=10)
    print("the portal answers beside the routes' catch-all")


main()
