// Host-internal font machinery: the compiled-in catalogue of faces and their files, the public
// fonts it publishes, and sized faces with their cached monochrome glyphs.
#ifndef HOST_GPI_FONT_CATALOG_H
#define HOST_GPI_FONT_CATALOG_H

#include "os2gpifont.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {
namespace gpi {
namespace font {

// Font resolution of the display, pels per inch, both ways.
constexpr int kFontRes = 100;
// Outline fonts report their metrics at this size (points) when no character box is set.
constexpr int kReferencePoints = 12;

// One face of the catalogue.
struct FaceDef {
    std::string family;
    std::string face;
    USHORT weight = 5;
    bool italic = false;
    bool symbol = false;
};

// One published font: a strike (fixed em size) or an outline entry.
struct Published {
    int face = 0;         // index into Faces()
    std::string file;     // full path
    std::string package;  // the Debian package that installs it
    bool pcf = false;     // a bitmap file holding one strike; else a scalable file
    bool outline = false; // an outline entry; else a strike
    int em = 0;           // strikes: em height in pels
    int nominal = 0;      // tenths of a point
    FONTMETRICS fm{};     // as GpiQueryFonts reports it
    bool built = false;   // fm (and a bitmap file's em and nominal size) filled
};

// A glyph rendered 1 bit deep: rows top-down, MSB first.
struct Glyph {
    int advance = 0;
    int left = 0; // pels from the pen to the mask's left column
    int top = 0;  // pels from the baseline up to the mask's top row
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> bits;
};

// Metrics of a face at one render size, by the rules of the host's README.
struct SizeMetrics {
    LONG em = 0, ascender = 0, descender = 0, extent = 0, maxInc = 0, aveWidth = 0;
    LONG xHeight = 0, underSize = 1, underPos = 1, strikeSize = 1, strikePos = 1;
};

// A face at a render size (em pels across and up), with optional simulated bold and italic.
class Sized {
public:
    virtual ~Sized() = default;
    // Filled on first call: the average width and x height take glyphs of the face.
    virtual const SizeMetrics &Metrics() = 0;
    // The line's measures alone, from the size without any glyph.
    virtual LONG Extent() const = 0;
    virtual LONG Ascender() const = 0;
    virtual LONG Descender() const = 0;
    // The glyph of a character code: Unicode for text faces, the font's own code for symbol
    // faces; the default character's glyph when the face has none.
    virtual const Glyph &GlyphOf(uint32_t code) = 0;
    // The advance of GlyphOf(code), measured without rendering the glyph.
    virtual int AdvanceOf(uint32_t code) = 0;
    virtual bool Symbol() const = 0;
    virtual bool Fixed() = 0;
    // The POINT_SIZE of a bitmap file (tenths of a point), 0 for a scalable one.
    virtual int PointSize() = 0;
};

// Faces and published fonts; everything below runs under Lock().
std::recursive_mutex &Lock();
const std::vector<FaceDef> &Faces();
// One published font, its metrics filled (on first use: only then are its files opened); the
// number of them; the face of one, without filling its metrics; the fonts of one face.
int FontCount();
const Published &FontAt(int index);
// A published font as catalogued, its metrics perhaps not yet filled (face, file, outline and
// the em and nominal size of a scalable file's strike are always there).
const Published &EntryAt(int index);
// A strike's maximum baseline extent and nominal size, from its file at its size alone: no
// glyph is loaded unless its metrics are already filled.
void StrikeSize(int index, LONG *extent, int *nominal);
std::vector<int> FontsOfFace(int face);
// The head of a published font's record (the names, registry and code page before the em
// height) without filling its metrics; false when a name is cut (its atom comes with them).
bool RecordHead(int index, FONTMETRICS *fm);
Sized *SizedFor(int publishedIndex, int emX, int emY, bool bold, bool italic);
// The published font that is the default of a presentation space (System Proportional at the
// preset size) and of a menu window's (WarpSans 9).
int DefaultFont();
int MenuDefaultFont();
// Index of the published font with this match number, or -1.
int FontOfMatch(LONG match);
// Metrics as selected: published metrics, scaled to (emX, emY) for an outline with a box or
// with reportedEm (no box), with simulated bold/italic and the selection flags.
FONTMETRICS SelectedMetrics(int publishedIndex, int emX, int emY, bool box, bool bold, bool italic,
                            USHORT selection);
// The code that shows a bad or missing character.
constexpr uint32_t kDefaultChar = '?';

// Publishes one more face as a strike rendered from a scalable catalogue file (base name).
bool AddFaceFromFile(const char *family, const char *face, const char *file, LONG em);

// Checks that every file of the catalogue is present; writes a message naming the file and
// its package to standard error for each missing one.
bool CatalogueReady();

} // namespace font

// Called by WinInitialize: PM does not start without its fonts.
bool FontCatalogueReady();

namespace font {
// A file's face at a size, cached: emX = emY = 0 on a scalable file is the 12-point reference;
// bold and italic are simulated. Null when the file cannot be opened.
Sized *SizedRender(const std::string &file, bool pcf, bool symbol, int emX, int emY, bool bold,
                   bool italic);
} // namespace font
} // namespace gpi
} // namespace host

#endif
