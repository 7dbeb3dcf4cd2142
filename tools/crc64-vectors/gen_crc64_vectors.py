#!/usr/bin/python3
# Writes tests/fixtures/files/crc64_vectors.txt: random byte strings and their 64-bit name hash,
# computed by Debian's python3-crcmod as an implementation independent of the engine's.
# The hash is the reflected CRC with the 64-bit polynomial 0xC96C5795D7870F42 (given to crcmod
# with its leading bit), initial value all ones, final XOR all ones. Run once; the output is
# committed. Line format: "<hex bytes or -> <16 hex digits>".
import os
import random
import sys

import crcmod

crc64 = crcmod.mkCrcFun(0x1C96C5795D7870F42, initCrc=0, rev=True, xorOut=0xFFFFFFFFFFFFFFFF)

def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "tests", "fixtures", "files", "crc64_vectors.txt")
    rng = random.Random(20261218)
    cases = [b"", b"abc", b"123456789", b"start.qno", b"evev001.png",
             "ポ|ポ.png".encode("cp932"), "表示.txt".encode("cp932")]
    for _ in range(300):
        n = rng.randrange(1, 64)
        cases.append(bytes(rng.randrange(1, 256) for _ in range(n)))
    with open(out, "w") as f:
        for c in cases:
            f.write("%s %016X\n" % (c.hex() if c else "-", crc64(c)))

if __name__ == "__main__":
    main()
