#!/usr/bin/env python3
"""Writes the services fake's routes of the store run (veld2 --store).

The store's catalogue comes from readable content: the content list
(served as "/configs/users/me/iap"), the catalogue object (the assets'
"game_object") and the configuration whose "iap" part carries the same
"prices" (and the content list's store-wide "promotion", whose end date
the store manager counts down). The in-store list "ios_instore_items"
(--instore-items, by default beside the content list) is the assets'
too, with its SHA-256 under "metadata/hash". The client's "/config" route is the lobby's, with the store's
service addresses added ("crm_iap" for the e-commerce fake on /ecomm,
"ecomm_api_root"), so the file is given after the lobby's routes.

  store_routes.py --lobby-routes lobby.routes.json --content-list content_list.json \
      --game-object game_object.json --out store.routes.json

With --lobby-script it also writes the lobby fake's script for the store
run (--lobby-out): the session's lobby script with its cloud profile
(--profile, --signature: game_server.py --encipher-profile's two lines) and
its connection scripted for each of several runs of the game against the
same fake (a crash and the restarts after it). With --crm-config the
configuration also takes that file's members (the CRM's campaigns), as the
session run's configuration does.
"""
import argparse
import hashlib
import json
import os
import sys


def load(path):
    try:
        with open(path, encoding="utf-8") as handle:
            return json.load(handle)
    except (OSError, ValueError) as error:
        sys.exit(f"store_routes: cannot read {path}: {error}")


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def write_atomically(path, text):
    with open(path + ".tmp", "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(path + ".tmp", path)


def write_lobby_script(args):
    with open(args.lobby_script, encoding="utf-8") as handle:
        text = handle.read()
    text = text.replace("@PROFILE@", args.profile).replace("@SIGNATURE@", args.signature)
    try:
        script = json.loads(text)
    except ValueError as error:
        sys.exit(f"store_routes: cannot read {args.lobby_script}: {error}")
    connections = script.get("connections") or []
    if not connections:
        sys.exit(f"store_routes: {args.lobby_script} scripts no connection")
    script["connections"] = [connections[0]] * max(1, args.runs)
    write_atomically(args.lobby_out, json.dumps(script, indent=1) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lobby-routes", required=True)
    parser.add_argument("--content-list", required=True)
    parser.add_argument("--game-object", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--lobby-script")
    parser.add_argument("--profile", default="")
    parser.add_argument("--signature", default="")
    parser.add_argument("--lobby-out")
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--crm-config")
    parser.add_argument("--instore-items")
    args = parser.parse_args()
    if args.lobby_script:
        write_lobby_script(args)

    lobby = load(args.lobby_routes)
    content_list = load(args.content_list)
    game_object = load(args.game_object)
    if not isinstance(content_list, dict) or not isinstance(content_list.get("prices"), list):
        sys.exit(f"store_routes: {args.content_list} has no \"prices\" list")
    if not isinstance(game_object, list):
        sys.exit(f"store_routes: {args.game_object} is no list")

    config_route = None
    for route in lobby.get("routes", []):
        if route.get("method") == "GET" and route.get("path", "").startswith("/config/"):
            config_route = route
    if config_route is None:
        sys.exit(f"store_routes: {args.lobby_routes} has no client configuration route")
    client_id = config_route["path"][len("/config/"):]
    config = json.loads(config_route["body"])
    config["crm_iap"] = "${SELF_URL}/ecomm"
    config["ecomm_api_root"] = "${SELF_HOST}"

    iap = {"prices": content_list["prices"]}
    if "promotion" in content_list:
        iap["promotion"] = content_list["promotion"]
    configuration = {
        "expiry": None,
        "iap": iap,
        "offline_store": {"items": [{"id": "medkit", "cost": 40}]},
        "campaigns": [],
    }
    configuration_route = {"method": "GET", "path": "/configs/users/me",
                           "content_type": "application/json",
                           "headers": {"Etag": "\"store-1\""}, "body": compact(configuration)}
    if args.crm_config:
        # The fake adds the file's members to the body (a member in both
        # takes the file's).
        configuration_route["body_members_from"] = os.path.abspath(args.crm_config)
    routes = [
        {"method": "GET", "path": config_route["path"], "content_type": "application/json",
         "body": compact(config)},
        {"method": "GET", "path": "/loc/locate/config", "body": "${SELF_HOST}\r\n"},
        {"method": "GET", "path": "/loc/locate/asset", "body": "${SELF_HOST}"},
        {"method": "GET", "path": "/configs/users/me/iap", "content_type": "application/json",
         "headers": {"ETag": "\"content-1\""}, "body": compact(content_list)},
        {"method": "GET", "path": f"/assets/{client_id}/game_object",
         "content_type": "application/json", "headers": {"ETag": "\"gobj-1\""},
         "body": compact(game_object)},
        configuration_route,
    ]
    instore_path = args.instore_items or os.path.join(os.path.dirname(args.content_list),
                                                      "ios_instore_items")
    try:
        with open(instore_path, "rb") as handle:
            instore = handle.read()
        instore.decode("utf-8")
    except (OSError, ValueError) as error:
        sys.exit(f"store_routes: cannot read {instore_path}: {error}")
    routes += [
        {"method": "GET", "path": f"/assets/{client_id}/ios_instore_items/metadata/hash",
         "content_type": "application/json",
         "body": compact({"hash": hashlib.sha256(instore).hexdigest()})},
        {"method": "GET", "path": f"/assets/{client_id}/ios_instore_items",
         "content_type": "application/json", "body": instore.decode("utf-8")},
    ]
    write_atomically(args.out, json.dumps({"routes": routes}, indent=1, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
