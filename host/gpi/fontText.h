// Host-internal font state of presentation spaces: logical fonts, the current character set,
// box, code page and alignment, the font they realise, and code-page decoding.
#ifndef HOST_GPI_FONT_TEXT_H
#define HOST_GPI_FONT_TEXT_H

#include "fontCatalog.h"

#include <map>
#include <vector>

namespace host {
namespace gpi {

// Hooks called by the presentation-space code (declared weak on its side).
void FontResetSpace(HPS hps);
void FontDropSpace(HPS hps);
int FontDeleteSetId(HPS hps, LONG lcid);
// The window a presentation space draws for (none for a memory space).
HWND SpaceWindow(HPS hps);
// Local identifiers are shared by logical fonts and bitmaps: true when lcid holds a bitmap,
// respectively a logical font, in the space.
bool BitmapIdInUse(HPS hps, LONG lcid);
bool FontIdInUse(HPS hps, LONG lcid);

namespace font {

// A logical font as matched: the published font, what is simulated, the em height asked of an
// outline (0: the reference size), the selection flags to show.
struct LogicalFont {
    FATTRS attrs{};
    int font = -1;
    bool simBold = false;
    bool simItalic = false;
    int em = 0;
    USHORT selection = 0;
};

struct SpaceState {
    LONG charSet = LCID_DEFAULT;
    std::map<LONG, LogicalFont> ids;
    SIZEF box{};
    bool boxSet = false;
    USHORT cp = 0;
    LONG alignH = TA_NORMAL_HORIZ;
    LONG alignV = TA_NORMAL_VERT;
    LONG charMode = CM_DEFAULT;
    LogicalFont defaultFont;
};

// The font a presentation space draws with now.
struct Current {
    Sized *sized = nullptr;
    FONTMETRICS fm{};
    USHORT cp = 0;
    LONG alignH = TA_NORMAL_HORIZ;
    LONG alignV = TA_NORMAL_VERT;
};

// The state of a presentation space (made on first use), or null when hps is none. Callers
// hold Lock().
SpaceState *StateOf(HPS hps);
// The current font; false when hps is not a presentation space or the font cannot be opened.
bool CurrentFont(HPS hps, Current *cur);

bool CodePageKnown(ULONG cp);
void Decode(USHORT cp, bool symbol, const char *text, size_t n, std::vector<uint32_t> &out);
// The character a width-table index stands for.
uint32_t CodeOfIndex(USHORT cp, bool symbol, LONG index);

} // namespace font
} // namespace gpi
} // namespace host

#endif
