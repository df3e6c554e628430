#!/usr/bin/env python3
"""An independent reader and writer of "CRMActionData.dat" for the tests.

  crm_action_file_check.py read KEY FILE    prints the document as JSON
  crm_action_file_check.py write KEY FILE   writes the JSON of stdin, enciphered

The layers: Base64 of DES-ECB (odd parity on the key; single DES as
three-key DES with one key three times) of the JSON text padded with zero
bytes to whole blocks.
"""
import base64
import json
import sys

try:  # newer releases keep the old ciphers apart
    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES
except ImportError:
    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES
from cryptography.hazmat.primitives.ciphers import Cipher, modes


def key_of(text):
    raw = text.encode()[:8].ljust(8, b"\0")
    out = bytearray()
    for byte in raw:
        byte &= 0xFE
        out.append(byte | (0 if bin(byte).count("1") % 2 else 1))
    return bytes(out) * 3


def main():
    mode, key, path = sys.argv[1], key_of(sys.argv[2]), sys.argv[3]
    cipher = Cipher(TripleDES(key), modes.ECB())
    if mode == "read":
        blob = base64.b64decode(open(path, "rb").read(), validate=True)
        decryptor = cipher.decryptor()
        plain = decryptor.update(blob) + decryptor.finalize()
        text = plain.split(b"\0", 1)[0].decode()
        print(json.dumps(json.loads(text), sort_keys=True))
    else:
        text = json.dumps(json.load(sys.stdin), indent=3).encode() + b"\n"
        text += b"\0" * (-len(text) % 8)
        encryptor = cipher.encryptor()
        blob = encryptor.update(text) + encryptor.finalize()
        open(path, "wb").write(base64.b64encode(blob))


main()
