// The compiled-in font catalogue: PM faces mapped to font files of Debian packages, opened only
// by full path, published as strikes and outline entries with metrics computed once.
#include "fontCatalog.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace host {
namespace gpi {
namespace font {
namespace {

const char kDejaVuDir[] = "/usr/share/fonts/truetype/dejavu/";
const char kDejaVuPkg[] = "fonts-dejavu-core";
const char kX100Dir[] = "/usr/share/fonts/X11/100dpi/";
const char kX100Pkg[] = "xfonts-100dpi";
const char kUrwDir[] = "/usr/share/fonts/opentype/urw-base35/";
const char kUrwPkg[] = "fonts-urw-base35";

// A strike of a scalable file: its em height in pels and the nominal size it is published at.
// The em sizes are chosen so that the line height (the maximum baseline extent) equals the pel
// size that a request of that many points makes on the 100-dpi screen, where one exists.
struct EmStrike {
    int em;
    int nominal;
};
const EmStrike kWarpSansStrikes[] = {{10, 80},  {11, 90},  {12, 100}, {13, 110}, {14, 101},
                                     {15, 120}, {16, 140}, {19, 160}, {21, 180}};
// DefaultFont looks up its strike by the nominal size 122, so the {17, 122} pair and that call
// must change together.
const EmStrike kSystemStrikes[] = {{12, 100}, {15, 120}, {17, 122}};
const char *const kPcfSizes[] = {"08", "10", "12", "14", "18", "24"};

// Positions serve as identities: Published::face is an index into faces, and a match number is the
// index in fonts plus one. Entries are therefore only appended, never reordered or removed from
// the middle.
struct Catalogue {
    std::vector<FaceDef> faces;
    std::vector<Published> fonts;
};

Catalogue &Cat() {
    static Catalogue *cat = new Catalogue();
    return *cat;
}

int AddFace(const char *family, const char *face, USHORT weight, bool italic, bool symbol = false) {
    FaceDef def;
    def.family = family;
    def.face = face;
    def.weight = weight;
    def.italic = italic;
    def.symbol = symbol;
    Cat().faces.push_back(def);
    return static_cast<int>(Cat().faces.size()) - 1;
}

// Records what is known without opening the file; fm stays zeroed and built false until Build runs
// for the entry.
void AddEntry(int face, const std::string &file, const char *package, bool pcf, bool outline,
              int em, int nominal) {
    Published p;
    p.face = face;
    p.file = file;
    p.package = package;
    p.pcf = pcf;
    p.outline = outline;
    p.em = em;
    p.nominal = nominal;
    Cat().fonts.push_back(p);
}

void AddEmStrikes(int face, const char *file, const EmStrike *strikes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        AddEntry(face, std::string(kDejaVuDir) + file, kDejaVuPkg, false, false, strikes[i].em,
                 strikes[i].nominal);
    }
}

// The em and nominal size are left at 0 because they come from the file itself, in Build. Prefix
// "helvR", size "08" and suffix "-ISO8859-1" name the file helvR08-ISO8859-1.pcf.gz.
void AddPcfStrikes(int face, const char *prefix, const char *suffix) {
    for (const char *size : kPcfSizes) {
        AddEntry(face, std::string(kX100Dir) + prefix + size + suffix + ".pcf.gz", kX100Pkg, true,
                 false, 0, 0);
    }
}

// An outline has no em of its own; its nominal size is the 12-point reference in tenths of a
// point, 120.
void AddOutline(int face, const char *file) {
    AddEntry(face, std::string(kUrwDir) + file, kUrwPkg, false, true, 0, 10 * kReferencePoints);
}

// Runs its body once: the first AddFace makes faces non-empty, and later calls return at once. The
// order of the calls below fixes every index and match number; they give 25 faces and 117 fonts.
void BuildCatalogue() {
    Catalogue &cat = Cat();
    if (!cat.faces.empty()) {
        return;
    }
    const size_t nWarp = sizeof kWarpSansStrikes / sizeof kWarpSansStrikes[0];
    const size_t nSys = sizeof kSystemStrikes / sizeof kSystemStrikes[0];
    int f = AddFace("WarpSans", "WarpSans", 5, false);
    AddEmStrikes(f, "DejaVuSans.ttf", kWarpSansStrikes, nWarp);
    // AddOutline cannot be used for this entry because it puts the URW directory and package in
    // front of the file name.
    AddEntry(f, std::string(kDejaVuDir) + "DejaVuSans.ttf", kDejaVuPkg, false, true, 0,
             10 * kReferencePoints);
    f = AddFace("WarpSans", "WarpSans Bold", 7, false);
    AddEmStrikes(f, "DejaVuSans-Bold.ttf", kWarpSansStrikes, nWarp);
    AddEntry(f, std::string(kDejaVuDir) + "DejaVuSans-Bold.ttf", kDejaVuPkg, false, true, 0,
             10 * kReferencePoints);
    f = AddFace("System Proportional", "System Proportional", 5, false);
    // The glyphs come from the bold file, yet the face is published with the normal weight, 5.
    AddEmStrikes(f, "DejaVuSans-Bold.ttf", kSystemStrikes, nSys);
    f = AddFace("System Monospaced", "System Monospaced", 5, false);
    AddEmStrikes(f, "DejaVuSansMono.ttf", kSystemStrikes, nSys);

    struct Styled {
        const char *suffix;
        USHORT weight;
        bool italic;
    };
    // The index s ties these styles to the prefixes, outlines and files arrays below, so all of
    // them must keep the order regular, bold, italic, bold italic.
    const Styled styles[] = {{"", 5, false}, {" Bold", 7, false}, {" Italic", 5, true},
                             {" Bold Italic", 7, true}};
    struct PcfFamily {
        const char *family;
        const char *prefixes[4];
        const char *outlines[4];
    };
    const PcfFamily pcfFamilies[] = {
        {"Helv", {"helvR", "helvB", "helvO", "helvBO"}, {nullptr, nullptr, nullptr, nullptr}},
        {"Tms Rmn", {"timR", "timB", "timI", "timBI"}, {nullptr, nullptr, nullptr, nullptr}},
        {"Courier",
         {"courR", "courB", "courO", "courBO"},
         {"NimbusMonoPS-Regular.otf", "NimbusMonoPS-Bold.otf", "NimbusMonoPS-Italic.otf",
          "NimbusMonoPS-BoldItalic.otf"}},
    };
    for (const PcfFamily &fam : pcfFamilies) {
        for (int s = 0; s < 4; s++) {
            std::string face = std::string(fam.family) + styles[s].suffix;
            f = AddFace(fam.family, face.c_str(), styles[s].weight, styles[s].italic);
            AddPcfStrikes(f, fam.prefixes[s], "-ISO8859-1");
            // Families without outline files, Helv and Tms Rmn, are published as strikes only.
            if (fam.outlines[s] != nullptr) {
                AddOutline(f, fam.outlines[s]);
            }
        }
    }
    struct OutlineFamily {
        const char *family;
        const char *files[4];
    };
    const OutlineFamily outlineFamilies[] = {
        {"Helvetica",
         {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf", "NimbusSans-Italic.otf",
          "NimbusSans-BoldItalic.otf"}},
        {"Times New Roman",
         {"NimbusRoman-Regular.otf", "NimbusRoman-Bold.otf", "NimbusRoman-Italic.otf",
          "NimbusRoman-BoldItalic.otf"}},
    };
    for (const OutlineFamily &fam : outlineFamilies) {
        for (int s = 0; s < 4; s++) {
            std::string face = std::string(fam.family) + styles[s].suffix;
            f = AddFace(fam.family, face.c_str(), styles[s].weight, styles[s].italic);
            AddOutline(f, fam.files[s]);
        }
    }
    f = AddFace("Symbol", "Symbol", 5, false, true);
    AddOutline(f, "StandardSymbolsPS.otf");
    AddPcfStrikes(f, "symb", "");
}

// A name longer than FACESIZE - 1 characters is cut to fit; the flags then mark the cut and *atom
// gives the full name through the system atom table. Each such call raises that atom's usage count
// by one.
void CopyName(char *dst, const std::string &name, USHORT truncFlag, USHORT *fsType, LONG *atom) {
    size_t n = name.size() < FACESIZE - 1 ? name.size() : FACESIZE - 1;
    memcpy(dst, name.data(), n);
    dst[n] = '\0';
    if (name.size() > FACESIZE - 1) {
        *fsType |= truncFlag | FM_TYPE_ATOMS;
        *atom = static_cast<LONG>(WinAddAtom(WinQuerySystemAtomTable(), name.c_str()));
    }
}

} // namespace

// Turns measured sizes into the record that applications see. p.nominal must already be final,
// since it is copied here; fields not set below stay zero.
FONTMETRICS MetricsRecord(const FaceDef &face, const SizeMetrics &m, const Published &p, bool fixed,
                          LONG match) {
    FONTMETRICS fm{};
    CopyName(fm.szFamilyname, face.family, FM_TYPE_FAMTRUNC, &fm.fsType, &fm.FamilyNameAtom);
    CopyName(fm.szFacename, face.face, FM_TYPE_FACETRUNC, &fm.fsType, &fm.FaceNameAtom);
    fm.idRegistry = 0;
    fm.usCodePage = face.symbol ? 65400 : 850;
    fm.lEmHeight = m.em;
    fm.lXHeight = m.xHeight;
    fm.lMaxAscender = m.ascender;
    fm.lMaxDescender = m.descender;
    fm.lLowerCaseAscent = m.ascender;
    fm.lLowerCaseDescent = m.descender;
    // The leading is what the line height adds to the em, held at 0 or more: extent 17 with em 14
    // gives 3, extent 14 with em 15 gives 0.
    fm.lInternalLeading = m.extent - m.em > 0 ? m.extent - m.em : 0;
    fm.lExternalLeading = 0;
    fm.lAveCharWidth = m.aveWidth;
    fm.lMaxCharInc = m.maxInc;
    fm.lEmInc = m.em;
    fm.lMaxBaselineExt = m.extent;
    fm.usWeightClass = face.weight;
    fm.usWidthClass = 5;
    fm.sXDeviceRes = kFontRes;
    fm.sYDeviceRes = kFontRes;
    fm.sFirstChar = 1;
    fm.sLastChar = 254;
    // Default and break characters are stored relative to sFirstChar, which is 1: '?' (63) becomes
    // 62 and the blank (32) becomes 31.
    fm.sDefaultChar = static_cast<SHORT>(kDefaultChar - 1);
    fm.sBreakChar = ' ' - 1;
    fm.sNominalPointSize = static_cast<SHORT>(p.nominal);
    // In tenths of a point: an outline spans 1 to 720 points, while a strike has just its own
    // size.
    fm.sMinimumPointSize = static_cast<SHORT>(p.outline ? 10 : p.nominal);
    fm.sMaximumPointSize = static_cast<SHORT>(p.outline ? 7200 : p.nominal);
    if (fixed) {
        fm.fsType |= FM_TYPE_FIXED;
    }
    fm.fsDefn = p.outline ? FM_DEFN_OUTLINE : 0;
    fm.fsSelection = face.italic ? FM_SEL_ITALIC : 0;
    // Integer division rounds down: an em of 17 gives a size of 11, a subscript offset of 3 and a
    // superscript offset of 5.
    fm.lSubscriptXSize = fm.lSuperscriptXSize = m.em * 2 / 3;
    fm.lSubscriptYSize = fm.lSuperscriptYSize = m.em * 2 / 3;
    fm.lSubscriptYOffset = m.em / 5;
    fm.lSuperscriptYOffset = m.em / 3;
    fm.lUnderscoreSize = m.underSize;
    fm.lUnderscorePosition = m.underPos;
    fm.lStrikeoutSize = m.strikeSize;
    fm.lStrikeoutPosition = m.strikePos;
    fm.lMatch = match;
    return fm;
}

// Recursive, so a thread that already holds the lock can take it again. The functions here do not
// lock for themselves, except FontCatalogueReady.
std::recursive_mutex &Lock() {
    static auto *lock = new std::recursive_mutex();
    return *lock;
}

const std::vector<FaceDef> &Faces() {
    BuildCatalogue();
    return Cat().faces;
}

namespace {

// Fills a published font's metrics on first use: a selection opens only its own face's files.
void Build(size_t i) {
    Catalogue &cat = Cat();
    Published &p = cat.fonts[i];
    if (p.built) {
        return;
    }
    // Set before the file is opened, so a file that fails is not tried again here on each query;
    // its fm then stays zeroed.
    p.built = true;
    // An outline is asked for at size 0, which SizedRender takes as the 12-point reference. A
    // bitmap strike also passes 0 here, as its em is not known yet.
    Sized *s = SizedRender(p.file, p.pcf, cat.faces[p.face].symbol, p.outline ? 0 : p.em,
                           p.outline ? 0 : p.em, false, false);
    if (s == nullptr) {
        return;
    }
    const SizeMetrics &m = s->Metrics();
    // Must come before MetricsRecord, which copies the nominal size into three fields of the
    // record.
    if (p.pcf) {
        p.nominal = s->PointSize();
        p.em = m.em;
    }
    p.fm = MetricsRecord(cat.faces[p.face], m, p, s->Fixed(), static_cast<LONG>(i + 1));
}

} // namespace

int FontCount() {
    BuildCatalogue();
    return static_cast<int>(Cat().fonts.size());
}

// The index is not checked; it must lie between 0 and FontCount() - 1. The reference points into
// the vector, so do not keep it across AddFaceFromFile, which may move the entries.
const Published &EntryAt(int index) {
    BuildCatalogue();
    return Cat().fonts[static_cast<size_t>(index)];
}

bool RecordHead(int index, FONTMETRICS *fm) {
    const Published &p = EntryAt(index);
    const FaceDef &face = Cat().faces[p.face];
    if (p.built) {
        *fm = p.fm;
        return true;
    }
    // A cut name needs its atom, which belongs to the full record, so the caller has to take that
    // through FontAt instead.
    if (face.family.size() > FACESIZE - 1 || face.face.size() > FACESIZE - 1) {
        return false;
    }
    *fm = MetricsRecord(face, SizeMetrics(), p, false, static_cast<LONG>(index + 1));
    return true;
}

void StrikeSize(int index, LONG *extent, int *nominal) {
    const Published &p = EntryAt(index);
    Sized *s = nullptr;
    if (!p.built) {
        s = SizedRender(p.file, p.pcf, Cat().faces[p.face].symbol, p.em, p.em, false, false);
    }
    // Reached when the metrics are already filled, and also when the file did not open; in the
    // second case FontAt runs Build, which tries the file once more.
    if (s == nullptr) {
        const Published &built = FontAt(index);
        *extent = built.fm.lMaxBaselineExt;
        *nominal = built.nominal;
        return;
    }
    *extent = s->Extent();
    *nominal = p.pcf ? s->PointSize() : p.nominal;
}

// Fills the metrics on first use, then hands out the stored entry; the index and lifetime rules of
// EntryAt apply.
const Published &FontAt(int index) {
    BuildCatalogue();
    Build(static_cast<size_t>(index));
    return Cat().fonts[static_cast<size_t>(index)];
}

// Returns indices in ascending catalogue order without opening a file; a face number that no entry
// uses gives an empty list.
std::vector<int> FontsOfFace(int face) {
    BuildCatalogue();
    std::vector<int> out;
    for (size_t i = 0; i < Cat().fonts.size(); i++) {
        if (Cat().fonts[i].face == face) {
            out.push_back(static_cast<int>(i));
        }
    }
    return out;
}

// Match numbers start at 1: match 1 is index 0, while 0, negative numbers and those above
// FontCount() give -1.
int FontOfMatch(LONG match) {
    if (match < 1 || match > FontCount()) {
        return -1;
    }
    return static_cast<int>(match - 1);
}

namespace {

// A strike of a scalable file by its compiled-in nominal size.
int FindStrike(const char *face, int nominal) {
    BuildCatalogue();
    const std::vector<Published> &fonts = Cat().fonts;
    for (size_t i = 0; i < fonts.size(); i++) {
        // Bitmap strikes also pass the outline test, but their nominal size is 0 until Build reads
        // it from the file, so only strikes of scalable files can be found reliably.
        if (!fonts[i].outline && fonts[i].nominal == nominal &&
            Cat().faces[fonts[i].face].face == face) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

int DefaultFont() {
    // Looked up once and kept. The result is index 22, after the ten entries each of WarpSans and
    // WarpSans Bold and two smaller strikes; faces added later go to the end and do not shift it.
    static int font = FindStrike("System Proportional", 122);
    return font;
}

int MenuDefaultFont() {
    static int font = FindStrike("WarpSans", 90);
    return font;
}

bool CatalogueReady() {
    BuildCatalogue();
    bool ok = true;
    // Many entries share one file, DejaVuSans.ttf alone serving ten, so each missing path is
    // remembered and named just once.
    std::vector<std::string> reported;
    for (const Published &p : Cat().fonts) {
        struct stat st;
        // Tests only that the path leads to a regular file, following symbolic links; the font is
        // not opened or parsed.
        if (stat(p.file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            continue;
        }
        ok = false;
        bool seen = false;
        for (const std::string &r : reported) {
            seen = seen || r == p.file;
        }
        if (!seen) {
            reported.push_back(p.file);
            fprintf(stderr, "font file %s is missing: install the Debian package %s\n",
                    p.file.c_str(), p.package.c_str());
        }
    }
    return ok;
}

Sized *SizedFor(int publishedIndex, int emX, int emY, bool bold, bool italic) {
    if (publishedIndex < 0 || publishedIndex >= FontCount()) {
        return nullptr;
    }
    // FontAt rather than EntryAt, because a bitmap strike's em is known only after Build.
    const Published &p = FontAt(publishedIndex);
    // Strikes ignore the size asked for: one with em 11 asked for at 40 by 40 is still rendered at
    // 11 by 11. An outline without a positive size in both directions falls back to the reference.
    if (!p.outline || emX <= 0 || emY <= 0) {
        emX = emY = p.outline ? 0 : p.em;
    }
    return SizedRender(p.file, p.pcf, Cat().faces[p.face].symbol, emX, emY, bold, italic);
}

FONTMETRICS SelectedMetrics(int publishedIndex, int emX, int emY, bool box, bool bold, bool italic,
                            USHORT selection) {
    const Published &p = FontAt(publishedIndex);
    // Works on a copy, so the published record keeps its own values. Strikes skip the scaling
    // below and change only through the bold, italic and selection flags.
    FONTMETRICS fm = p.fm;
    if (p.outline) {
        // With a character box everything is at the box's size; without one the em height is
        // the size asked for and the rest stays at the 12-point reference.
        if (box) {
            Sized *s = SizedFor(publishedIndex, emX, emY, bold, italic);
            // When the size cannot be rendered, the reference values stay in place.
            if (s != nullptr) {
                const SizeMetrics &m = s->Metrics();
                fm.lMaxAscender = m.ascender;
                fm.lMaxDescender = m.descender;
                fm.lMaxBaselineExt = m.extent;
                fm.lMaxCharInc = m.maxInc;
                fm.lAveCharWidth = m.aveWidth;
                fm.lXHeight = m.xHeight;
                fm.lUnderscoreSize = m.underSize;
                fm.lUnderscorePosition = m.underPos;
                fm.lStrikeoutSize = m.strikeSize;
                fm.lStrikeoutPosition = m.strikePos;
                fm.lLowerCaseAscent = m.ascender;
                fm.lLowerCaseDescent = m.descender;
            }
        }
        fm.lEmHeight = emY;
        fm.lEmInc = emX;
        // Recomputed because both terms may have changed: a line height of 20 with emY 17 gives 3,
        // with emY 30 it gives 0.
        fm.lInternalLeading = fm.lMaxBaselineExt - fm.lEmHeight > 0 ? fm.lMaxBaselineExt - fm.lEmHeight : 0;
    }
    // Simulated bold widens the reported advances by one pel. A boxed outline is left out because
    // its widths were measured on a face already requested as bold.
    if (bold && !(p.outline && box)) {
        fm.lAveCharWidth += 1;
        fm.lMaxCharInc += 1;
    }
    if (bold) {
        fm.usWeightClass = 7;
    }
    if (italic) {
        fm.fsSelection |= FM_SEL_ITALIC;
    }
    // Only underscore and strikeout are taken from the caller; other bits in selection are
    // ignored.
    fm.fsSelection |= selection & (FM_SEL_UNDERSCORE | FM_SEL_STRIKEOUT);
    return fm;
}

bool AddFaceFromFile(const char *family, const char *face, const char *file, LONG em) {
    if (family == nullptr || face == nullptr || file == nullptr || em < 1 || em > 1000) {
        return false;
    }
    BuildCatalogue();
    Catalogue &cat = Cat();
    const Published *source = nullptr;
    for (const Published &p : cat.fonts) {
        size_t slash = p.file.rfind('/');
        // Compares the base name only, so an argument that contains a directory never matches.
        // Bitmap files are passed over because they cannot be rendered at a chosen em.
        if (!p.pcf && p.file.compare(slash + 1, std::string::npos, file) == 0) {
            source = &p;
            break;
        }
    }
    if (source == nullptr) {
        return false;
    }
    // The copy brings along the path and the package, so CatalogueReady also covers the new entry;
    // the fields that differ are overwritten below.
    Published entry = *source;
    int f = AddFace(family, face, 5, false);
    entry.face = f;
    entry.outline = false;
    entry.em = static_cast<int>(em);
    // Converts pels at 100 per inch to tenths of a point, rounded to nearest: em 17 gives (12240 +
    // 50) / 100 = 122.
    entry.nominal = static_cast<int>((em * 720 + kFontRes / 2) / kFontRes);
    Sized *s = SizedRender(entry.file, false, false, entry.em, entry.em, false, false);
    if (s == nullptr) {
        // Takes back the face added above; no font refers to it yet, so the other indices stay
        // valid.
        cat.faces.pop_back();
        return false;
    }
    // The entry is not yet in the vector, so its index will be the present size and its match
    // number one more: with 117 fonts it gets 118.
    entry.fm = MetricsRecord(cat.faces[f], s->Metrics(), entry, s->Fixed(),
                             static_cast<LONG>(cat.fonts.size() + 1));
    // Keeps Build from rendering the entry again and replacing this record.
    entry.built = true;
    cat.fonts.push_back(entry);
    return true;
}

} // namespace font

// Takes the lock that CatalogueReady expects its caller to hold.
bool FontCatalogueReady() {
    std::lock_guard<std::recursive_mutex> guard(font::Lock());
    return font::CatalogueReady();
}

} // namespace gpi
} // namespace host
