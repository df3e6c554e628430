#!/usr/bin/env python3
"""Checks the shop's four data files with Python's own json and xml readers.

Usage: check_store_content.py STORE_DIR ITEM_DATA_XML SKILL_TABLE

The offline catalogue holds "items" at its top level, each with an entry id,
an item key, a quantity and billing methods with a content id and a price;
its end dates are UTC texts "YYYY-MM-DD hh:mm:ssZ". Every goods key of the
server index map is the decimal id under which the item table lists the
item it names (or the skill table the skill), so goods booked by item id
land on the shop item. Every
inventory key of the profile map names a shop item of the catalogue (the
revive and health keys the items whose effects they are), and the priority
file gives decimal texts for the four tabs only.
"""
import datetime
import json
import re
import shlex
import sys
import xml.etree.ElementTree as ET

DATE = re.compile(r"^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}Z$")
errors = []


def fail(text):
    errors.append(text)


def base_name(entry_id):
    # The shop item's name: the entry id without its last "_" part, and
    # without one more when the id names a tier.
    name = entry_id
    for _ in range(2 if "Tier" in entry_id else 1):
        if "_" in name:
            name = name[: name.rindex("_")]
    return name


def check_date(where, text):
    if not DATE.match(text):
        fail("%s: end date %r is not YYYY-MM-DD hh:mm:ssZ" % (where, text))
        return
    datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%SZ")


def load(path):
    with open(path, "rb") as stream:
        return json.loads(stream.read().decode("utf-8"))


def main(store, item_data, skill_table):
    catalogue = load(store + "/IapLocalData.json")
    profile = load(store + "/IapProfileMap.json")
    index = load(store + "/ServerIndexMap.json")
    priority = load(store + "/ShopItemPriority.json")

    items = catalogue.get("items")
    if not isinstance(items, list) or not items:
        fail("IapLocalData.json: no \"items\" array at the top level")
        items = []
    names = set()
    keys = set()
    content_ids = set()
    for item in items:
        entry = item.get("entry_id", "")
        if not entry:
            fail("IapLocalData.json: an item without entry_id")
            continue
        names.add(base_name(entry))
        keys.add(item.get("item", ""))
        if not isinstance(item.get("quantity"), int) or item["quantity"] <= 0:
            fail("%s: quantity is not a positive integer" % entry)
        methods = item.get("billing_methods")
        if not isinstance(methods, list) or not methods:
            fail("%s: no billing methods" % entry)
            continue
        for method in methods:
            content = method.get("content_id", "")
            if not content or content in content_ids:
                fail("%s: content id %r missing or used twice" % (entry, content))
            content_ids.add(content)
            if not isinstance(method.get("price"), (int, float)):
                fail("%s: no price" % entry)
        if "promotion" in item:
            check_date(entry, item["promotion"].get("end_date", ""))
    if "promotion" in catalogue:
        check_date("promotion", catalogue["promotion"].get("end_date", ""))
    for key in ("coins", "Booster_ATK", "Suit_Stealth", "Iap_key", "Package_BA", "Iap_hp"):
        if key not in keys:
            fail("IapLocalData.json: no item of key %r" % key)
    if not any("replaced_quantity" in item for item in items):
        fail("IapLocalData.json: no quantity promotion")
    if not any("replaced_price" in m for item in items for m in item.get("billing_methods", [])):
        fail("IapLocalData.json: no discount")

    ids = {}
    effects = {}
    for element in ET.parse(item_data).getroot().iter("Item"):
        ids[element.get("name")] = element.find("id").get("name")
        effect = element.find("effect")
        effects[element.get("name")] = effect.get("name") if effect is not None else None
    with open(skill_table, encoding="utf-8") as stream:
        for line in stream:
            fields = shlex.split(line, comments=True)
            if len(fields) > 14:
                ids[fields[14]] = fields[1]
    for goods_key, name in index.items():
        if not goods_key.isdigit():
            fail("ServerIndexMap.json: goods key %r is not a decimal item id" % goods_key)
        elif ids.get(name) != goods_key:
            fail("ServerIndexMap.json: %r is id %r in the item or skill table, not %r"
                 % (name, ids.get(name), goods_key))

    for key, name in profile.items():
        if not isinstance(name, str):
            fail("IapProfileMap.json: %r does not name a shop item" % key)
        elif name != "Coins" and name not in names:
            fail("IapProfileMap.json: %r names %r, which the catalogue does not sell" % (key, name))
        if key != "coins" and key not in keys:
            fail("IapProfileMap.json: inventory key %r is no catalogue item key" % key)

    # The crediting takes "Iap_item" for the revive item (its purchase answers
    # the revive) and the hero's items count both keys as the item table's
    # effects say: a swap would count one item's purchases as the other's.
    for key, effect in (("Iap_item", "Revive"), ("Iap_hp", "RecoverHP")):
        name = profile.get(key)
        if name is not None and effects.get(name) != effect:
            fail("IapProfileMap.json: %r names %r, whose effect is %r, not %r"
                 % (key, name, effects.get(name), effect))

    tabs = ("Items", "Boosts", "Suits", "Tarrow_Points")
    for tab, entries in priority.items():
        if tab not in tabs:
            fail("ShopItemPriority.json: unknown tab %r" % tab)
            continue
        for name, value in entries.items():
            if not isinstance(value, str) or not re.match(r"^-?\d+$", value):
                fail("ShopItemPriority.json: %s/%s is not a decimal text" % (tab, name))

    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
