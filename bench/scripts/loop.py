# Integer arithmetic in a loop inside a procedure.
def work(n):
    s = 0
    for i in range(n):
        j = i % 1000
        s = (s + j * j + (i % 7) * 3) % 1000003
    return s
print(work(5000000))
