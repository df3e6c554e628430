#!/usr/bin/python3
"""The App Store confirmations' answers worked out independently with
Python's json, and compared with what the store answered.

    confirm_golden.py v2|crm INPUT PRODUCTS ANSWER GOLDEN

INPUT is the request's input text, PRODUCTS what StoreKit reported
({"products": {id: {title, description, locale, price, display_price,
currency, currency_symbol}}, "promo_texts": [[number, text], ...]}), ANSWER
the store's answer. The expected answer is written to GOLDEN; the exit code
is 0 when both are the same JSON value (numbers by value)."""

import json
import sys


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def is_text(value):
    return isinstance(value, str) and value != ""


def put_text(target, name, value):
    if is_text(value):
        target[name] = value


def put_price(target, name, value):
    if is_number(value) and value > 0:
        target[name] = value


def method_reads(method):
    """Whether a billing method reads as an App Store method."""
    if not isinstance(method, dict):
        return False
    for name in ("type", "name", "currency", "currency_symbol", "display_price"):
        if not is_text(method.get(name)):
            return False
    if not is_number(method.get("price")) or method["price"] <= 0:
        return False
    if "replaced_price" in method and method["replaced_price"] is not None:
        if not is_number(method["replaced_price"]) or method["replaced_price"] <= 0:
            return False
    if "replaced_display_price" in method and method["replaced_display_price"] is not None:
        if not is_text(method["replaced_display_price"]):
            return False
    if any(value is None for name, value in method.items()
           if name not in ("replaced_price", "replaced_display_price")):
        return False
    if not isinstance(method.get("content_id"), str):
        return False
    if "replaced_content_id" in method and method["replaced_content_id"] is not None:
        if not isinstance(method["replaced_content_id"], str):
            return False
    return True


def first_method(entry):
    if not isinstance(entry, dict):
        return None
    methods = entry.get("billing_methods")
    if not isinstance(methods, list) or not methods:
        return None
    return methods[0] if method_reads(methods[0]) else None


def bundle_item(element):
    if not isinstance(element, dict):
        return None
    if not is_text(element.get("item")):
        return None
    quantity = element.get("quantity")
    if not isinstance(quantity, int) or isinstance(quantity, bool) or quantity <= 0:
        return None
    replaced = element.get("replaced_quantity")
    if replaced is not None and (not isinstance(replaced, int) or replaced <= 0):
        return None
    out = {"item": element["item"], "quantity": quantity}
    if replaced is not None:
        out["replaced_quantity"] = replaced
    for name, value in element.items():
        if name not in ("item", "quantity", "replaced_quantity"):
            out[name] = value
    return out


def append(out, item):
    if not isinstance(out.get("items"), list):
        out["items"] = []
    out["items"].append(item)


def confirm_v2(request, products, promo_texts):
    out = {name: value for name, value in request.items() if name != "items"}
    out["items"] = None
    items = request.get("items")
    for element in items if isinstance(items, list) else []:
        if not isinstance(element, dict) or not isinstance(element.get("id"), str):
            continue
        product = products.get(element["id"])
        if product is None:
            continue
        item = dict(element)
        item["title"] = product["title"]
        item["description"] = product["description"]
        item["locale"] = product["locale"]
        method = {"type": "ios", "name": "ios_v2"}
        put_text(method, "currency", product["currency"])
        put_text(method, "currency_symbol", product["currency_symbol"])
        put_price(method, "price", product["price"])
        put_text(method, "display_price", product["display_price"])
        promo = element.get("price_promo")
        if isinstance(promo, dict):
            before = promo.get(product["currency"])
            if is_number(before) and before > product["price"]:
                put_price(method, "replaced_price", before)
                text = [t for number, t in promo_texts if number == before]
                put_text(method, "replaced_display_price", text[0] if text else None)
        put_text(method, "content_id", element["id"])
        own = element.get("billing_methods")
        item["billing_methods"] = (own if isinstance(own, list) else []) + [method]
        append(out, item)
    return out


def confirm_crm(request, products):
    out = {name: value for name, value in request.items() if name != "prices"}
    if "items" not in out:
        out["items"] = None
    prices = request.get("prices")
    for entry in prices if isinstance(prices, list) else []:
        given = first_method(entry)
        if given is None:
            continue
        product = products.get(given["content_id"])
        if product is None:
            continue
        item = {name: value for name, value in entry.items() if name != "billing_methods"}
        item["locale"] = product["locale"]
        method = {}
        put_text(method, "type", given["type"])
        put_text(method, "name", given["name"])
        if given["currency"] == product["currency"]:
            put_text(method, "currency", given["currency"])
            put_text(method, "currency_symbol", given["currency_symbol"])
        else:
            put_text(method, "currency", product["currency"])
            put_text(method, "currency_symbol", product["currency_symbol"])
        put_price(method, "price", product["price"])
        put_text(method, "display_price", product["display_price"])
        replaced_id = given.get("replaced_content_id")
        if is_text(replaced_id) and replaced_id in products:
            put_price(method, "replaced_price", products[replaced_id]["price"])
            put_text(method, "replaced_display_price", products[replaced_id]["display_price"])
        put_text(method, "content_id", given["content_id"])
        if is_text(replaced_id):
            method["replaced_content_id"] = replaced_id
        item["billing_methods"] = [method]
        bundle = entry.get("bundle")
        kept = [b for b in map(bundle_item, bundle if isinstance(bundle, list) else []) if b]
        item["bundle"] = kept if kept else None
        append(out, item)
    return out


def first_difference(expected, actual, path="$"):
    if isinstance(expected, dict) and isinstance(actual, dict):
        for name in sorted(set(expected) | set(actual)):
            if name not in expected or name not in actual:
                return "%s.%s: expected %r, answered %r" % (
                    path, name, expected.get(name, "<absent>"), actual.get(name, "<absent>"))
            found = first_difference(expected[name], actual[name], "%s.%s" % (path, name))
            if found:
                return found
        return None
    if isinstance(expected, list) and isinstance(actual, list):
        if len(expected) != len(actual):
            return "%s: %d elements expected, %d answered" % (path, len(expected), len(actual))
        for index, (e, a) in enumerate(zip(expected, actual)):
            found = first_difference(e, a, "%s[%d]" % (path, index))
            if found:
                return found
        return None
    if is_number(expected) and is_number(actual):
        return None if expected == actual else "%s: expected %r, answered %r" % (
            path, expected, actual)
    if type(expected) is not type(actual) or expected != actual:
        return "%s: expected %r, answered %r" % (path, expected, actual)
    return None


def main():
    mode, input_path, products_path, answer_path, golden_path = sys.argv[1:6]
    with open(input_path, encoding="utf-8") as f:
        request = json.load(f)
    with open(products_path, encoding="utf-8") as f:
        table = json.load(f)
    with open(answer_path, encoding="utf-8") as f:
        answer = json.load(f)
    if mode == "v2":
        expected = confirm_v2(request, table["products"], table.get("promo_texts", []))
    else:
        expected = confirm_crm(request, table["products"])
    with open(golden_path, "w", encoding="utf-8") as f:
        json.dump(expected, f, indent=1, sort_keys=True, ensure_ascii=False)
    difference = first_difference(expected, answer)
    if difference:
        print(difference)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
