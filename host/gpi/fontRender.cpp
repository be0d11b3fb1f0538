// Sized faces on FreeType: a file opened once by full path, each render size a size object of
// it, metrics by the README's rules, glyphs rendered monochrome once and cached.
#include "fontCatalog.h"
#include "gpiLibs.h"

#include <array>
#include <list>
#include <map>
#include <tuple>
#include <unordered_map>

namespace host {
namespace gpi {
namespace font {
namespace {

// The library's calls: used only once Library() has answered, so they are loaded.
const FreeTypeCalls &Ft() { return *FreeType(); }

FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FreeType() == nullptr || Ft().Init_FreeType(&l) != 0) {
            l = nullptr;
        }
        return l;
    }();
    return lib;
}

LONG Round26(FT_Pos v) {
    return static_cast<LONG>((v + 32) >> 6);
}

LONG Ceil26(FT_Pos v) {
    return static_cast<LONG>((v + 63) >> 6);
}

bool IntProperty(FT_Face face, const char *name, LONG *value) {
    BDF_PropertyRec prop;
    if (Ft().Get_BDF_Property(face, name, &prop) != 0) {
        return false;
    }
    if (prop.type == BDF_PROPERTY_TYPE_INTEGER) {
        *value = static_cast<LONG>(prop.u.integer);
        return true;
    }
    if (prop.type == BDF_PROPERTY_TYPE_CARDINAL) {
        *value = static_cast<LONG>(prop.u.cardinal);
        return true;
    }
    return false;
}

// Unpacked pels of a glyph, for the simulations.
std::vector<uint8_t> Unpack(const Glyph &g) {
    std::vector<uint8_t> pels(static_cast<size_t>(g.width) * g.height);
    for (int r = 0; r < g.height; r++) {
        for (int c = 0; c < g.width; c++) {
            pels[static_cast<size_t>(r) * g.width + c] =
                (g.bits[static_cast<size_t>(r) * g.stride + c / 8] >> (7 - c % 8)) & 1;
        }
    }
    return pels;
}

void Pack(Glyph &g, const std::vector<uint8_t> &pels) {
    g.stride = (g.width + 7) / 8;
    g.bits.assign(static_cast<size_t>(g.stride) * g.height, 0);
    for (int r = 0; r < g.height; r++) {
        for (int c = 0; c < g.width; c++) {
            if (pels[static_cast<size_t>(r) * g.width + c]) {
                g.bits[static_cast<size_t>(r) * g.stride + c / 8] |=
                    static_cast<uint8_t>(0x80 >> (c % 8));
            }
        }
    }
}

// Simulated bold: every pel also paints its right neighbour; the advance grows by one.
void Embolden(Glyph &g) {
    g.advance += 1;
    if (g.width == 0 || g.height == 0) {
        return;
    }
    std::vector<uint8_t> in = Unpack(g);
    int w = g.width + 1;
    std::vector<uint8_t> out(static_cast<size_t>(w) * g.height, 0);
    for (int r = 0; r < g.height; r++) {
        for (int c = 0; c < g.width; c++) {
            if (in[static_cast<size_t>(r) * g.width + c]) {
                out[static_cast<size_t>(r) * w + c] = 1;
                out[static_cast<size_t>(r) * w + c + 1] = 1;
            }
        }
    }
    g.width = w;
    Pack(g, out);
}

int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Simulated italic: each row moves right by a quarter of its height above the baseline.
void Shear(Glyph &g) {
    if (g.width == 0 || g.height == 0) {
        return;
    }
    std::vector<uint8_t> in = Unpack(g);
    int topShift = FloorDiv(g.top - 1, 4);
    int bottomShift = FloorDiv(g.top - g.height, 4);
    int w = g.width + topShift - bottomShift;
    std::vector<uint8_t> out(static_cast<size_t>(w) * g.height, 0);
    for (int r = 0; r < g.height; r++) {
        int shift = FloorDiv(g.top - 1 - r, 4) - bottomShift;
        for (int c = 0; c < g.width; c++) {
            out[static_cast<size_t>(r) * w + c + shift] = in[static_cast<size_t>(r) * g.width + c];
        }
    }
    g.left += bottomShift;
    g.width = w;
    Pack(g, out);
}

// One font file, opened once: every render size of it is an FT_Size of this one face, so the
// file is read and mapped once. The character map is chosen once for the face.
struct FileFace {
    FT_Face face = nullptr;
    FT_ULong symbolOffset = 0; // added to byte codes of a symbol face
};

void SelectCharmap(FileFace &f, bool symbol) {
    FT_Face face = f.face;
    if (!symbol) {
        Ft().Select_Charmap(face, FT_ENCODING_UNICODE);
        return;
    }
    // A symbol face takes its byte codes: through a symbol table when it has one, else
    // through the table that maps them to its glyphs directly.
    if (Ft().Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
        f.symbolOffset = 0xF000;
        return;
    }
    if (Ft().Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
        return;
    }
    if (face->charmap == nullptr && face->num_charmaps > 0) {
        Ft().Set_Charmap(face, face->charmaps[0]);
    }
}

// Open files by path and character-map choice, kept for the process's life (the catalogue
// names a fixed, small set of files); null when the file cannot be opened (tried again later).
FileFace *OpenFile(const std::string &file, bool symbol) {
    static auto *files = new std::map<std::pair<std::string, bool>, std::unique_ptr<FileFace>>();
    auto key = std::make_pair(file, symbol);
    auto it = files->find(key);
    if (it != files->end()) {
        return it->second.get();
    }
    FT_Library lib = Library();
    FT_Face face = nullptr;
    if (lib == nullptr || Ft().New_Face(lib, file.c_str(), 0, &face) != 0) {
        return nullptr;
    }
    auto f = std::make_unique<FileFace>();
    f->face = face;
    SelectCharmap(*f, symbol);
    return files->emplace(key, std::move(f)).first->second.get();
}

class SizedFace : public Sized {
public:
    SizedFace(FileFace *file, FT_Size size, bool pcf, bool symbol, int emX, int emY, bool bold,
              bool italic)
        : face_(file->face), size_(size), symbolOffset_(file->symbolOffset), pcf_(pcf),
          symbol_(symbol), bold_(bold), italic_(italic) {
        lowAdvance_.fill(kNoAdvance);
        Activate();
        if (pcf_) {
            if (face_->num_fixed_sizes > 0) {
                Ft().Select_Size(face_, 0);
            }
        } else if (emX == 0 || emY == 0) {
            Ft().Set_Char_Size(face_, 0, kReferencePoints * 64, kFontRes, kFontRes);
            m_.em = static_cast<LONG>(size_->metrics.y_ppem);
        } else {
            Ft().Set_Pixel_Sizes(face_, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(emY));
            m_.em = emY;
        }
        const FT_Size_Metrics &sm = size_->metrics;
        extent_ = Round26(sm.height);
        descender_ = Ceil26(-sm.descender);
    }
    ~SizedFace() override { Ft().Done_Size(size_); }

    const SizeMetrics &Metrics() override {
        if (!measured_) {
            if (pcf_) {
                PcfMetrics();
            } else {
                ScaledMetrics();
            }
            measured_ = true;
        }
        return m_;
    }
    LONG Extent() const override { return extent_; }
    LONG Ascender() const override { return extent_ - descender_; }
    LONG Descender() const override { return descender_; }
    bool Symbol() const override { return symbol_; }
    bool Fixed() override {
        Metrics();
        return fixed_;
    }
    int PointSize() override {
        LONG v = 0;
        return pcf_ && IntProperty(face_, "POINT_SIZE", &v) ? static_cast<int>(v) : 0;
    }

    const Glyph &GlyphOf(uint32_t code) override {
        if (code < 256) {
            if (!low_[code]) {
                low_[code].reset(new Glyph(Render(code)));
            }
            return *low_[code];
        }
        auto it = high_.find(code);
        if (it == high_.end()) {
            it = high_.emplace(code, Render(code)).first;
        }
        return it->second;
    }

    int AdvanceOf(uint32_t code) override {
        // A character the face lacks shows the default character, and advances by it.
        if (code != kDefaultChar && Index(code) == 0) {
            return AdvanceOf(kDefaultChar);
        }
        if (code < 256) {
            if (low_[code]) {
                return low_[code]->advance;
            }
            if (lowAdvance_[code] == kNoAdvance) {
                lowAdvance_[code] = LoadAdvance(code);
            }
            return lowAdvance_[code];
        }
        auto glyph = high_.find(code);
        if (glyph != high_.end()) {
            return glyph->second.advance;
        }
        auto it = highAdvance_.find(code);
        if (it == highAdvance_.end()) {
            it = highAdvance_.emplace(code, LoadAdvance(code)).first;
        }
        return it->second;
    }

private:
    static constexpr int kNoAdvance = -0x7FFFFFFF;

    // The face draws at this size from now on: sizes of one file share the face.
    void Activate() { Ft().Activate_Size(size_); }

    FT_UInt Index(uint32_t code) const {
        if (face_->charmap == nullptr) {
            return 0;
        }
        return Ft().Get_Char_Index(face_, code + (code < 256 ? symbolOffset_ : 0));
    }

    FT_Int32 LoadFlags() const {
        return pcf_ ? FT_LOAD_DEFAULT : (FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
    }

    // Loads the glyph of a character (the default character's when the face has none) into
    // the face's slot at this size, not yet rendered.
    bool Load(uint32_t code) {
        FT_UInt index = Index(code);
        if (index == 0) {
            index = Index(kDefaultChar);
        }
        Activate();
        return Ft().Load_Glyph(face_, index, LoadFlags()) == 0;
    }

    // The advance a rendered glyph would have, from the loaded (hinted) glyph alone.
    int LoadAdvance(uint32_t code) {
        if (!Load(code)) {
            return 0;
        }
        return static_cast<int>(Round26(face_->glyph->advance.x)) + (bold_ ? 1 : 0);
    }

    // The top row of a character's mask: loading places an outline's mask as rendering will,
    // so only a glyph without an outline mask is rendered for it.
    LONG TopOf(uint32_t code) {
        if (Load(code)) {
            FT_GlyphSlot slot = face_->glyph;
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->bitmap.width > 0 &&
                slot->bitmap.rows > 0) {
                return slot->bitmap_top;
            }
        }
        return GlyphOf(code).top;
    }

    Glyph Render(uint32_t code) {
        Glyph g;
        if (!Load(code)) {
            return g;
        }
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
            Ft().Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
            return g;
        }
        g.advance = static_cast<int>(Round26(slot->advance.x));
        const FT_Bitmap &bm = slot->bitmap;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.buffer != nullptr) {
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = static_cast<int>(bm.width);
            g.height = static_cast<int>(bm.rows);
            g.stride = (g.width + 7) / 8;
            g.bits.assign(static_cast<size_t>(g.stride) * g.height, 0);
            int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
            for (int r = 0; r < g.height; r++) {
                const uint8_t *row = bm.pitch < 0 ? bm.buffer + static_cast<size_t>(g.height - 1 - r) * pitch
                                                  : bm.buffer + static_cast<size_t>(r) * pitch;
                std::copy(row, row + g.stride, g.bits.begin() + static_cast<ptrdiff_t>(r) * g.stride);
            }
            if (g.width % 8 != 0) {
                uint8_t mask = static_cast<uint8_t>(0xFF << (8 - g.width % 8));
                for (int r = 0; r < g.height; r++) {
                    g.bits[static_cast<size_t>(r) * g.stride + g.stride - 1] &= mask;
                }
            }
        }
        if (italic_) {
            Shear(g);
        }
        if (bold_) {
            Embolden(g);
        }
        return g;
    }

    LONG AverageOfAscii() {
        long sum = 0;
        for (uint32_t c = 0x20; c <= 0x7E; c++) {
            sum += AdvanceOf(c);
        }
        return static_cast<LONG>((sum * 2 + 95) / 190);
    }

    void ScaledMetrics() {
        const FT_Size_Metrics &sm = size_->metrics;
        m_.extent = extent_;
        m_.descender = descender_;
        m_.ascender = m_.extent - m_.descender;
        m_.maxInc = Round26(sm.max_advance) + (bold_ ? 1 : 0);
        m_.aveWidth = AverageOfAscii();
        m_.xHeight = symbol_ ? m_.ascender / 2 : TopOf('x');
        fixed_ = FT_IS_FIXED_WIDTH(face_) != 0;
        if (face_->underline_thickness > 0) {
            m_.underSize = Round26(Ft().MulFix(face_->underline_thickness, sm.y_scale));
            m_.underPos = Round26(Ft().MulFix(-face_->underline_position, sm.y_scale));
        }
        m_.underSize = m_.underSize < 1 ? 1 : m_.underSize;
        m_.underPos = m_.underPos < 1 ? 1 : m_.underPos;
        auto *os2 = static_cast<TT_OS2 *>(Ft().Get_Sfnt_Table(face_, FT_SFNT_OS2));
        if (os2 != nullptr && os2->yStrikeoutSize > 0) {
            m_.strikeSize = Round26(Ft().MulFix(os2->yStrikeoutSize, sm.y_scale));
            m_.strikePos = Round26(Ft().MulFix(os2->yStrikeoutPosition, sm.y_scale));
        } else {
            m_.strikeSize = m_.underSize;
            m_.strikePos = (m_.xHeight + 1) / 2;
        }
        m_.strikeSize = m_.strikeSize < 1 ? 1 : m_.strikeSize;
    }

    void PcfMetrics() {
        const FT_Size_Metrics &sm = size_->metrics;
        LONG v = 0;
        m_.em = IntProperty(face_, "PIXEL_SIZE", &v) ? v : static_cast<LONG>(sm.y_ppem);
        m_.extent = extent_;
        m_.descender = descender_;
        m_.ascender = m_.extent - m_.descender;
        m_.maxInc = Round26(sm.max_advance) + (bold_ ? 1 : 0);
        m_.aveWidth = IntProperty(face_, "AVERAGE_WIDTH", &v) ? (v + 5) / 10 + (bold_ ? 1 : 0)
                                                              : AverageOfAscii();
        m_.xHeight = IntProperty(face_, "X_HEIGHT", &v) ? v : GlyphOf('x').top;
        m_.underSize = IntProperty(face_, "UNDERLINE_THICKNESS", &v) && v > 0 ? v
                       : m_.em / 12 > 1                                     ? m_.em / 12
                                                                            : 1;
        m_.underPos = IntProperty(face_, "UNDERLINE_POSITION", &v) && v > 0 ? v
                      : (m_.descender + 1) / 2 > 1                        ? (m_.descender + 1) / 2
                                                                          : 1;
        m_.strikeSize = m_.underSize;
        m_.strikePos = (m_.xHeight + 1) / 2;
        BDF_PropertyRec prop;
        fixed_ = Ft().Get_BDF_Property(face_, "SPACING", &prop) == 0 &&
                 prop.type == BDF_PROPERTY_TYPE_ATOM && prop.u.atom != nullptr &&
                 (prop.u.atom[0] == 'M' || prop.u.atom[0] == 'C' || prop.u.atom[0] == 'm' ||
                  prop.u.atom[0] == 'c');
    }

    FT_Face face_;
    FT_Size size_;
    FT_ULong symbolOffset_;
    bool pcf_, symbol_, bold_, italic_;
    bool fixed_ = false;
    bool measured_ = false; // m_ and fixed_ filled
    LONG extent_ = 0, descender_ = 0;
    SizeMetrics m_;
    std::unique_ptr<Glyph> low_[256];
    std::unordered_map<uint32_t, Glyph> high_;
    // Advances of characters measured but not drawn.
    std::array<int, 256> lowAdvance_;
    std::unordered_map<uint32_t, int> highAdvance_;
};

using Key = std::tuple<std::string, int, int, bool, bool>;

// Sized faces by file, size and simulation, the oldest let go past a limit: callers use a
// sized face only within one call.
constexpr size_t kMaxSized = 256;

struct SizedCache {
    std::map<Key, std::unique_ptr<SizedFace>> faces;
    std::list<Key> order; // oldest first
};

SizedCache &Cache() {
    static auto *cache = new SizedCache();
    return *cache;
}

} // namespace

Sized *SizedRender(const std::string &file, bool pcf, bool symbol, int emX, int emY, bool bold,
                   bool italic) {
    if (pcf) {
        emX = emY = 0;
    }
    Key key{file, emX, emY, bold, italic};
    SizedCache &cache = Cache();
    auto it = cache.faces.find(key);
    if (it != cache.faces.end()) {
        return it->second.get();
    }
    FileFace *f = OpenFile(file, symbol);
    FT_Size size = nullptr;
    if (f == nullptr || Ft().New_Size(f->face, &size) != 0) {
        return nullptr;
    }
    auto *sized = new SizedFace(f, size, pcf, symbol, emX, emY, bold, italic);
    if (cache.faces.size() >= kMaxSized) {
        cache.faces.erase(cache.order.front());
        cache.order.pop_front();
    }
    cache.faces.emplace(key, std::unique_ptr<SizedFace>(sized));
    cache.order.push_back(key);
    return sized;
}

} // namespace font
} // namespace gpi
} // namespace host
