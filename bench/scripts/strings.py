# String building by appending, then splitting and measuring the pieces.
def work(n):
    text = ""
    for i in range(n):
        text += "item" + str(i) + ","
    total = 0
    for piece in text.split(","):
        total += len(piece)
    return "%d %d" % (len(text), total)
print(work(300000))
