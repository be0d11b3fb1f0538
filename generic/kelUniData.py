#!/usr/bin/env python3
# Generates kelUniData.inc, the character property tables of the 16-bit characters, from the
# Unicode character database: only characters assigned by version 2.1 get properties.
#
# Usage: kelUniData.py [UCD-DIRECTORY] > kelUniData.inc
#   UCD-DIRECTORY holds UnicodeData.txt and DerivedAge.txt (default /usr/share/unicode,
#   from Debian's unicode-data package). The output is committed, so a build needs neither.
#
# Information word of a character: bits 0-4 general category, bit 5 title pair (title case is
# the neighbouring code point), bit 6 lower = ch + delta, bit 7 upper = ch - delta, bits 22-31
# delta as a signed 10-bit number. Lookup: pageMap[ch >> 5] gives a page, groupMap[page * 32 +
# (ch & 31)] a group, groups[group] the information word.

import os
import sys

CATEGORIES = ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs",
              "Zl", "Zp", "Cc", "Cf", "Co", "Cs", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po",
              "Sm", "Sc", "Sk", "So"]
MAX_AGE = (2, 1)
OFFSET_BITS = 5
TITLE_PAIR = 1 << 5
HAS_LOWER = 1 << 6
HAS_UPPER = 1 << 7
DELTA_SHIFT = 22

# General categories that later versions of the database changed for characters that were
# already assigned: the tables keep the category these characters had then.
EARLIER_CATEGORY = {
    0x00AA: "Ll",  # feminine ordinal indicator, Lo today
    0x00AD: "Pd",  # soft hyphen, Cf today
    0x00BA: "Ll",  # masculine ordinal indicator, Lo today
    0x200B: "Zs",  # zero width space, Cf today
}


def read_ages(path):
    """Set of BMP code points whose age is MAX_AGE or earlier."""
    old = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            cps, age = [x.strip() for x in line.split(";")]
            major, minor = (int(x) for x in age.split("."))
            if (major, minor) > MAX_AGE:
                continue
            if ".." in cps:
                lo, hi = (int(x, 16) for x in cps.split(".."))
            else:
                lo = hi = int(cps, 16)
            for cp in range(lo, min(hi, 0xFFFF) + 1):
                old.add(cp)
    return old


def read_data(path):
    """Map code point -> (category, upper, lower, title) for the BMP, ranges expanded."""
    data = {}
    first = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            if cp > 0xFFFF:
                continue
            name, cat = fields[1], fields[2]
            upper = int(fields[12], 16) if fields[12] else None
            lower = int(fields[13], 16) if fields[13] else None
            title = int(fields[14], 16) if fields[14] else upper
            if name.endswith(", First>"):
                first = cp
                continue
            if name.endswith(", Last>"):
                for c in range(first, cp + 1):
                    data[c] = (cat, None, None, None)
                first = None
                continue
            data[cp] = (cat, upper, lower, title)
    return data


def title_of(info, ch):
    """Title case as the library computes it from an information word."""
    delta = info >> DELTA_SHIFT
    if info & TITLE_PAIR:
        return ch - 1 if info & HAS_UPPER else ch + 1
    if info & (TITLE_PAIR | HAS_LOWER | HAS_UPPER) == HAS_UPPER:
        return ch - delta
    return ch


def build(ucd):
    old = read_ages(os.path.join(ucd, "DerivedAge.txt"))
    data = read_data(os.path.join(ucd, "UnicodeData.txt"))
    notes = []
    infos = [0] * 0x10000
    for ch in range(0x10000):
        if ch not in old or ch not in data:
            continue
        cat, upper, lower, title = data[ch]
        cat = EARLIER_CATEGORY.get(ch, cat)
        info = CATEGORIES.index(cat)
        # A mapping to a character that did not exist yet did not exist either.
        maps = {}
        for kind, target in (("upper", upper), ("lower", lower), ("title", title)):
            if target is None or target == ch:
                continue
            if target not in old:
                notes.append("U+%04X %s U+%04X dropped: target is newer" % (ch, kind, target))
                continue
            maps[kind] = target
        delta = None
        if "lower" in maps:
            delta = maps["lower"] - ch
        if "upper" in maps:
            d = ch - maps["upper"]
            if delta is not None and d != delta:
                notes.append("U+%04X upper U+%04X dropped: delta differs from lower's"
                             % (ch, maps.pop("upper")))
            else:
                delta = d
        if delta is not None and not -512 <= delta <= 511:
            notes.append("U+%04X case mappings %s dropped: delta %d needs more than 10 bits"
                         % (ch, ", ".join("%s U+%04X" % kv for kv in sorted(maps.items())),
                            delta))
            maps = {}
            delta = None
        if "lower" in maps:
            info |= HAS_LOWER
        if "upper" in maps:
            info |= HAS_UPPER
        if delta is not None:
            info |= (delta & 0x3FF) << DELTA_SHIFT
        if info & (1 << 31):
            info -= 1 << 32
        want = maps.get("title", ch)
        if title_of(info, ch) != want:
            if want == (ch - 1 if info & HAS_UPPER else ch + 1):
                info |= TITLE_PAIR
            else:
                notes.append("U+%04X title U+%04X dropped: not representable" % (ch, want))
        infos[ch] = info

    groups = [0]
    group_index = {0: 0}
    pages = []
    page_index = {}
    page_map = []
    for base in range(0, 0x10000, 1 << OFFSET_BITS):
        page = []
        for ch in range(base, base + (1 << OFFSET_BITS)):
            info = infos[ch]
            if info not in group_index:
                group_index[info] = len(groups)
                groups.append(info)
            page.append(group_index[info])
        page = tuple(page)
        if page not in page_index:
            page_index[page] = len(pages)
            pages.append(page)
        page_map.append(page_index[page])
    return page_map, pages, groups, notes


def emit(out, page_map, pages, groups, notes):
    assert len(pages) <= 256 and len(groups) <= 256
    w = out.write
    w("/* Character property tables of the 16-bit characters (categories and simple case mappings\n"
      " * of the characters assigned by Unicode 2.1). Generated by kelUniData.py: do not edit. */\n")
    for note in notes:
        w("/* %s */\n" % note)
    w("\n#define KEL_UNI_OFFSET_BITS %d\n" % OFFSET_BITS)
    w("#define KEL_UNI_NUM_PAGES %d\n" % len(pages))
    w("#define KEL_UNI_NUM_GROUPS %d\n\n" % len(groups))

    def rows(values, per_line):
        for i in range(0, len(values), per_line):
            w("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",\n")

    w("static const unsigned char kelUniPageMap[%d] = {\n" % len(page_map))
    rows(page_map, 20)
    w("};\n\n")
    w("static const unsigned char kelUniGroupMap[%d] = {\n" % (len(pages) << OFFSET_BITS))
    for page in pages:
        rows(list(page), 32)
    w("};\n\n")
    w("static const int32_t kelUniGroups[%d] = {\n" % len(groups))
    rows(groups, 8)
    w("};\n")


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    page_map, pages, groups, notes = build(ucd)
    emit(sys.stdout, page_map, pages, groups, notes)
    sys.stderr.write("%d pages, %d groups, %d notes\n" % (len(pages), len(groups), len(notes)))


if __name__ == "__main__":
    main()
