# An independent reader of the configuration cache's sealed blob: XXTEA over
# little-endian words, the length word, the payload and the upper-case MD5
# text of both. Usage: open_sealed_blob.py <uuid key> <blob file>; prints the
# payload, or exits 1 when the digest does not match.
import hashlib
import struct
import sys

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9


def xxtea_decrypt(words, key):
    n = len(words)
    rounds = 6 + 52 // n
    total = (rounds * DELTA) & MASK
    y = words[0]
    while rounds > 0:
        e = (total >> 2) & 3
        for p in range(n - 1, -1, -1):
            z = words[p - 1] if p > 0 else words[n - 1]
            mx = ((((z >> 5) ^ ((y << 2) & MASK)) + ((y >> 3) ^ ((z << 4) & MASK))) & MASK) ^ (
                ((total ^ y) + (key[(p & 3) ^ e] ^ z)) & MASK)
            words[p] = (words[p] - mx) & MASK
            y = words[p]
        total = (total - DELTA) & MASK
        rounds -= 1
    return words


def main():
    digits = sys.argv[1].replace("-", "")
    key = [int(digits[i:i + 8], 16) for i in range(0, 32, 8)]
    data = open(sys.argv[2], "rb").read()
    words = list(struct.unpack("<%dI" % (len(data) // 4), data))
    plain = struct.pack("<%dI" % len(words), *xxtea_decrypt(words, key))
    length = struct.unpack("<I", plain[:4])[0]
    digest = hashlib.md5(plain[:4 + length]).hexdigest().upper().encode()
    if plain[4 + length:36 + length] != digest:
        sys.exit(1)
    sys.stdout.buffer.write(plain[4:4 + length])


main()
