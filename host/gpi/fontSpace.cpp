// Logical fonts of presentation spaces: creating and matching them against the catalogue,
// selecting, deleting, and the character box, code page, alignment and mode of each space.
#include "fontText.h"
#include "gpiState.h"
#include "os2cp.h"
#include "../pm/pmWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <unordered_map>

namespace host {
namespace gpi {
namespace font {
namespace {

std::unordered_map<HPS, SpaceState> &States() {
    static auto *states = new std::unordered_map<HPS, SpaceState>();
    return *states;
}

// Guards the table alone and is taken last: the drawing code calls the hooks below under its
// own lock, while the font code calls the drawing code under the font lock.
std::mutex &StatesLock() {
    static auto *lock = new std::mutex();
    return *lock;
}

USHORT ProcessCodePage() {
    ULONG pages[4] = {0, 0, 0, 0};
    ULONG got = 0;
    DosQueryCp(sizeof pages, pages, &got);
    if (got >= sizeof(ULONG) && CodePageKnown(pages[0])) {
        return static_cast<USHORT>(pages[0]);
    }
    return 850;
}

// Menus and the other built-in controls with text (buttons, statics, entry fields, list boxes,
// title bars) draw in the menu font.
bool IsMenuWindow(HWND hwnd) {
    if (hwnd == NULLHANDLE) {
        return false;
    }
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return false;
    }
    for (PCSZ cls : {WC_MENU, WC_BUTTON, WC_STATIC, WC_ENTRYFIELD, WC_LISTBOX, WC_TITLEBAR}) {
        if (window->className == host::pm::ClassName(cls)) {
            return true;
        }
    }
    return false;
}

int FindFace(const char *name);

// The font of a presentation parameter "points.face": the face's strike of that nominal size,
// else its outline at that size, else its strike nearest that size; false for another form.
bool PresParamFont(const char *value, LogicalFont *lf) {
    char *end = nullptr;
    long points = strtol(value, &end, 10);
    if (end == value || *end != '.' || points < 1 || points > 720) {
        return false;
    }
    int face = FindFace(end + 1);
    if (face < 0) {
        return false;
    }
    int outline = -1, closest = -1;
    long best = 0;
    for (int i : FontsOfFace(face)) {
        if (EntryAt(i).outline) {
            outline = i;
            continue;
        }
        // The first strike of that size is the one taken: later ones are not opened.
        if (closest >= 0 && best == 0) {
            continue;
        }
        LONG extent = 0;
        int nominal = 0;
        StrikeSize(i, &extent, &nominal);
        long dist = std::labs(nominal - 10 * points);
        if (closest < 0 || dist < best) {
            closest = i;
            best = dist;
        }
    }
    if (closest >= 0 && best == 0) {
        lf->font = closest;
    } else if (outline >= 0) {
        lf->font = outline;
        lf->em = static_cast<int>((points * kFontRes + 36) / 72);
    } else {
        lf->font = closest;
    }
    return lf->font >= 0;
}

void ResetState(HPS hps, SpaceState &st) {
    st = SpaceState();
    st.cp = ProcessCodePage();
    HWND hwnd = SpaceWindow(hps);
    char value[64] = "";
    if (hwnd != NULLHANDLE &&
        WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof value - 1, value, 0) > 0 &&
        PresParamFont(value, &st.defaultFont)) {
        return;
    }
    st.defaultFont.font = IsMenuWindow(hwnd) ? MenuDefaultFont() : DefaultFont();
}

// The face of that name (exactly, else without regard to case), or -1.
int FindFace(const char *name) {
    const std::vector<FaceDef> &faces = Faces();
    // A name longer than a record holds is matched by the part that fits.
    for (size_t i = 0; i < faces.size(); i++) {
        if (faces[i].face.compare(0, FACESIZE - 1, name) == 0) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < faces.size(); i++) {
        if (strcasecmp(faces[i].face.substr(0, FACESIZE - 1).c_str(), name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The face of the same family with the weight and slant asked for, or -1.
int StyledSibling(int face, bool bold, bool italic) {
    const std::vector<FaceDef> &faces = Faces();
    USHORT weight = bold ? 7 : faces[face].weight;
    for (size_t i = 0; i < faces.size(); i++) {
        if (faces[i].family == faces[face].family && faces[i].weight == weight &&
            faces[i].italic == (italic || faces[face].italic)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A requested measure kept to what a font can have, so that distances cannot overflow.
LONG Measure(LONG v) {
    return v < 0 ? 0 : v > 1000 ? 1000 : v;
}

// Matches the attributes to a published font of the face: a strike of that maximum baseline
// extent (and average width when given), else the face's outline at that em height, else the
// closest strike (the first of the least distance).
void MatchFace(int face, const FATTRS &fa, LogicalFont *lf) {
    LONG extent = Measure(fa.lMaxBaselineExt);
    LONG width = Measure(fa.lAveCharWidth);
    // A strike's distance is its extent's part plus, when a width is asked, its width's part:
    // only strikes whose extent's part alone does not already lose take their average width,
    // which needs glyphs, so matching opens the strikes at their sizes and measures few.
    struct Candidate {
        int index;
        long bound;
    };
    // Without a width's part, the first strike whose extent's part is 0 is the match: no
    // strike after it can do better, so none is opened.
    bool widthPart = extent > 0 && width > 0;
    std::vector<Candidate> strikes;
    int outline = -1;
    bool found = false;
    for (int index : FontsOfFace(face)) {
        if (EntryAt(index).outline) {
            outline = index;
            continue;
        }
        if (found) {
            continue;
        }
        LONG ext = 0;
        int nominal = 0;
        StrikeSize(index, &ext, &nominal);
        long bound = extent > 0 ? 10 * std::labs(ext - extent) : std::labs(nominal - 10 * kReferencePoints);
        strikes.push_back({index, bound});
        found = bound == 0 && !widthPart;
    }
    std::stable_sort(strikes.begin(), strikes.end(),
                     [](const Candidate &a, const Candidate &b) { return a.bound < b.bound; });
    int closest = -1;
    long best = 0;
    for (const Candidate &c : strikes) {
        if (closest >= 0 && c.bound > best) {
            break;
        }
        long dist = c.bound;
        if (widthPart) {
            dist += 3 * std::labs(FontAt(c.index).fm.lAveCharWidth - width);
        }
        if (closest < 0 || dist < best || (dist == best && c.index < closest)) {
            closest = c.index;
            best = dist;
        }
    }
    int exact = extent > 0 && closest >= 0 && best == 0 ? closest : -1;
    bool wantOutline = (fa.fsFontUse & FATTR_FONTUSE_OUTLINE) != 0;
    if (exact >= 0 && !(wantOutline && outline >= 0)) {
        lf->font = exact;
    } else if (outline >= 0) {
        lf->font = outline;
        lf->em = static_cast<int>(extent);
    } else {
        lf->font = closest;
    }
}

// Matches a logical font; FONT_MATCH, or FONT_DEFAULT when it falls to the space's default.
LONG Match(const FATTRS &fa, const LogicalFont &defaultFont, LogicalFont *lf) {
    lf->attrs = fa;
    lf->selection = fa.fsSelection & (FATTR_SEL_UNDERSCORE | FATTR_SEL_STRIKEOUT);
    int byMatch = fa.lMatch != 0 ? FontOfMatch(fa.lMatch) : -1;
    char name[FACESIZE];
    memcpy(name, fa.szFacename, FACESIZE);
    name[FACESIZE - 1] = '\0';
    bool bold = (fa.fsSelection & FATTR_SEL_BOLD) != 0;
    bool italic = (fa.fsSelection & FATTR_SEL_ITALIC) != 0;
    int face;
    if (byMatch >= 0) {
        lf->font = byMatch;
        const Published &p = EntryAt(byMatch);
        face = p.face;
        if (p.outline) {
            lf->em = static_cast<int>(Measure(fa.lMaxBaselineExt));
        }
    } else {
        face = FindFace(name);
        if (face < 0) {
            *lf = defaultFont;
            lf->attrs = fa;
            return FONT_DEFAULT;
        }
        const FaceDef &def = Faces()[face];
        if ((bold && def.weight <= 5) || (italic && !def.italic)) {
            int sibling = StyledSibling(face, bold, italic);
            if (sibling >= 0) {
                face = sibling;
            }
        }
        MatchFace(face, fa, lf);
    }
    const FaceDef &def = Faces()[face];
    lf->simBold = bold && def.weight <= 5;
    lf->simItalic = italic && !def.italic;
    return FONT_MATCH;
}

// The em height of a character box side: rounded from 16.16 fixed point, kept to a size that
// can be rendered.
int BoxEm(FIXED v) {
    long long a = v < 0 ? -static_cast<long long>(v) : v;
    long long em = (a + 0x8000) >> 16;
    if (em < 1) {
        em = 1;
    }
    return em > 1000 ? 1000 : static_cast<int>(em);
}

} // namespace

SpaceState *StateOf(HPS hps) {
    if (!IsPresSpace(hps)) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(StatesLock());
        auto it = States().find(hps);
        if (it != States().end()) {
            return &it->second;
        }
    }
    SpaceState fresh;
    ResetState(hps, fresh);
    std::lock_guard<std::mutex> guard(StatesLock());
    return &States().emplace(hps, fresh).first->second;
}

bool CurrentFont(HPS hps, Current *cur) {
    SpaceState *st = StateOf(hps);
    if (st == nullptr) {
        return false;
    }
    const LogicalFont *lf = &st->defaultFont;
    auto it = st->ids.find(st->charSet);
    if (st->charSet != LCID_DEFAULT && it != st->ids.end()) {
        lf = &it->second;
    }
    if (lf->font < 0) {
        return false;
    }
    const Published &p = FontAt(lf->font);
    int emX = 0, emY = 0;
    bool box = p.outline && st->boxSet;
    if (box) {
        emX = BoxEm(st->box.cx);
        emY = BoxEm(st->box.cy);
    } else if (p.outline) {
        emX = emY = lf->em > 1000 ? 1000 : lf->em;
    }
    cur->sized = SizedFor(lf->font, emX, emY, lf->simBold, lf->simItalic);
    if (cur->sized == nullptr) {
        return false;
    }
    if (p.outline && emY == 0) {
        emX = emY = static_cast<int>(p.fm.lEmHeight);
    }
    cur->fm = SelectedMetrics(lf->font, emX, emY, box, lf->simBold, lf->simItalic, lf->selection);
    // A logical font made for a code page keeps it; else the space's code page applies.
    cur->cp = CodePageKnown(lf->attrs.usCodePage) ? lf->attrs.usCodePage : st->cp;
    cur->alignH = st->alignH;
    cur->alignV = st->alignV;
    return true;
}

} // namespace font

void FontResetSpace(HPS hps) {
    std::lock_guard<std::mutex> guard(font::StatesLock());
    font::States().erase(hps);
}

void FontDropSpace(HPS hps) {
    std::lock_guard<std::mutex> guard(font::StatesLock());
    font::States().erase(hps);
}

bool FontIdInUse(HPS hps, LONG lcid) {
    std::lock_guard<std::mutex> guard(font::StatesLock());
    auto state = font::States().find(hps);
    return state != font::States().end() && state->second.ids.count(lcid) != 0;
}

int FontDeleteSetId(HPS hps, LONG lcid) {
    std::lock_guard<std::mutex> guard(font::StatesLock());
    auto state = font::States().find(hps);
    if (state == font::States().end()) {
        return 0;
    }
    font::SpaceState *st = &state->second;
    auto it = st->ids.find(lcid);
    if (it == st->ids.end()) {
        return 0;
    }
    if (st->charSet == lcid) {
        return -1;
    }
    st->ids.erase(it);
    return 1;
}

} // namespace gpi
} // namespace host

using host::gpi::font::Lock;
using host::gpi::font::SpaceState;
using host::gpi::font::StateOf;

extern "C" {

LONG GpiCreateLogFont(HPS hps, PSTR8 pName, LONG lLcid, PFATTRS pfatAttrs) {
    (void)pName;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    if (st == nullptr || pfatAttrs == nullptr || lLcid < 1 || lLcid > 254 ||
        (pfatAttrs->usRecordLength != 56 && pfatAttrs->usRecordLength != sizeof(FATTRS)) ||
        st->ids.count(lLcid) != 0 || host::gpi::BitmapIdInUse(hps, lLcid)) {
        return GPI_ERROR;
    }
    host::gpi::font::LogicalFont lf;
    LONG result = host::gpi::font::Match(*pfatAttrs, st->defaultFont, &lf);
    if (lf.font < 0) {
        return GPI_ERROR;
    }
    st->ids[lLcid] = lf;
    return result;
}

BOOL GpiSetCharSet(HPS hps, LONG lLcid) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    if (st == nullptr || (lLcid != LCID_DEFAULT && st->ids.count(lLcid) == 0)) {
        return FALSE;
    }
    st->charSet = lLcid;
    return TRUE;
}

LONG GpiQueryCharSet(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    return st == nullptr ? LCID_ERROR : st->charSet;
}

BOOL GpiSetCharBox(HPS hps, const SIZEF *psizfxBox) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    if (st == nullptr || psizfxBox == nullptr) {
        return FALSE;
    }
    st->box = *psizfxBox;
    st->boxSet = true;
    return TRUE;
}

BOOL GpiQueryCharBox(HPS hps, PSIZEF psizfxSize) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    if (st == nullptr || psizfxSize == nullptr) {
        return FALSE;
    }
    if (st->boxSet) {
        *psizfxSize = st->box;
        return TRUE;
    }
    host::gpi::font::Current cur;
    if (!host::gpi::font::CurrentFont(hps, &cur)) {
        return FALSE;
    }
    psizfxSize->cx = MAKEFIXED(cur.fm.lEmInc, 0);
    psizfxSize->cy = MAKEFIXED(cur.fm.lEmHeight, 0);
    return TRUE;
}

BOOL GpiConvert(HPS hps, LONG lSrc, LONG lTarg, LONG lCount, PPOINTL aptlPoints) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Page units are pels with no transforms: every space maps to every other unchanged.
    if (StateOf(hps) == nullptr || lSrc < CVTC_WORLD || lSrc > CVTC_DEVICE || lTarg < CVTC_WORLD ||
        lTarg > CVTC_DEVICE || lCount < 0 || (lCount > 0 && aptlPoints == nullptr)) {
        return FALSE;
    }
    return TRUE;
}

BOOL GpiSetCp(HPS hps, USHORT usCodePage) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    if (st == nullptr || !host::gpi::font::CodePageKnown(usCodePage)) {
        return FALSE;
    }
    st->cp = usCodePage;
    return TRUE;
}

USHORT GpiQueryCp(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    return st == nullptr ? 0 : st->cp;
}

BOOL GpiSetTextAlignment(HPS hps, LONG lHoriz, LONG lVert) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    if (st == nullptr || lHoriz < TA_NORMAL_HORIZ || lHoriz > TA_STANDARD_HORIZ ||
        lVert < TA_NORMAL_VERT || lVert > TA_STANDARD_VERT) {
        return FALSE;
    }
    st->alignH = lHoriz;
    st->alignV = lVert;
    return TRUE;
}

BOOL GpiQueryTextAlignment(HPS hps, PLONG plHoriz, PLONG plVert) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    if (st == nullptr || plHoriz == nullptr || plVert == nullptr) {
        return FALSE;
    }
    *plHoriz = st->alignH;
    *plVert = st->alignV;
    return TRUE;
}

BOOL GpiSetCharMode(HPS hps, LONG lMode) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    if (st == nullptr || lMode < CM_DEFAULT || lMode > CM_MODE3) {
        return FALSE;
    }
    st->charMode = lMode;
    return TRUE;
}

LONG GpiQueryCharMode(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    SpaceState *st = StateOf(hps);
    return st == nullptr ? GPI_ERROR : st->charMode;
}

} // extern "C"
