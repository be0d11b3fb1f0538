// Host-internal drawing interface for text: glyph masks and text boxes drawn through the span
// compositor with the character bundle of a presentation space, under its clip.
#ifndef HOST_GPI_TEXT_H
#define HOST_GPI_TEXT_H

#include "os2gpi.h"

#include <cstdint>

namespace host {
namespace gpi {

// Draws a 1-bit mask: (x, y) is the device position (bottom-left origin) of the mask's top-left
// pel; row 0 of bits is the top row, stride bytes a row, the most significant bit leftmost.
// 1 bits get the character colour under the character mix; 0 bits are left alone. Clipped to
// the presentation space's clip and target. FALSE when hps is not a presentation space.
bool DrawMask(HPS hps, int x, int y, const uint8_t *bits, int width, int height, int stride);

// Fills the quadrilateral (device coordinates, pel corners, any order of winding) in the
// character background colour: under the character back mix, or overpainting when opaque is
// true. BM_LEAVEALONE with opaque false draws nothing.
bool FillTextBox(HPS hps, const POINTL quad[4], bool opaque);

// Font hooks, defined by the font code (weak here, so either side may land first):
// FontResetSpace when a presentation space gets default attributes (GpiCreatePS, WinGetPS,
// WinBeginPaint), FontDropSpace when it goes (GpiDestroyPS, WinReleasePS, WinEndPaint), and
// FontDeleteSetId before GpiDeleteSetId treats an id as a bitmap: 1 deleted, 0 not a font id,
// -1 refused; FontIdInUse keeps GpiSetBitmapId off an id that holds a font.
void FontResetSpace(HPS hps) __attribute__((weak));
void FontDropSpace(HPS hps) __attribute__((weak));
int FontDeleteSetId(HPS hps, LONG lcid) __attribute__((weak));
bool FontIdInUse(HPS hps, LONG lcid) __attribute__((weak));

} // namespace gpi
} // namespace host

#endif
