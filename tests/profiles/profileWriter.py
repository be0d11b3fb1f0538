#!/usr/bin/env python3
# Writes the binary profile fixtures of the profile tests, straight from the file layout, and a
# hex dump of each: python3 profileWriter.py DIR (the fixtures live beside this script).
import struct
import sys

# A profile is a list of (application name, [(key name, data bytes), ...]); names are bytes.

HEADER = 20
APP = 20
KEY = 24


def profile_bytes(apps):
    """Header (signature, first application, file size, 0, 0), then per application its
    record (next, first key, 0, name length twice, name offset) and its name, then per key
    its record (next, 0, name length twice, name offset, data length twice, data offset),
    name and data. Lengths of names count their NUL; the last record of a chain has next 0."""
    body = bytearray()
    at = HEADER
    for index, (app_name, keys) in enumerate(apps):
        name = app_name + b"\0"
        keys_at = at + APP + len(name)
        key_blocks = bytearray()
        key_at = keys_at
        for key_index, (key_name, data) in enumerate(keys):
            kname = key_name + b"\0"
            name_at = key_at + KEY
            data_at = name_at + len(kname)
            end = data_at + len(data)
            nxt = end if key_index + 1 < len(keys) else 0
            key_blocks += struct.pack("<IIHHIHHI", nxt, 0, len(kname), len(kname), name_at,
                                      len(data), len(data), data_at)
            key_blocks += kname + data
            key_at = end
        app_end = key_at
        nxt = app_end if index + 1 < len(apps) else 0
        first_key = keys_at if keys else 0
        body += struct.pack("<IIIHHI", nxt, first_key, 0, len(name), len(name), at + APP)
        body += name + key_blocks
        at = app_end
    first = HEADER if apps else 0
    return struct.pack("<IIIII", 0xFFFFFFFF, first, HEADER + len(body), 0, 0) + bytes(body)


def hex_dump(data):
    """Sixteen bytes a line with offsets; a run of lines equal to the one before is one '*'."""
    lines = []
    previous = None
    starred = False
    for offset in range(0, len(data), 16):
        chunk = data[offset:offset + 16]
        if chunk == previous and offset + 16 < len(data):
            if not starred:
                lines.append("*")
                starred = True
            continue
        starred = False
        previous = chunk
        hexes = " ".join("%02x" % b for b in chunk)
        text = "".join(chr(b) if 32 <= b < 127 else "." for b in chunk)
        lines.append("%08x  %-47s  |%s|" % (offset, hexes, text))
    lines.append("%08x" % len(data))
    return "\n".join(lines) + "\n"


BIG = b"<" + b"\0" * 65533 + b">"

# Two applications, four keys: text with its NUL, binary data with NULs, an empty key name
# and the largest value there can be.
FIXTURE = [
    (b"Alpha", [(b"Name", b"Kel\0"), (b"Bin", b"\x00\x01\x00\xff"), (b"", b"empty\0")]),
    (b"Beta", [(b"Big", BIG)]),
]

# FIXTURE after: set Alpha\Name Qo; appset Beta\Count 42 dword; set Gamma\New hello;
# delete Alpha\Bin; delete Beta\Big; appset Gamma\Text "h\u00e9llo"; set Delta\Only x;
# delete Delta\Only.
CHANGED = [
    (b"Alpha", [(b"Name", b"Qo\0"), (b"", b"empty\0")]),
    (b"Beta", [(b"Count", struct.pack("<i", 42))]),
    (b"Gamma", [(b"New", b"hello\0"), (b"Text", "h\u00e9llo".encode("utf-8"))]),
]

FILES = {
    "fixture": FIXTURE,
    "changed": CHANGED,
    # What is left when every key of the fixture is deleted.
    "emptied": [],
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, apps in FILES.items():
        data = profile_bytes(apps)
        with open("%s/%s.ini" % (out, name), "wb") as f:
            f.write(data)
        with open("%s/%s.hex" % (out, name), "w") as f:
            f.write(hex_dump(data))


if __name__ == "__main__":
    main()
