#!/usr/bin/env python3
# Writes the slot checks at the end of toolkit/generic/qoStubInit.cpp from the five table
# records and definitions: every slot at its number, every filled slot holding its function.
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
tables = [
    ("QoStubs", "qoStubs", "include/qoDecls.h"),
    ("QoPlatStubs", "qoPlatStubs", "include/qoPlatDecls.h"),
    ("QoIntStubs", "qoIntStubs", "toolkit/generic/qoIntDecls.h"),
    ("QoIntPlatStubs", "qoIntPlatStubs", "toolkit/generic/qoIntDecls.h"),
    ("QoIntXlibStubs", "qoIntXlibStubs", "toolkit/generic/qoIntDecls.h"),
]
field_re = re.compile(r"^\s*(?:__typeof__\(&(\w+)\)\s+(\w+)|void \(\*(\w+)\)\(void\));")
begin = "/* ---- slot checks (scripts/gen_stub_checks.py) ---- */"
end = "/* ---- end of slot checks ---- */"

init_source = (root / "toolkit/generic/qoStubInit.cpp").read_text()


def initializers(var):
    """The slot entries of a table's definition, in order (NULL for an empty slot)."""
    body = re.search(r"constexpr \w+ %s = \{(.*?)\n\};" % var, init_source, re.S)
    if body is None:
        sys.exit("no definition of %s" % var)
    entries = re.findall(r"^\s*([&\w]+),", body.group(1), re.M)
    return entries[2:]  # after the magic word and the hooks


lines = [begin,
         "/* Each slot stands at its number; each filled slot holds the function it is typed by. */",
         "#define QO_SLOT_AT(type, field, n) \\",
         "    static_assert(offsetof(type, field) == offsetof(type, hooks) + (n + 1) * sizeof(void *), \\",
         "                  #field \" is not at its slot\")",
         "#define QO_SLOT_HOLDS(table, field, function) \\",
         "    static_assert(table.field == &function, #field \" holds another function than \" #function)",
         "#pragma GCC diagnostic push",
         '#pragma GCC diagnostic ignored "-Wdeprecated-declarations"']
for struct, var, header in tables:
    text = (root / header).read_text()
    body = re.search(r"typedef struct %s \{(.*?)\} %s;" % (struct, struct), text, re.S)
    if body is None:
        sys.exit("no record %s in %s" % (struct, header))
    filled = initializers(var)
    slot = 0
    for line in body.group(1).splitlines():
        m = field_re.match(line)
        if m is None:
            continue
        function, field = (m.group(1), m.group(2)) if m.group(1) else (None, m.group(3))
        lines.append("QO_SLOT_AT(%s, %s, %d);" % (struct, field, slot))
        if function is not None and slot < len(filled) and filled[slot] != "NULL":
            lines.append("QO_SLOT_HOLDS(%s, %s, %s);" % (var, field, function))
        slot += 1
lines += ["#pragma GCC diagnostic pop", end]

target = root / "toolkit/generic/qoStubInit.cpp"
source = target.read_text()
block = "\n".join(lines) + "\n"
if begin in source:
    source = source[:source.index(begin)] + block + source[source.index(end) + len(end) + 1:]
else:
    source = source.rstrip("\n") + "\n\n" + block
target.write_text(source)
