// Host-internal bitmap formats: the parsed bitmap header of the bits calls and the transfer of
// bitmap rows between a bitmap and a caller's buffer.
#ifndef HOST_GPI_BITMAP_BITS_H
#define HOST_GPI_BITMAP_BITS_H

#include "gpiState.h"

#include <cstdint>

namespace host {
namespace gpi {

struct BitsFormat {
    uint32_t cbFix = 0;
    uint32_t cx = 0;
    uint32_t cy = 0;
    unsigned planes = 0;
    unsigned bitCount = 0;
    unsigned entrySize = 4; // bytes of a colour-table entry: 3 after a 12-byte header
    uint32_t entries = 0;   // colour-table entries
};

// Reads a 12-, 16-, 20- or 64-byte header; false for any other size, planes other than 1, bit
// counts other than 1, 4, 8, 24, or compression. With screenFormat the screen's own planes and
// bit count (such as 4 planes of 1 bit, or 16 bits) are taken too.
bool ParseFormat(const void *header, BitsFormat *f, bool screenFormat = false);
// Whether planes and bits are the screen's own format and none of the standard ones.
bool IsScreenFormat(unsigned planes, unsigned bitCount);
// Bytes of a row of cx pels, padded to 4.
uint64_t RowBytes(uint64_t cx, unsigned bitCount);
// Copies rows start.. of the bitmap to (set false) or from (set true) the buffer in the format
// of info; the number of rows, or GPI_ALTERROR.
LONG BitsTransfer(Bitmap &bm, LONG start, LONG scans, uint8_t *buffer, void *info, bool set);

} // namespace gpi
} // namespace host

#endif
