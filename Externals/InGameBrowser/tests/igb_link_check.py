#!/usr/bin/env python3
"""Deciphers an in-game browser link's "data" field (DES-ECB, PKCS#7) and
prints its pairs one per line, in order: igb_link_check.py KEY LINK."""
import base64
import sys
from urllib.parse import unquote

try:  # newer releases keep the old ciphers apart
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES
from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, modes

key, link = sys.argv[1].encode()[:8], sys.argv[2]
query = link.split("?", 1)[1] if "?" in link else link
data = query[query.index("data=") + 5:query.index("&enc=2")]
assert query.endswith("&enc=2"), query
decryptor = Cipher(TripleDES(key * 3), modes.ECB()).decryptor()
padded = decryptor.update(base64.b64decode(data, validate=True)) + decryptor.finalize()
unpadder = padding.PKCS7(64).unpadder()
plain = (unpadder.update(padded) + unpadder.finalize()).decode()
for pair in plain.split("&"):
    name, _, value = pair.partition("=")
    print(name + "=" + unquote(value))
