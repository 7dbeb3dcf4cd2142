#!/usr/bin/env python3
"""Writes the CP932 reference table the platform tests compare the converter against.

Every byte sequence that Python's "cp932" codec decodes (single bytes 0x00-0xFF and every
lead/trail pair) gets one line:

    CODE UNICODE ROUNDTRIP

CODE is the CP932 code in hex (2 digits for a single byte, 4 for a double-byte character),
UNICODE the code point it decodes to (hex), ROUNDTRIP 1 when encoding that character with
the same codec gives CODE back (0 for the NEC and IBM duplicates, which encode to their
other code). Run once; the output is committed:

    python3 tools/cp932-table/make_table.py > tests/fixtures/cp932/cp932_table.txt
"""
import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))


def entry(code_bytes):
    try:
        text = code_bytes.decode("cp932")
    except UnicodeDecodeError:
        return None
    if len(text) != 1:
        return None
    try:
        back = text.encode("cp932")
    except UnicodeEncodeError:
        back = b""
    return "%s %04X %d" % (code_bytes.hex().upper(), ord(text), 1 if back == code_bytes else 0)


def main():
    out = sys.stdout
    out.write("# CP932 reference table from Python's cp932 codec (tools/cp932-table/make_table.py)\n")
    out.write("# CODE UNICODE ROUNDTRIP\n")
    for b in range(0x100):
        if b in LEADS:
            continue
        line = entry(bytes([b]))
        if line:
            out.write(line + "\n")
    for lead in LEADS:
        for trail in range(0x100):
            line = entry(bytes([lead, trail]))
            if line:
                out.write(line + "\n")


if __name__ == "__main__":
    main()
