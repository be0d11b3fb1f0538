// Bitmaps: creation from 12-, 16-, 20- and 64-byte headers, selection into memory spaces,
// deletion, their parameters and headers, their bits at 1, 4, 8 and 24 bits a pel (rows
// bottom-up, padded to 4 bytes) and local identifiers for pattern sets.
#include "gpiBitmapBits.h"
#include "gpiState.h"
#include "gpiText.h"

#include <cstring>
#include <unordered_map>

namespace host {
namespace gpi {

namespace {

// The map is allocated once and never destroyed, so it stays usable while other static objects are
// torn down at exit. Callers hold Lock().
std::unordered_map<HBITMAP, BitmapPtr> &Bitmaps() {
    static auto *bitmaps = new std::unordered_map<HBITMAP, BitmapPtr>();
    return *bitmaps;
}
// Increases with each bitmap, so the handle of a deleted bitmap is not soon given to another.
HBITMAP nextBitmap = 0x90001;

// The largest bitmap: 64 million pels.
constexpr uint64_t kMaxPels = 64ull * 1024 * 1024;

// Copying the bytes avoids a misaligned read, as p may point anywhere in a caller's header. The
// value is taken in the host's byte order.
uint32_t ReadU32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t ReadU16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

// True only for a layout that is the screen's own and not one of the standard ones. On a screen
// with 1 plane of 24 bits this is false, because that format is handled as an ordinary one.
bool IsScreenFormat(unsigned planes, unsigned bitCount) {
    const Profile &p = ScreenProfile();
    bool standard = planes == 1 && (bitCount == 1 || bitCount == 4 || bitCount == 8 ||
                                    bitCount == 24);
    return !standard && planes == static_cast<unsigned>(p.planes) &&
           bitCount == static_cast<unsigned>(p.bitCount);
}

// The first field gives the header's size and so its layout: 12 bytes means 16-bit dimensions and
// 3-byte colour entries, the longer forms 32-bit dimensions and 4-byte entries. After a false
// return *f may be partly filled.
bool ParseFormat(const void *header, BitsFormat *f, bool screenFormat) {
    if (header == nullptr) {
        return false;
    }
    const uint8_t *h = static_cast<const uint8_t *>(header);
    f->cbFix = ReadU32(h);
    if (f->cbFix == 12) {
        f->cx = ReadU16(h + 4);
        f->cy = ReadU16(h + 6);
        f->planes = ReadU16(h + 8);
        f->bitCount = ReadU16(h + 10);
        f->entrySize = 3;
    } else if (f->cbFix == 16 || f->cbFix == 20 || f->cbFix == 64) {
        f->cx = ReadU32(h + 4);
        f->cy = ReadU32(h + 8);
        f->planes = ReadU16(h + 12);
        f->bitCount = ReadU16(h + 14);
        f->entrySize = 4;
        // A 16-byte header ends before the compression field, so it is read only from 20 bytes up.
        if (f->cbFix >= 20 && ReadU32(h + 16) != BCA_UNCOMP) {
            return false;
        }
    } else {
        return false;
    }
    // Screen formats carry no colour table. They are accepted only when the caller asks, as
    // GpiCreateBitmap does for the new bitmap but not for its initial data.
    if (screenFormat && IsScreenFormat(f->planes, f->bitCount)) {
        f->entries = 0;
        return true;
    }
    if (f->planes != 1 ||
        (f->bitCount != 1 && f->bitCount != 4 && f->bitCount != 8 && f->bitCount != 24)) {
        return false;
    }
    // A full table: 4 bits give 16 entries, 24 bits none.
    f->entries = f->bitCount <= 8 ? 1u << f->bitCount : 0;
    if (f->cbFix == 64 && f->bitCount <= 8) {
        // A full header may declare a shorter table. At 8 bits, 16 used colours give 16 entries;
        // zero or more than 256 leaves 256.
        uint32_t used = ReadU32(h + 32);
        if (used != 0 && used < f->entries) {
            f->entries = used;
        }
    }
    return true;
}

// Rounds a row up to 32 bits: 3 pels at 24 bits are 72 bits and take 12 bytes; 33 pels at 1 bit
// take 8.
uint64_t RowBytes(uint64_t cx, unsigned bitCount) { return (cx * bitCount + 31) / 32 * 4; }

BitmapPtr FindBitmap(HBITMAP hbm) {
    auto it = Bitmaps().find(hbm);
    return it == Bitmaps().end() ? nullptr : it->second;
}

// A screen-format bitmap is kept as 24-bit pels with the screen's quantiser, while planes and
// bitCount keep the requested format for later queries. The caller has already checked the size.
BitmapPtr NewBitmap(LONG cx, LONG cy, LONG planes, int bitCount) {
    auto bm = std::make_shared<Bitmap>();
    bm->handle = nextBitmap++;
    bm->planes = planes;
    bm->bitCount = bitCount;
    if (IsScreenFormat(static_cast<unsigned>(planes), static_cast<unsigned>(bitCount))) {
        bm->px.Resize(cx, cy, 24);
        bm->px.quantise = ScreenProfile().quantise;
    } else {
        bm->px.Resize(cx, cy, bitCount);
    }
    Bitmaps()[bm->handle] = bm;
    return bm;
}

// Copies rows between the caller's buffer and the bitmap, in the direction set gives, and returns
// how many were moved. The buffer's depth comes from info, but the row width comes from the
// bitmap.
LONG BitsTransfer(Bitmap &bm, LONG start, LONG scans, uint8_t *buffer, void *info, bool set) {
    BitsFormat f;
    if (!ParseFormat(info, &f) || start < 0 || scans < 0 || buffer == nullptr) {
        return GPI_ALTERROR;
    }
    Pixels &px = bm.px;
    uint64_t row = RowBytes(static_cast<uint64_t>(px.width), f.bitCount);
    if (start >= px.height) {
        return 0;
    }
    // Rows past the top are dropped: height 100, start 90 and 20 scans move 10. Subtracting avoids
    // overflow in start + scans.
    LONG n = scans < px.height - start ? scans : px.height - start;
    if (row * static_cast<uint64_t>(n) > 0xFFFFFFFFull) {
        return GPI_ALTERROR;
    }
    // The colour table directly follows the header, whatever its length.
    uint8_t *tableAt = static_cast<uint8_t *>(info) + f.cbFix;
    std::vector<uint32_t> table;
    // Pels of a screen-format bitmap pass through the screen's colours.
    bool direct = f.bitCount == static_cast<unsigned>(px.bitCount) && px.quantise == nullptr;
    if (set) {
        for (uint32_t i = 0; i < f.entries; ++i) {
            const uint8_t *e = tableAt + i * f.entrySize;
            // Entries are stored blue, green, red and become 0xRRGGBB.
            table.push_back(uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
        }
        // When pels are copied as indexes, the bitmap has to adopt the table they refer to. This
        // holds for a partial transfer too, so rows not being set also take on the new colours.
        // Missing entries become black.
        if (direct && px.bitCount > 1 && px.bitCount <= 8) {
            px.table = table;
            px.table.resize(1u << px.bitCount, 0);
        }
    } else {
        // Without conversion the bitmap's own table is returned, otherwise the default one for the
        // depth. It is then cut or padded to the number of entries the header announced.
        table = direct && px.bitCount <= 8 ? px.table : DefaultTable(f.bitCount);
        table.resize(f.entries, 0);
        for (uint32_t i = 0; i < f.entries; ++i) {
            uint8_t *e = tableAt + i * f.entrySize;
            e[0] = table[i] & 0xFF;
            e[1] = (table[i] >> 8) & 0xFF;
            e[2] = (table[i] >> 16) & 0xFF;
            if (f.entrySize == 4) {
                e[3] = 0;
            }
        }
    }
    for (LONG r = 0; r < n; ++r) {
        uint8_t *bytes = buffer + row * static_cast<uint64_t>(r);
        uint32_t *pels = px.Row(start + r);
        if (!set) {
            // Pels are ORed in below, so old bits must go first; this also zeroes the row padding.
            std::memset(bytes, 0, row);
        }
        for (LONG x = 0; x < px.width; ++x) {
            if (set) {
                uint32_t v;
                if (f.bitCount == 24) {
                    const uint8_t *p = bytes + 3 * x;
                    v = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                } else {
                    // The leftmost pel sits in the highest bits. At 4 bits, x = 1 gives bit 4 and
                    // shift 0, the low half of byte 0; at 1 bit, x = 10 gives byte 1 and shift 5.
                    unsigned bit = static_cast<unsigned>(x) * f.bitCount;
                    unsigned shift = 8 - f.bitCount - bit % 8;
                    v = (bytes[bit / 8] >> shift) & ((1u << f.bitCount) - 1);
                }
                if (direct) {
                    pels[x] = v;
                } else {
                    // An index beyond a shortened table counts as black.
                    uint32_t rgb = f.bitCount == 24 ? v : (v < table.size() ? table[v] : 0);
                    pels[x] = px.FromRgb(rgb);
                }
            } else {
                uint32_t v = pels[x];
                if (!direct) {
                    uint32_t rgb = px.ToRgb(v);
                    // Going to a lower depth, each colour becomes the closest entry of the table
                    // just written to the caller.
                    v = f.bitCount == 24 ? rgb : NearestIndex(table, rgb);
                }
                if (f.bitCount == 24) {
                    uint8_t *p = bytes + 3 * x;
                    p[0] = v & 0xFF;
                    p[1] = (v >> 8) & 0xFF;
                    p[2] = (v >> 16) & 0xFF;
                } else {
                    unsigned bit = static_cast<unsigned>(x) * f.bitCount;
                    unsigned shift = 8 - f.bitCount - bit % 8;
                    bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | (v << shift));
                }
            }
        }
    }
    return n;
}

} // namespace gpi
} // namespace host

using namespace host::gpi;

extern "C" {

HBITMAP GpiCreateBitmap(HPS hps, PBITMAPINFOHEADER2 pbmpNew, ULONG flOptions, PBYTE pbInitData,
                        PBITMAPINFO2 pbmiInfoTable) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    BitsFormat f;
    // Every check comes before NewBitmap, so a refused call leaves no bitmap registered. The upper
    // limit keeps both dimensions within LONG.
    if (FindPresSpace(hps) == nullptr || !ParseFormat(pbmpNew, &f, true) || f.cx == 0 ||
        f.cy == 0 || f.cx > 0x7FFFFFFF || f.cy > 0x7FFFFFFF) {
        return NULLHANDLE;
    }
    // Computed in 64 bits so the product cannot wrap. 8192 by 8192 is exactly the limit and
    // passes.
    if (static_cast<uint64_t>(f.cx) * f.cy > kMaxPels ||
        RowBytes(f.cx, f.planes * f.bitCount) * f.cy > 0xFFFFFFFFull) {
        return NULLHANDLE;
    }
    if ((flOptions & CBM_INIT) && (pbInitData == nullptr || pbmiInfoTable == nullptr)) {
        return NULLHANDLE;
    }
    BitsFormat init;
    if ((flOptions & CBM_INIT) && !ParseFormat(pbmiInfoTable, &init)) {
        return NULLHANDLE;
    }
    BitmapPtr bm = NewBitmap(static_cast<LONG>(f.cx), static_cast<LONG>(f.cy),
                             static_cast<LONG>(f.planes), static_cast<int>(f.bitCount));
    if (flOptions & CBM_INIT) {
        // The initial data may have another depth, which the transfer converts. It must cover the
        // new bitmap's full size, because the dimensions in its own header are not used.
        BitsTransfer(*bm, 0, bm->px.height, pbInitData, pbmiInfoTable, true);
    }
    return bm->handle;
}

BOOL GpiDeleteBitmap(HBITMAP hbm) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    BitmapPtr bm = FindBitmap(hbm);
    // A bitmap cannot go while it is selected into a space or attached to an identifier.
    if (bm == nullptr || bm->selectedIn != NULLHANDLE || bm->patternUses > 0) {
        return FALSE;
    }
    Bitmaps().erase(hbm);
    return TRUE;
}

HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    // Only memory spaces take a bitmap: no window, not the screen, and with a device context.
    if (ps == nullptr || ps->hwnd != NULLHANDLE || ps->screen || ps->hdc == NULLHANDLE) {
        return HBM_ERROR;
    }
    BitmapPtr bm;
    if (hbm != NULLHANDLE) {
        bm = FindBitmap(hbm);
        // A bitmap belongs to one space at a time, though selecting it again into the same one is
        // allowed.
        if (bm == nullptr || (bm->selectedIn != NULLHANDLE && bm->selectedIn != hps)) {
            return HBM_ERROR;
        }
    }
    HBITMAP old = ps->bitmap ? ps->bitmap->handle : NULLHANDLE;
    // The old bitmap is released before the new one is marked. In the other order, reselecting the
    // same bitmap would leave it marked as free.
    if (ps->bitmap) {
        ps->bitmap->selectedIn = NULLHANDLE;
    }
    ps->bitmap = bm;
    ps->MarkClipChanged();
    if (bm) {
        bm->selectedIn = hps;
    }
    return old;
}

BOOL GpiQueryBitmapParameters(HBITMAP hbm, PBITMAPINFOHEADER pbmpData) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    BitmapPtr bm = FindBitmap(hbm);
    if (bm == nullptr || pbmpData == nullptr) {
        return FALSE;
    }
    pbmpData->cbFix = sizeof(BITMAPINFOHEADER);
    pbmpData->cx = static_cast<USHORT>(bm->px.width);
    pbmpData->cy = static_cast<USHORT>(bm->px.height);
    pbmpData->cPlanes = static_cast<USHORT>(bm->planes);
    pbmpData->cBitCount = static_cast<USHORT>(bm->bitCount);
    return TRUE;
}

BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, PBITMAPINFOHEADER2 pbmpData) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    BitmapPtr bm = FindBitmap(hbm);
    if (bm == nullptr || pbmpData == nullptr) {
        return FALSE;
    }
    // The caller sets cbFix beforehand to say how much of the header it has room for.
    ULONG cb = pbmpData->cbFix;
    if (cb == 12) {
        // The lock is recursive, so this nested call may take it again.
        return GpiQueryBitmapParameters(hbm, reinterpret_cast<PBITMAPINFOHEADER>(pbmpData));
    }
    if (cb < 16 || cb > sizeof(BITMAPINFOHEADER2)) {
        return FALSE;
    }
    BITMAPINFOHEADER2 h{};
    h.cbFix = cb;
    h.cx = static_cast<ULONG>(bm->px.width);
    h.cy = static_cast<ULONG>(bm->px.height);
    h.cPlanes = static_cast<USHORT>(bm->planes);
    h.cBitCount = static_cast<USHORT>(bm->bitCount);
    h.ulCompression = BCA_UNCOMP;
    unsigned depth = static_cast<unsigned>(bm->planes * bm->bitCount);
    // For 100 by 50 pels at 4 bits, a row is 52 bytes and the image 2600.
    h.cbImage = static_cast<ULONG>(RowBytes(h.cx, depth) * h.cy);
    h.cxResolution = 3780;
    h.cyResolution = 3780;
    h.cclrUsed = depth <= 8 ? 1u << depth : 0;
    h.cclrImportant = 0;
    // Copies only the prefix the caller announced.
    std::memcpy(pbmpData, &h, cb);
    return TRUE;
}

LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer,
                        PBITMAPINFO2 pbmiInfoTable) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || !ps->bitmap) {
        return GPI_ALTERROR;
    }
    return BitsTransfer(*ps->bitmap, lScanStart, lScans, pbBuffer, pbmiInfoTable, false);
}

LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer,
                      PBITMAPINFO2 pbmiInfoTable) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr || !ps->bitmap) {
        return GPI_ALTERROR;
    }
    return BitsTransfer(*ps->bitmap, lScanStart, lScans, pbBuffer, pbmiInfoTable, true);
}

BOOL GpiSetBitmapId(HPS hps, HBITMAP hbm, LONG lLcid) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    BitmapPtr bm = FindBitmap(hbm);
    // An identifier must be within 1 to 254 and not already hold a bitmap; it is not silently
    // replaced.
    if (ps == nullptr || bm == nullptr || lLcid < 1 || lLcid > 254 || ps->setIds.count(lLcid)) {
        return FALSE;
    }
    // The hook is a weak symbol, so its address is null when the font code is not linked in.
    if (&host::gpi::FontIdInUse != nullptr && host::gpi::FontIdInUse(hps, lLcid)) {
        return FALSE; // the identifier holds a logical font
    }
    ps->setIds[lLcid] = bm;
    // Counted per identifier; GpiDeleteBitmap refuses until the count is back to zero.
    ++bm->patternUses;
    return TRUE;
}

BOOL GpiDeleteSetId(HPS hps, LONG lLcid) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr) {
        return FALSE;
    }
    if (&host::gpi::FontDeleteSetId != nullptr) {
        // Fonts share the identifiers, so the font code is asked first. A positive result means it
        // deleted the font, a negative one that it refused, and zero that the identifier may be a
        // bitmap's.
        int r = host::gpi::FontDeleteSetId(hps, lLcid);
        if (r != 0) {
            return r > 0 ? TRUE : FALSE;
        }
    }
    auto it = ps->setIds.find(lLcid);
    // The set currently used for patterns cannot be removed.
    if (it == ps->setIds.end() || ps->area.usSet == lLcid) {
        return FALSE;
    }
    // The count is lowered before the erase, which makes the iterator invalid.
    --it->second->patternUses;
    ps->setIds.erase(it);
    return TRUE;
}

} // extern "C"
