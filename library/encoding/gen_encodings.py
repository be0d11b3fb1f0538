#!/usr/bin/env python3
# Writes the encoding files of this directory (*.enc) from Python's codecs: table files for
# single-byte, multi-byte and double-byte code pages, and escape files that switch tables.
"""Run from anywhere: python3 gen_encodings.py [output-directory].

The output depends only on the codec tables of the Python that runs it; every file is
written in a fixed order, so running it twice gives the same bytes."""

import codecs
import os
import sys

# Single-byte code pages: file name -> codec.
SINGLE_BYTE = {
    "ascii": "ascii",
    "cp437": "cp437", "cp737": "cp737", "cp775": "cp775", "cp850": "cp850",
    "cp852": "cp852", "cp855": "cp855", "cp857": "cp857", "cp860": "cp860",
    "cp861": "cp861", "cp862": "cp862", "cp863": "cp863", "cp864": "cp864",
    "cp865": "cp865", "cp866": "cp866", "cp869": "cp869", "cp874": "cp874",
    "cp1250": "cp1250", "cp1251": "cp1251", "cp1252": "cp1252", "cp1253": "cp1253",
    "cp1254": "cp1254", "cp1255": "cp1255", "cp1256": "cp1256", "cp1257": "cp1257",
    "cp1258": "cp1258",
    "iso8859-1": "iso8859_1", "iso8859-2": "iso8859_2", "iso8859-3": "iso8859_3",
    "iso8859-4": "iso8859_4", "iso8859-5": "iso8859_5", "iso8859-6": "iso8859_6",
    "iso8859-7": "iso8859_7", "iso8859-8": "iso8859_8", "iso8859-9": "iso8859_9",
    "iso8859-10": "iso8859_10", "iso8859-11": "iso8859_11", "iso8859-13": "iso8859_13",
    "iso8859-14": "iso8859_14", "iso8859-15": "iso8859_15", "iso8859-16": "iso8859_16",
    "koi8-r": "koi8_r", "koi8-u": "koi8_u",
    "macRoman": "mac_roman", "macCyrillic": "mac_cyrillic", "macGreek": "mac_greek",
    "macIceland": "mac_iceland", "macTurkish": "mac_turkish",
    "macCentEuro": "mac_latin2", "macCroatian": "mac_croatian",
    "macRomania": "mac_romanian",
}

# Code pages of single bytes and two-byte codes behind lead bytes: file name -> codec.
MULTI_BYTE = {
    "cp932": "cp932", "shiftjis": "shift_jis", "euc-jp": "euc_jp",
    "cp949": "cp949", "euc-kr": "euc_kr",
    "cp936": "gbk", "euc-cn": "gb2312",
    "cp950": "cp950", "big5": "big5",
}

# Escape encodings: file name -> (init, final, [(table, sequence), ...]); sub-table 0 is
# the state a conversion starts in.
ESC = "\\x1b"
ESCAPE = {
    "iso2022-jp": ("", "", [
        ("ascii", ESC + "(B"), ("jis0201", ESC + "(J"), ("jis0208", ESC + "$B"),
        ("jis0208", ESC + "$@"), ("jis0212", ESC + "$(D"),
    ]),
    "iso2022-kr": (ESC + "$)C", "", [
        ("ascii", "\\x0f"), ("ksc5601", "\\x0e"),
    ]),
    "iso2022": ("", "", [
        ("ascii", ESC + "(B"), ("jis0201", ESC + "(J"), ("gb2312", ESC + "$A"),
        ("jis0208", ESC + "$B"), ("ksc5601", ESC + "$(C"), ("jis0208", ESC + "$@"),
        ("jis0212", ESC + "$(D"),
    ]),
}

QUESTION = 0x3F
FULLWIDTH_QUESTION = 0xFF1F


def decode_one(codec, data):
    """The one BMP character that data decodes to, or None."""
    try:
        text = codecs.decode(data, codec, "strict")
    except (UnicodeDecodeError, ValueError):
        return None
    if len(text) != 1 or ord(text) > 0xFFFF:
        return None
    return ord(text)


def single_byte_table(codec):
    table = {}
    for byte in range(256):
        ch = decode_one(codec, bytes([byte]))
        if ch is not None and (ch != 0 or byte == 0):
            table[byte] = ch
    return table


def multi_byte_table(codec):
    table = single_byte_table(codec)
    for lead in range(0x80, 0x100):
        if lead in table:
            continue
        for trail in range(0x100):
            ch = decode_one(codec, bytes([lead, trail]))
            if ch:
                table[(lead << 8) | trail] = ch
    return table


def seven_bit_table(decode):
    """A double-byte table of 7-bit row and column bytes 0x21 to 0x7E."""
    table = {}
    for row in range(0x21, 0x7F):
        for col in range(0x21, 0x7F):
            ch = decode(row, col)
            if ch:
                table[(row << 8) | col] = ch
    return table


def jis0201_table():
    table = {}
    for byte in range(0x80):
        ch = decode_one("iso2022_jp", b"\x1b(J" + bytes([byte]) + b"\x1b(B")
        if byte < 0x21 or byte == 0x7F:
            ch = byte
        if ch is not None:
            table[byte] = ch
    for byte in range(0xA1, 0xE0):
        ch = decode_one("shift_jis", bytes([byte]))
        if ch:
            table[byte] = ch
    return table


DOUBLE_BYTE = {
    "jis0208": lambda: seven_bit_table(
        lambda r, c: decode_one("iso2022_jp", b"\x1b$B" + bytes([r, c]) + b"\x1b(B")),
    "jis0212": lambda: seven_bit_table(
        lambda r, c: decode_one("iso2022_jp_1", b"\x1b$(D" + bytes([r, c]) + b"\x1b(B")),
    "ksc5601": lambda: seven_bit_table(
        lambda r, c: decode_one("euc_kr", bytes([r | 0x80, c | 0x80]))),
    "gb2312": lambda: seven_bit_table(
        lambda r, c: decode_one("gb2312", bytes([r | 0x80, c | 0x80]))),
}

KIND_NAMES = {"S": "single-byte", "M": "multi-byte", "D": "double-byte", "E": "escape"}


def header(name, kind, codec):
    source = "Python's %s codec" % codec if codec else "Python's codecs"
    return ["# %s: %s encoding, made by gen_encodings.py from %s"
            % (name, KIND_NAMES[kind], source), kind]


def table_text(name, kind, table, fallback, codec):
    pages = sorted({code >> 8 for code in table} | {0})
    lines = header(name, kind, codec)
    lines.append("%04X 0 %d" % (fallback, len(pages)))
    for page in pages:
        lines.append("%02X" % page)
        for row in range(16):
            base = (page << 8) | (row << 4)
            lines.append("".join("%04X" % table.get(base + i, 0) for i in range(16)))
    return "\n".join(lines) + "\n"


def fallback_of(table, ch, default):
    codes = sorted(code for code, value in table.items() if value == ch)
    return codes[0] if codes else default


def escape_text(name, init, final, subtables):
    lines = header(name, "E", None)
    lines.append("name %s" % name)
    lines.append("init {%s}" % init if not init else "init %s" % init)
    lines.append("final {%s}" % final if not final else "final %s" % final)
    for table, sequence in subtables:
        lines.append("%s %s" % (table, sequence))
    return "\n".join(lines) + "\n"


def write(directory, name, text):
    with open(os.path.join(directory, name + ".enc"), "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, codec in sorted(SINGLE_BYTE.items()):
        write(directory, name, table_text(name, "S", single_byte_table(codec), QUESTION, codec))
    for name, codec in sorted(MULTI_BYTE.items()):
        write(directory, name, table_text(name, "M", multi_byte_table(codec), QUESTION, codec))
    write(directory, "jis0201", table_text("jis0201", "S", jis0201_table(), QUESTION, None))
    for name, build in sorted(DOUBLE_BYTE.items()):
        table = build()
        # A table without a full-width question mark falls back to its first code.
        fallback = fallback_of(table, FULLWIDTH_QUESTION, min(table))
        write(directory, name, table_text(name, "D", table, fallback, None))
    for name, (init, final, subtables) in sorted(ESCAPE.items()):
        write(directory, name, escape_text(name, init, final, subtables))


if __name__ == "__main__":
    main()
