# Reading a file of short lines: counts the lines and their characters.
import sys
def count(name):
    lines = 0
    chars = 0
    with open(name, encoding="utf-8") as f:
        for line in f:
            lines += 1
            chars += len(line.rstrip("\n"))
    return "%d %d" % (lines, chars)
print(count(sys.argv[1]))
