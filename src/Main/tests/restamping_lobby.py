#!/usr/bin/env python3
"""The strict, stamping lobby fake of tools/fake_services/game_server.py, but
a server that gives its kept copy of a user's profile a new stamp before
every fetch (api 56) after the user's first, its content unchanged: a device
must still know its own last upload under a stamp its answer never gave.

  restamping_lobby.py [game_server.py options]
"""
import json
import os
import sys

sys.dont_write_bytecode = True


def main():
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))))
    sys.path.insert(0, f"{source}/tools/fake_services")
    import game_server  # noqa: E402  (the lobby fake itself)

    keep = game_server.Server.keep_profile
    fetched = {}

    def restamping_keep(self, api_id, text, reply, session):
        if api_id == 56:
            try:
                body = json.loads(text)
            except ValueError:
                body = {}
            token = body.get("token", "") if isinstance(body, dict) else ""
            user = session["user"] or (self.issued_tokens().get(token, token)
                                       if self.tokens_path else token)
            with self.state_lock:
                count = fetched.get(user, 0)
                fetched[user] = count + 1
                kept = self.profiles.get(user)
                if count >= 1 and isinstance(kept, dict):
                    stamp = kept.get("_tz") if isinstance(kept.get("_tz"), int) else 0
                    self.stamp = max(self.stamp or 0, stamp) + 1
                    kept["_tz"] = self.stamp
                    self.log({"restamped": user, "stamp": self.stamp})
        return keep(self, api_id, text, reply, session)

    game_server.Server.keep_profile = restamping_keep
    return game_server.main()


if __name__ == "__main__":
    sys.exit(main())
