/* Fuzz target of the bitmap calls: the input's first 64 bytes are a bitmap header (any cbFix,
 * sizes and bit count), the next 1024 a colour table, the rest bits. It creates a bitmap from
 * the header and moves the bits in and out in the input's format, into buffers of exactly the
 * size the rows need, so any stray write is an overrun. */
#include <os2gpi.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Space {
    HDC hdc;
    HPS hps;
    Space() {
        hdc = DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL size{0, 0};
        hps = GpiCreatePS(NULLHANDLE, hdc, &size, PU_PELS | GPIA_ASSOC);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Space space;
    if (size < 64 + 1024) {
        return 0;
    }
    std::vector<uint8_t> info(data, data + 64 + 1024);
    BITMAPINFOHEADER2 h{};
    std::memcpy(&h, info.data(), sizeof h);
    HBITMAP hbm = GpiCreateBitmap(space.hps, reinterpret_cast<PBITMAPINFOHEADER2>(info.data()), 0,
                                  nullptr, nullptr);
    // Or a small bitmap of a valid format, so that bad formats reach the bits calls.
    if (hbm == NULLHANDLE) {
        BITMAPINFOHEADER2 ok{};
        ok.cbFix = 16;
        ok.cx = 1 + data[64] % 40;
        ok.cy = 1 + data[65] % 40;
        ok.cPlanes = 1;
        const USHORT depths[] = {1, 4, 8, 24};
        ok.cBitCount = depths[data[66] % 4];
        hbm = GpiCreateBitmap(space.hps, &ok, 0, nullptr, nullptr);
    }
    if (hbm == NULLHANDLE) {
        return 0;
    }
    GpiSetBitmap(space.hps, hbm);
    BITMAPINFOHEADER2 p{};
    p.cbFix = 16; // the full width: the 12-byte parameters hold 16 bits of it
    GpiQueryBitmapInfoHeader(hbm, &p);
    // Rows as the header's bit count asks (bounded), of the bitmap's width.
    if (h.cbFix == 12) {
        USHORT old = 0;
        std::memcpy(&old, info.data() + 10, 2);
        h.cBitCount = old;
    }
    unsigned bits = h.cBitCount == 1 || h.cBitCount == 4 || h.cBitCount == 8 || h.cBitCount == 24
                        ? h.cBitCount
                        : 24;
    size_t row = (static_cast<size_t>(p.cx) * bits + 31) / 32 * 4;
    LONG scans = static_cast<LONG>(data[67] % 48);
    LONG start = static_cast<LONG>(data[68] % 8);
    std::vector<uint8_t> in(data + 64 + 1024, data + size);
    in.resize(row * static_cast<size_t>(scans));
    GpiSetBitmapBits(space.hps, start, scans, in.data(), reinterpret_cast<PBITMAPINFO2>(info.data()));
    std::vector<uint8_t> out(row * static_cast<size_t>(scans));
    GpiQueryBitmapBits(space.hps, start, scans, out.data(), reinterpret_cast<PBITMAPINFO2>(info.data()));
    BITMAPINFOHEADER2 back{};
    back.cbFix = static_cast<BMULONG>(data[69] % 80);
    GpiQueryBitmapInfoHeader(hbm, &back);
    GpiSetBitmap(space.hps, NULLHANDLE);
    GpiDeleteBitmap(hbm);
    return 0;
}
