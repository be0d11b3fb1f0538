# List building with pseudo-random integers, sorting it and reading it back.
def work(n):
    x = 1
    values = []
    for i in range(n):
        x = (x * 75 + 74) % 65537
        values.append(x)
    s = sorted(values)
    words = sorted(str(v) for v in values[0:n // 4 + 1])
    total = 0
    for v in s:
        total = (total * 31 + v) % 1000003
    return "%d %d %d %s %d" % (len(s), s[0], s[-1], words[0], total)
print(work(300000))
