#!/usr/bin/env python3
# The peer of photo_dither_bench: Pillow's Floyd-Steinberg quantisation of a picture to a
# given palette; prints the median time of the quantisation alone, in milliseconds.
import sys
import time

from PIL import Image


def main():
    picture, palette_file, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    im = Image.open(picture).convert("RGB")
    im.load()
    colours = []
    with open(palette_file) as f:
        for line in f:
            colours.extend(int(v) for v in line.split())
    count = len(colours) // 3
    # Fill the palette to 256 entries with its first colour, so no other colour is chosen.
    colours += colours[:3] * (256 - count)
    pal = Image.new("P", (1, 1))
    pal.putpalette(colours)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        out = im.quantize(palette=pal, dither=Image.Dither.FLOYDSTEINBERG)
        times.append(time.perf_counter() - start)
    assert max(out.getdata()) < count
    times.sort()
    print("%.3f" % (times[len(times) // 2] * 1000))


if __name__ == "__main__":
    main()
