// Drawing benchmarks: fills, mixes, blits, raster operations with patterns, 1-bit expansion,
// thin lines, pel queries and a whole window repaint, each as the median of 3 runs beside
// memset and memcpy of a 1024 x 768 XRGB buffer measured in the same run.
#include <os2gpi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Times drawing calls and compares each rate with a limit. The memory speeds are measured first
// because several limits are fractions of them and so follow the speed of the machine; the others
// are fixed numbers. Median does the timing, Mem supplies off-screen bitmaps to draw on, and Row
// prints the result and counts misses in failures. Drawing state such as mix, pattern and clip
// region stays in a presentation space between rows, so main resets it after use.
constexpr LONG W = 1024, H = 768;
constexpr double kPels = double(W) * H;

// Seconds per call of fn, the median of 3 runs of reps calls.
double Median(int reps, const std::function<void()> &fn) {
    std::vector<double> t;
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i) {
            fn();
        }
        std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        // Each run is averaged over its calls; taking the middle of three runs then discards a
        // single disturbed one.
        t.push_back(d.count() / reps);
    }
    std::sort(t.begin(), t.end());
    return t[1];
}

// An off-screen drawing surface that owns its device context, presentation space and bitmap.
// Drawing reaches the bitmap only once the space is associated with the context and the bitmap is
// selected.
struct Mem {
    HDC hdc;
    HPS hps;
    HBITMAP hbm;
    Mem(LONG cx, LONG cy, USHORT bits = 24) {
        hdc = DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL size{cx, cy};
        hps = GpiCreatePS(NULLHANDLE, hdc, &size, PU_PELS | GPIA_ASSOC);
        BITMAPINFOHEADER2 h{};
        // Sixteen bytes cover the header up to cBitCount; the fields after it take their defaults.
        h.cbFix = 16;
        h.cx = static_cast<BMULONG>(cx);
        h.cy = static_cast<BMULONG>(cy);
        h.cPlanes = 1;
        h.cBitCount = bits;
        hbm = GpiCreateBitmap(hps, &h, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
        // Switches to RGB mode, so that a colour such as 0x336699 is a value and not a table
        // index.
        GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    }
    ~Mem() {
        // The bitmap must be deselected before it can be deleted, and the space goes before the
        // context it is associated with.
        GpiSetBitmap(hps, NULLHANDLE);
        GpiDeleteBitmap(hbm);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
};

int failures = 0;

// The limit itself passes. With higherIsBetter false the value is a time and must not exceed the
// limit. A miss changes the closing message, not the exit code.
void Row(const char *name, double rate, double limit, const char *unit, bool higherIsBetter = true) {
    bool ok = higherIsBetter ? rate >= limit : rate <= limit;
    failures += ok ? 0 : 1;
    std::printf("%-44s %12.1f %-9s limit %c %10.1f  %s\n", name, rate, unit,
                higherIsBetter ? '>' : '<', limit, ok ? "ok" : "SLOW");
}

} // namespace

int main() {
    std::vector<uint32_t> a(W * H, 1), b(W * H, 2);
    volatile uint32_t sink = 0;
    double tSet = Median(50, [&] {
        std::memset(a.data(), static_cast<int>(sink & 0xFF), a.size() * 4);
        // Reading a pel back into the volatile sink keeps the compiler from dropping the memset as
        // unused.
        sink = sink + a[W];
    });
    double tCpy = Median(50, [&] {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        sink = sink + b[W];
    });
    // Millions of pels per second: 786432 pels in 0.0002 s give about 3932.
    double memsetRate = kPels / tSet / 1e6, memcpyRate = kPels / tCpy / 1e6;
    std::printf("%-44s %12.1f Mpel/s\n%-44s %12.1f Mpel/s\n", "memset 1024 x 768 XRGB", memsetRate,
                "memcpy 1024 x 768 XRGB", memcpyRate);

    Mem dst(W, H), src(W, H), mono(W, H, 1);
    RECTL all{0, 0, W, H};
    double t = Median(30, [&] { WinFillRect(dst.hps, &all, 0x336699); });
    Row("solid fill (WinFillRect)", kPels / t / 1e6, memsetRate / 3, "Mpel/s");
    GpiSetMix(dst.hps, FM_XOR);
    t = Median(30, [&] { WinFillRect(dst.hps, &all, 0x336699); });
    Row("FM_XOR fill", kPels / t / 1e6, memcpyRate / 4, "Mpel/s");
    GpiSetMix(dst.hps, FM_OVERPAINT);
    // Target lower left, target upper right (exclusive) and source lower left; three points mean a
    // copy without scaling.
    POINTL pts[3] = {{0, 0}, {W, H}, {0, 0}};
    t = Median(30, [&] { GpiBitBlt(dst.hps, src.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE); });
    Row("SRCCOPY blit", kPels / t / 1e6, memcpyRate / 4, "Mpel/s");

    Mem pat(8, 8, 1);
    // The bitmap leaves its own space before dst uses it as pattern set 254. Afterwards the steps
    // are undone in reverse, so the destructor finds it selected again.
    GpiSetBitmap(pat.hps, NULLHANDLE);
    GpiSetBitmapId(dst.hps, pat.hbm, 254);
    GpiSetPatternSet(dst.hps, 254);
    POINTL ref{3, 5};
    GpiSetPatternRefPoint(dst.hps, &ref);
    t = Median(20, [&] { GpiBitBlt(dst.hps, src.hps, 3, pts, 0xCA, BBO_IGNORE); });
    Row("ROP 0xCA with a bitmap pattern", kPels / t / 1e6, memcpyRate / 8, "Mpel/s");
    GpiSetPatternSet(dst.hps, LCID_DEFAULT);
    GpiDeleteSetId(dst.hps, 254);
    GpiSetBitmap(pat.hps, pat.hbm);

    t = Median(20, [&] { GpiBitBlt(dst.hps, mono.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE); });
    Row("1-bit to colour blit", kPels / t / 1e6, 500, "Mpel/s");

    int lines = 0;
    t = Median(20000, [&] {
        // The start points vary but the lines stay inside the bitmap: x reaches at most 999 and y
        // at most 746.
        POINTL from{lines % 900, 10 + lines % 700}, to{from.x + 100, from.y + 37};
        GpiMove(dst.hps, &from);
        GpiLine(dst.hps, &to);
        ++lines;
    });
    Row("100-pel thin lines", 1 / t, 500000, "lines/s");

    LONG acc = 0;
    int q = 0;
    t = Median(1000000, [&] {
        // Walks along a row, then moves up one: q = 2050 reads x = 2, y = 2. After row 767 it
        // starts again at the bottom.
        POINTL p{q & 1023, (q >> 10) % 768};
        acc += GpiQueryPel(dst.hps, &p);
        ++q;
    });
    sink = sink + static_cast<uint32_t>(acc);
    Row("GpiQueryPel", 1 / t / 1e6, 10, "M/s");

    // A window repaint: background, 200 rectangles, 100 wide lines, 50 blits of
    // 32 x 32, all under a clip region of 10 rectangles.
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "GpiBench", WinDefWindowProc, 0, 0);
    HWND window = WinCreateWindow(HWND_DESKTOP, "GpiBench", "", WS_VISIBLE, 0, 0, W, H,
                                  HWND_DESKTOP, HWND_TOP, 1, nullptr, nullptr);
    HPS wps = WinGetPS(window);
    GpiCreateLogColorTable(wps, 0, LCOLF_RGB, 0, 0, nullptr);
    std::vector<RECTL> clipRects;
    for (int i = 0; i < 10; ++i) {
        // Vertical strips 90 pels wide with gaps of 10, so wide shapes are cut into several
        // pieces; strip 3 spans 300 to 390.
        clipRects.push_back(RECTL{i * 100, 0, i * 100 + 90, H});
    }
    HRGN clip = GpiCreateRegion(wps, 10, clipRects.data());
    Mem tile(32, 32);
    t = Median(20, [&] {
        GpiSetClipRegion(wps, clip, nullptr);
        WinFillRect(wps, &all, 0xEEEEEE);
        for (int i = 0; i < 200; ++i) {
            RECTL r{(i * 37) % 900, (i * 53) % 650, (i * 37) % 900 + 100, (i * 53) % 650 + 80};
            WinFillRect(wps, &r, 0x102030 * (i % 7));
        }
        GpiSetLineWidthGeom(wps, 5);
        for (int i = 0; i < 100; ++i) {
            // The geometric width applies only to a stroked path; GpiLine alone would draw a thin
            // line.
            GpiBeginPath(wps, 1);
            POINTL p0{(i * 41) % 1000, (i * 29) % 740}, p1{p0.x + 80, p0.y + 20};
            GpiMove(wps, &p0);
            GpiLine(wps, &p1);
            GpiEndPath(wps);
            GpiStrokePath(wps, 1, 0);
        }
        for (int i = 0; i < 50; ++i) {
            POINTL bp[3] = {{(i * 97) % 990, (i * 61) % 730}, {0, 0}, {0, 0}};
            // The upper right corner depends on the computed lower left one, so it is filled in
            // afterwards.
            bp[1] = POINTL{bp[0].x + 32, bp[0].y + 32};
            GpiBitBlt(wps, tile.hps, 3, bp, ROP_SRCCOPY, BBO_IGNORE);
        }
        // The region must be out of the space before GpiDestroyRegion can delete it after the
        // timing.
        GpiSetClipRegion(wps, NULLHANDLE, nullptr);
    });
    Row("window repaint (ms)", t * 1e3, 4, "ms", false);
    GpiDestroyRegion(wps, clip);
    WinReleasePS(wps);
    WinDestroyWindow(window);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    std::printf("%s\n", failures ? "some rows are below their limits" : "all rows within limits");
    return 0;
}
