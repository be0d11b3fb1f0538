// Helpers of the drawing tests: memory presentation spaces with bitmaps, their bits as RGB
// pels, and a small deterministic random source.
#ifndef GPI_TEST_SUPPORT_H
#define GPI_TEST_SUPPORT_H

#include <os2gpi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace gpitest {

// A memory device context, its presentation space and a bitmap selected into it.
struct MemSpace {
    HDC hdc = NULLHANDLE;
    HPS hps = NULLHANDLE;
    HBITMAP hbm = NULLHANDLE;
    LONG cx = 0;
    LONG cy = 0;
    int bits = 24;

    // The order matters: the device context comes first, the space is associated with it as it is
    // created, and the bitmap is made for that space before it is selected.
    MemSpace(LONG width, LONG height, int bitCount = 24) : cx(width), cy(height), bits(bitCount) {
        hdc = DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL size{width, height};
        hps = GpiCreatePS(NULLHANDLE, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        BITMAPINFOHEADER2 h{};
        // A size of 16 ends the header after cBitCount (three 4-byte fields and two 2-byte ones),
        // so the fields after it take their defaults.
        h.cbFix = 16;
        h.cx = static_cast<ULONG>(width);
        h.cy = static_cast<ULONG>(height);
        h.cPlanes = 1;
        h.cBitCount = static_cast<USHORT>(bitCount);
        hbm = GpiCreateBitmap(hps, &h, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
    }
    ~MemSpace() {
        // A bitmap can't be deleted while it is selected, so it is taken out of the space first;
        // the space then goes before the device context it is associated with.
        GpiSetBitmap(hps, NULLHANDLE);
        GpiDeleteBitmap(hbm);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
    // A copy would hold the same handles, and the second destructor would release them again.
    MemSpace(const MemSpace &) = delete;
    MemSpace &operator=(const MemSpace &) = delete;

    // Rows are padded to whole 4-byte units: 5 pels at 24 bits are 120 bits, so (120 + 31) / 32 *
    // 4 gives 16 bytes, and 5 pels at 1 bit give 4.
    static size_t Stride(LONG width, int bitCount) {
        return static_cast<size_t>((width * bitCount + 31) / 32 * 4);
    }

    // The pels as 0x00RRGGBB, row 0 at the bottom (24-bit bitmaps): all rows, or only that
    // many from the bottom.
    std::vector<uint32_t> Rgb(LONG rows = -1) const {
        rows = rows < 0 ? cy : rows;
        std::vector<uint8_t> buf(Stride(cx, 24) * rows);
        BITMAPINFOHEADER2 h{};
        h.cbFix = 16;
        h.cx = cx;
        h.cy = rows;
        h.cPlanes = 1;
        h.cBitCount = 24;
        EXPECT_EQ(GpiQueryBitmapBits(hps, 0, rows, buf.data(), reinterpret_cast<PBITMAPINFO2>(&h)),
                  rows);
        std::vector<uint32_t> out(static_cast<size_t>(cx) * rows);
        for (LONG y = 0; y < rows; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                const uint8_t *p = buf.data() + y * Stride(cx, 24) + 3 * x;
                // The bytes lie blue, green, red: 33 22 11 in hex becomes 0x112233.
                out[y * cx + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        }
        return out;
    }

    // Needs at least cx * cy values, bottom row first; the top byte of each is dropped, so Rgb
    // gives back the same value only if that byte was 0.
    void SetRgb(const std::vector<uint32_t> &pels) {
        std::vector<uint8_t> buf(Stride(cx, 24) * cy);
        for (LONG y = 0; y < cy; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                uint8_t *p = buf.data() + y * Stride(cx, 24) + 3 * x;
                uint32_t v = pels[y * cx + x];
                p[0] = v & 0xFF;
                p[1] = (v >> 8) & 0xFF;
                p[2] = (v >> 16) & 0xFF;
            }
        }
        BITMAPINFOHEADER2 h{};
        h.cbFix = 16;
        h.cx = cx;
        h.cy = cy;
        h.cPlanes = 1;
        h.cBitCount = 24;
        EXPECT_EQ(GpiSetBitmapBits(hps, 0, cy, buf.data(), reinterpret_cast<PBITMAPINFO2>(&h)), cy);
    }

    // 1-bit pels (0 or 1), row 0 at the bottom.
    void SetMono(const std::vector<uint8_t> &pels) {
        std::vector<uint8_t> buf(Stride(cx, 1) * cy, 0);
        for (LONG y = 0; y < cy; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                if (pels[y * cx + x]) {
                    // The leftmost pel is the highest bit: x = 10 sets 0x80 >> 2, that is 0x20, in
                    // the row's byte 1.
                    buf[y * Stride(cx, 1) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        struct {
            BITMAPINFOHEADER2 h;
            RGB2 table[2];
        } info{};
        info.h.cbFix = 16;
        info.h.cx = cx;
        info.h.cy = cy;
        info.h.cPlanes = 1;
        info.h.cBitCount = 1;
        info.table[1] = RGB2{0xFF, 0xFF, 0xFF, 0};
        EXPECT_EQ(GpiSetBitmapBits(hps, 0, cy, buf.data(), reinterpret_cast<PBITMAPINFO2>(&info)), cy);
    }

    std::vector<uint8_t> Mono() const {
        std::vector<uint8_t> buf(Stride(cx, 1) * cy, 0);
        struct {
            BITMAPINFOHEADER2 h;
            RGB2 table[2];
        } info{};
        info.h.cbFix = 16;
        info.h.cx = cx;
        info.h.cy = cy;
        info.h.cPlanes = 1;
        info.h.cBitCount = 1;
        EXPECT_EQ(GpiQueryBitmapBits(hps, 0, cy, buf.data(), reinterpret_cast<PBITMAPINFO2>(&info)), cy);
        std::vector<uint8_t> out(static_cast<size_t>(cx) * cy);
        for (LONG y = 0; y < cy; ++y) {
            for (LONG x = 0; x < cx; ++x) {
                out[y * cx + x] = (buf[y * Stride(cx, 1) + x / 8] >> (7 - x % 8)) & 1;
            }
        }
        return out;
    }
};

// xorshift: the same numbers on every machine.
struct Random {
    uint64_t s;
    // Adding 1 turns a seed of 0 into state 1; a zero state would give zeros for ever, as shifts
    // and exclusive ors can't leave it.
    explicit Random(uint64_t seed) : s(seed * 2654435761u + 1) {}
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 8);
    }
    std::vector<uint32_t> Pels(size_t n) {
        std::vector<uint32_t> v(n);
        // Masked to 24 bits so that pels survive a trip through SetRgb and Rgb unchanged. Each one
        // advances the shared state, so the order of calls decides what a test gets.
        for (auto &p : v) p = Next() & 0xFFFFFF;
        return v;
    }
};

} // namespace gpitest

#endif
