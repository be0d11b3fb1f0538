# Array elements written once and read many times by computed keys.
def work(n, passes):
    a = {}
    for i in range(n):
        a[str(i)] = i * 3 % 1009
    total = 0
    for p in range(passes):
        for i in range(n):
            k = (i * 7 + p) % n
            total += a[str(k)]
    return "%d %d" % (len(a), total)
print(work(100000, 10))
