# Regular-expression matching with sub-match extraction over many lines.
import re
def work(n):
    lines = []
    for i in range(n):
        if i % 5 == 4:
            lines.append("error: disk full on device %d" % (i % 13))
        else:
            lines.append("user%d logged in at %d:%d:%d from 10.%d.%d.1"
                         % (i % 97, i % 24, i % 60, i * 7 % 60, i % 256, i // 256 % 256))
    pattern = re.compile(r"^(\w+) logged in at (\d+):(\d+):(\d+) from ([0-9.]+)$")
    count = hours = chars = 0
    for line in lines:
        m = pattern.match(line)
        if m:
            user, h, mi, s, ip = m.groups()
            count += 1
            hours += int(h)
            chars += len(ip)
    return "%d %d %d" % (count, hours, chars)
print(work(150000))
