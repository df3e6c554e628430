# An independent reader and writer of the store's pending-items cache:
# XXTEA over little-endian words under a 32-digit hex key, the record being
# the u64 LE length, the document and the lower-case MD5 text of both.
#   tcache.py open KEY FILE    prints the document, exit 1 when damaged
#   tcache.py seal KEY FILE    writes the document read from stdin
import hashlib
import struct
import sys

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9


def mx(y, z, total, key, p, e):
    return ((((z >> 5) ^ ((y << 2) & MASK)) + ((y >> 3) ^ ((z << 4) & MASK))) & MASK) ^ (
        ((total ^ y) + (key[(p & 3) ^ e] ^ z)) & MASK)


def encrypt(words, key):
    n = len(words)
    rounds = 6 + 52 // n
    total = 0
    z = words[n - 1]
    while rounds > 0:
        total = (total + DELTA) & MASK
        e = (total >> 2) & 3
        for p in range(n):
            y = words[(p + 1) % n]
            words[p] = (words[p] + mx(y, z, total, key, p, e)) & MASK
            z = words[p]
        rounds -= 1
    return words


def decrypt(words, key):
    n = len(words)
    rounds = 6 + 52 // n
    total = (rounds * DELTA) & MASK
    y = words[0]
    while rounds > 0:
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = words[p - 1] if p > 0 else words[n - 1]
            words[p] = (words[p] - mx(y, z, total, key, p, e)) & MASK
            y = words[p]
        total = (total - DELTA) & MASK
        rounds -= 1
    return words


def main():
    key = [int(sys.argv[2][i:i + 8], 16) for i in range(0, 32, 8)]
    if sys.argv[1] == "open":
        data = open(sys.argv[3], "rb").read()
        if len(data) < 8 or len(data) % 4:
            sys.exit(1)
        words = list(struct.unpack("<%dI" % (len(data) // 4), data))
        plain = struct.pack("<%dI" % len(words), *decrypt(words, key))
        length = struct.unpack("<Q", plain[:8])[0]
        if length > len(plain) - 8 - 32:
            sys.exit(1)
        digest = hashlib.md5(plain[:8 + length]).hexdigest().encode()
        if plain[8 + length:40 + length] != digest or plain[40 + length:].strip(b"\0"):
            sys.exit(1)
        sys.stdout.buffer.write(plain[8:8 + length])
    else:
        document = sys.stdin.buffer.read()
        record = struct.pack("<Q", len(document)) + document
        record += hashlib.md5(record).hexdigest().encode()
        record += b"\0" * ((-len(record)) % 4)
        words = list(struct.unpack("<%dI" % (len(record) // 4), record))
        open(sys.argv[3], "wb").write(struct.pack("<%dI" % len(words), *encrypt(words, key)))


main()
