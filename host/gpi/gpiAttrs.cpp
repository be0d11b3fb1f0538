// Attributes of a presentation space: colours and mixes of every bundle, the bundle calls,
// line type, width, ends and joins, patterns and their reference point, the current position
// and the arc parameters.
#include "gpiState.h"

namespace {

using namespace host::gpi;

// CLR_TRUE and CLR_FALSE are accepted without a lookup. Any other value must be one that
// ColorToRgb can resolve for this space, with back telling it which of the two colours is meant;
// the resulting RGB is thrown away.
bool ValidColor(const PresSpace &ps, LONG c, bool back) {
    uint32_t rgb;
    return c == CLR_TRUE || c == CLR_FALSE || ColorToRgb(ps, c, back, &rgb);
}

// Zero is valid as a request for the default. Mix16 turns it into a concrete mode before it is
// stored.
bool ValidMix(LONG m) { return m >= 0 && m <= 17 && m != 3; }

bool ValidBackMix(LONG m) { return ValidMix(m); }

// Runs fn on the space with the lock held throughout, so a check and the store that follows form
// one step. An unknown handle gives FALSE without calling fn, and so does an fn that returns
// false. The setters below therefore validate first and write last.
template <class Fn>
BOOL WithSpace(HPS hps, Fn fn) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    return ps != nullptr && fn(*ps) ? TRUE : FALSE;
}

// The counterpart for queries that return a value: error is what the caller gets for an unknown
// handle, so each query passes the error constant of its own kind.
template <class Fn>
LONG QuerySpace(HPS hps, LONG error, Fn fn) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    return ps == nullptr ? error : fn(*ps);
}

// The mixes are stored in resolved form: Mix16(0, FM_OVERPAINT) yields FM_OVERPAINT, and a nonzero
// mode passes unchanged. Callers validate first, so the value fits 16 bits.
USHORT Mix16(LONG m, USHORT def) { return static_cast<USHORT>(m == 0 ? def : m); }

// These range checks rely on the constants being consecutive, with the DEFAULT value at the lower
// end.
bool ValidLineType(LONG t) { return t >= LINETYPE_DEFAULT && t <= LINETYPE_ALTERNATE; }
bool ValidEnd(LONG e) { return e >= LINEEND_DEFAULT && e <= LINEEND_ROUND; }
bool ValidJoin(LONG j) { return j >= LINEJOIN_DEFAULT && j <= LINEJOIN_MITRE; }
// PATSYM_BLANK is tested by itself because it is not within the consecutive run.
bool ValidSymbol(LONG s) {
    return (s >= PATSYM_DEFAULT && s <= PATSYM_DIAGHATCH) || s == PATSYM_BLANK;
}

} // namespace

extern "C" {

// One call sets the foreground colour of all five primitive kinds. To give them different colours
// a program uses GpiSetAttrs.
BOOL GpiSetColor(HPS hps, LONG lColor) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (!ValidColor(ps, lColor, false)) {
            return false;
        }
        // Stored as given, not as RGB, so a query returns the same value the caller set.
        ps.line.lColor = ps.chr.lColor = ps.marker.lColor = ps.area.lColor = ps.image.lColor =
            lColor;
        return true;
    });
}

// The line bundle answers for all kinds. If GpiSetAttrs has since changed only another bundle's
// colour, that does not show here.
LONG GpiQueryColor(HPS hps) {
    return QuerySpace(hps, CLR_ERROR, [](PresSpace &ps) { return ps.line.lColor; });
}

BOOL GpiSetBackColor(HPS hps, LONG lColor) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (!ValidColor(ps, lColor, true)) {
            return false;
        }
        ps.line.lBackColor = ps.chr.lBackColor = ps.marker.lBackColor = ps.area.lBackColor =
            ps.image.lBackColor = lColor;
        return true;
    });
}

// Answered from the area bundle, as are both mix queries, whereas the foreground colour comes from
// the line bundle.
LONG GpiQueryBackColor(HPS hps) {
    return QuerySpace(hps, CLR_ERROR, [](PresSpace &ps) { return ps.area.lBackColor; });
}

BOOL GpiSetMix(HPS hps, LONG lMixMode) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (!ValidMix(lMixMode)) {
            return false;
        }
        // A request for the default foreground mix is stored as FM_OVERPAINT, so GpiQueryMix
        // reports that and not zero.
        USHORT m = Mix16(lMixMode, FM_OVERPAINT);
        ps.line.usMixMode = ps.chr.usMixMode = ps.marker.usMixMode = ps.area.usMixMode =
            ps.image.usMixMode = m;
        return true;
    });
}

LONG GpiQueryMix(HPS hps) {
    return QuerySpace(hps, FM_ERROR, [](PresSpace &ps) { return LONG(ps.area.usMixMode); });
}

BOOL GpiSetBackMix(HPS hps, LONG lMixMode) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (!ValidBackMix(lMixMode)) {
            return false;
        }
        // The background default is BM_LEAVEALONE, unlike the foreground's FM_OVERPAINT, so the
        // two setters cannot share one default.
        USHORT m = Mix16(lMixMode, BM_LEAVEALONE);
        ps.line.usBackMixMode = ps.chr.usBackMixMode = ps.marker.usBackMixMode =
            ps.area.usBackMixMode = ps.image.usBackMixMode = m;
        return true;
    });
}

LONG GpiQueryBackMix(HPS hps) {
    return QuerySpace(hps, BM_ERROR, [](PresSpace &ps) { return LONG(ps.area.usBackMixMode); });
}

// flAttrMask picks the fields taken from the caller's bundle and flDefMask those put back to their
// defaults. Each case edits a copy of the space's bundle and stores it as its last step, so a
// rejected value leaves the attributes as they were. The bits are checked separately, so a field
// named in neither mask keeps its value.
BOOL GpiSetAttrs(HPS hps, LONG lPrimType, ULONG flAttrMask, ULONG flDefMask, PBUNDLE ppbunAttrs) {
    return WithSpace(hps, [&](PresSpace &ps) {
        // The bundle may be null when only defaults are being restored.
        if (flAttrMask != 0 && ppbunAttrs == nullptr) {
            return false;
        }
        // A scratch space run through ResetAttributes supplies the defaults, so most of them need
        // not be repeated here.
        PresSpace defaults;
        ResetAttributes(defaults);
        // The four common fields lead every bundle.
        auto common = [&](auto &dst, const auto &src, const auto &def) {
            // Bits 1, 2, 4 and 8 mean colour, background colour, mix and background mix in each
            // bundle kind, which is why literal numbers work for all. The checks come before any
            // change, and only for fields the caller selected; the others may hold anything.
            if (flAttrMask & 1) {
                if (!ValidColor(ps, src.lColor, false)) return false;
            }
            if (flAttrMask & 2) {
                if (!ValidColor(ps, src.lBackColor, true)) return false;
            }
            if ((flAttrMask & 4) && !ValidMix(src.usMixMode)) return false;
            if ((flAttrMask & 8) && !ValidBackMix(src.usBackMixMode)) return false;
            auto next = dst;
            // Defaults go in first and the caller's values second, so a bit set in both masks ends
            // with the caller's value. With flDefMask 3 and flAttrMask 1, the colour comes from
            // the bundle and the background colour from the defaults.
            if (flDefMask & 1) next.lColor = def.lColor;
            if (flDefMask & 2) next.lBackColor = def.lBackColor;
            if (flDefMask & 4) next.usMixMode = def.usMixMode;
            if (flDefMask & 8) next.usBackMixMode = def.usBackMixMode;
            if (flAttrMask & 1) next.lColor = src.lColor;
            if (flAttrMask & 2) next.lBackColor = src.lBackColor;
            // A zero mix is resolved just as GpiSetMix and GpiSetBackMix do it, so both routes
            // store the same value.
            if (flAttrMask & 4) next.usMixMode = Mix16(src.usMixMode, FM_OVERPAINT);
            if (flAttrMask & 8) next.usBackMixMode = Mix16(src.usBackMixMode, BM_LEAVEALONE);
            dst = next;
            return true;
        };
        switch (lPrimType) {
        case PRIM_LINE: {
            LINEBUNDLE src{};
            // The whole structure is copied whatever the mask says, so the caller must supply a
            // complete bundle of this kind even to set one field.
            if (ppbunAttrs != nullptr) src = *static_cast<LINEBUNDLE *>(ppbunAttrs);
            if ((flAttrMask & LBB_TYPE) && !ValidLineType(src.usType)) return false;
            if ((flAttrMask & LBB_END) && !ValidEnd(src.usEnd)) return false;
            if ((flAttrMask & LBB_JOIN) && !ValidJoin(src.usJoin)) return false;
            if ((flAttrMask & LBB_GEOM_WIDTH) && src.lGeomWidth < 0) return false;
            // common() writes to this copy, not to ps.line, so the line fields can still be added
            // before everything is stored together.
            LINEBUNDLE next = ps.line;
            if (!common(next, src, defaults.line))
                return false;
            const LINEBUNDLE &d = defaults.line;
            // The same order as in common(): defaults here, the caller's values after them, so the
            // latter win.
            if (flDefMask & LBB_WIDTH) next.fxWidth = d.fxWidth;
            if (flDefMask & LBB_GEOM_WIDTH) next.lGeomWidth = d.lGeomWidth;
            if (flDefMask & LBB_TYPE) next.usType = d.usType;
            if (flDefMask & LBB_END) next.usEnd = d.usEnd;
            if (flDefMask & LBB_JOIN) next.usJoin = d.usJoin;
            if (flAttrMask & LBB_WIDTH) next.fxWidth = src.fxWidth;
            if (flAttrMask & LBB_GEOM_WIDTH) next.lGeomWidth = src.lGeomWidth;
            // Zero asks for the default type, end or join, and the concrete constant is stored in
            // its place, as in the single-attribute setters.
            if (flAttrMask & LBB_TYPE) next.usType = src.usType ? src.usType : LINETYPE_SOLID;
            if (flAttrMask & LBB_END) next.usEnd = src.usEnd ? src.usEnd : LINEEND_FLAT;
            if (flAttrMask & LBB_JOIN) next.usJoin = src.usJoin ? src.usJoin : LINEJOIN_BEVEL;
            ps.line = next;
            return true;
        }
        case PRIM_CHAR: {
            CHARBUNDLE src{};
            if (ppbunAttrs != nullptr) src = *static_cast<CHARBUNDLE *>(ppbunAttrs);
            // Starting from the current bundle keeps every character field that neither mask
            // names.
            CHARBUNDLE next = ps.chr;
            if (!common(next, src, defaults.chr))
                return false;
            const CHARBUNDLE &d = defaults.chr;
            // A default here is whatever ResetAttributes left in the scratch space, so changing it
            // there also changes what this call restores.
            if (flDefMask & CBB_SET) next.usSet = d.usSet;
            if (flDefMask & CBB_MODE) next.usPrecision = d.usPrecision;
            if (flDefMask & CBB_BOX) next.sizfxCell = d.sizfxCell;
            if (flDefMask & CBB_ANGLE) next.ptlAngle = d.ptlAngle;
            if (flDefMask & CBB_SHEAR) next.ptlShear = d.ptlShear;
            if (flDefMask & CBB_DIRECTION) next.usDirection = d.usDirection;
            if (flDefMask & CBB_TEXT_ALIGN) next.usTextAlign = d.usTextAlign;
            if (flDefMask & CBB_EXTRA) next.fxExtra = d.fxExtra;
            if (flDefMask & CBB_BREAK_EXTRA) next.fxBreakExtra = d.fxBreakExtra;
            if (flAttrMask & CBB_SET) next.usSet = src.usSet;
            if (flAttrMask & CBB_MODE) next.usPrecision = src.usPrecision;
            if (flAttrMask & CBB_BOX) next.sizfxCell = src.sizfxCell;
            if (flAttrMask & CBB_ANGLE) next.ptlAngle = src.ptlAngle;
            if (flAttrMask & CBB_SHEAR) next.ptlShear = src.ptlShear;
            if (flAttrMask & CBB_DIRECTION) next.usDirection = src.usDirection;
            if (flAttrMask & CBB_TEXT_ALIGN) next.usTextAlign = src.usTextAlign;
            if (flAttrMask & CBB_EXTRA) next.fxExtra = src.fxExtra;
            if (flAttrMask & CBB_BREAK_EXTRA) next.fxBreakExtra = src.fxBreakExtra;
            ps.chr = next;
            return true;
        }
        case PRIM_MARKER: {
            MARKERBUNDLE src{};
            if (ppbunAttrs != nullptr) src = *static_cast<MARKERBUNDLE *>(ppbunAttrs);
            MARKERBUNDLE next = ps.marker;
            if (!common(next, src, defaults.marker))
                return false;
            // These three defaults are written out here and not read from defaults.marker, so a
            // change to the marker defaults in ResetAttributes has to be made here as well.
            if (flDefMask & MBB_SET) next.usSet = 0;
            if (flDefMask & MBB_SYMBOL) next.usSymbol = 0;
            if (flDefMask & MBB_BOX) next.sizfxCell = SIZEF{0, 0};
            if (flAttrMask & MBB_SET) next.usSet = src.usSet;
            if (flAttrMask & MBB_SYMBOL) next.usSymbol = src.usSymbol;
            if (flAttrMask & MBB_BOX) next.sizfxCell = src.sizfxCell;
            ps.marker = next;
            return true;
        }
        case PRIM_AREA: {
            AREABUNDLE src{};
            if (ppbunAttrs != nullptr) src = *static_cast<AREABUNDLE *>(ppbunAttrs);
            if ((flAttrMask & ABB_SYMBOL) && !ValidSymbol(src.usSymbol)) return false;
            // A nonzero pattern set must already be attached to this space as a bitmap identifier.
            // Together with GpiDeleteSetId, which refuses to remove the set in use, this keeps
            // usSet pointing at an existing entry.
            if ((flAttrMask & ABB_SET) && src.usSet != 0 && ps.setIds.count(src.usSet) == 0)
                return false;
            AREABUNDLE next = ps.area;
            if (!common(next, src, defaults.area))
                return false;
            // Also spelled out as constants: set 0, a solid symbol and the reference point at the
            // origin. GpiQueryAttrs compares against the same three values, so the two places must
            // change together.
            if (flDefMask & ABB_SET) next.usSet = 0;
            if (flDefMask & ABB_SYMBOL) next.usSymbol = PATSYM_SOLID;
            if (flDefMask & ABB_REF_POINT) next.ptlRefPoint = POINTL{0, 0};
            if (flAttrMask & ABB_SET) next.usSet = src.usSet;
            // A zero symbol is stored as PATSYM_SOLID, which is also what the default mask gives.
            if (flAttrMask & ABB_SYMBOL)
                next.usSymbol = src.usSymbol ? src.usSymbol : USHORT(PATSYM_SOLID);
            if (flAttrMask & ABB_REF_POINT) next.ptlRefPoint = src.ptlRefPoint;
            ps.area = next;
            return true;
        }
        case PRIM_IMAGE: {
            IMAGEBUNDLE src{};
            if (ppbunAttrs != nullptr) src = *static_cast<IMAGEBUNDLE *>(ppbunAttrs);
            // The image bundle is handled through its four common fields alone.
            IMAGEBUNDLE next = ps.image;
            if (!common(next, src, defaults.image))
                return false;
            ps.image = next;
            return true;
        }
        default:
            return false;
        }
    });
}

// Copies the selected fields to the caller and returns a mask of those among them that hold their
// default value. With flAttrMask 3, a default colour and a changed background colour, the result
// is 1. Zero is thus a valid answer meaning that no default was found, and failure is
// GPI_ALTERROR.
LONG GpiQueryAttrs(HPS hps, LONG lPrimType, ULONG flAttrMask, PBUNDLE ppbunAttrs) {
    return QuerySpace(hps, GPI_ALTERROR, [&](PresSpace &ps) -> LONG {
        if (ppbunAttrs == nullptr) {
            return GPI_ALTERROR;
        }
        // Built the same way as in GpiSetAttrs, so a field counts as default when it equals what
        // that call would restore from the scratch space.
        PresSpace defaults;
        ResetAttributes(defaults);
        auto copy = [&](auto &dst, const auto &src, const auto &def, ULONG bits) -> LONG {
            // Field by field through the masks of each bundle kind.
            (void)bits;
            LONG isDefault = 0;
            // Only selected fields are written; the rest of the caller's bundle is left as it was.
            if (flAttrMask & 1) { dst.lColor = src.lColor; }
            if (flAttrMask & 2) { dst.lBackColor = src.lBackColor; }
            if (flAttrMask & 4) { dst.usMixMode = src.usMixMode; }
            if (flAttrMask & 8) { dst.usBackMixMode = src.usBackMixMode; }
            // The comparisons run for all four fields whatever was asked. Each case masks the
            // result with flAttrMask before returning it.
            if (src.lColor == def.lColor) isDefault |= 1;
            if (src.lBackColor == def.lBackColor) isDefault |= 2;
            if (src.usMixMode == def.usMixMode) isDefault |= 4;
            if (src.usBackMixMode == def.usBackMixMode) isDefault |= 8;
            return isDefault;
        };
        switch (lPrimType) {
        case PRIM_LINE: {
            // The buffer is taken to be the bundle type that lPrimType names, since nothing in it
            // tells its kind.
            LINEBUNDLE &dst = *static_cast<LINEBUNDLE *>(ppbunAttrs);
            LONG d = copy(dst, ps.line, defaults.line, 0);
            if (flAttrMask & LBB_WIDTH) dst.fxWidth = ps.line.fxWidth;
            if (flAttrMask & LBB_GEOM_WIDTH) dst.lGeomWidth = ps.line.lGeomWidth;
            if (flAttrMask & LBB_TYPE) dst.usType = ps.line.usType;
            if (flAttrMask & LBB_END) dst.usEnd = ps.line.usEnd;
            if (flAttrMask & LBB_JOIN) dst.usJoin = ps.line.usJoin;
            // The default test compares values, not history: a width explicitly set to the default
            // counts as default.
            if (ps.line.fxWidth == defaults.line.fxWidth) d |= LBB_WIDTH;
            if (ps.line.lGeomWidth == defaults.line.lGeomWidth) d |= LBB_GEOM_WIDTH;
            if (ps.line.usType == defaults.line.usType) d |= LBB_TYPE;
            if (ps.line.usEnd == defaults.line.usEnd) d |= LBB_END;
            if (ps.line.usJoin == defaults.line.usJoin) d |= LBB_JOIN;
            // Drops the bits of fields the caller did not ask about.
            return d & static_cast<LONG>(flAttrMask);
        }
        case PRIM_CHAR: {
            CHARBUNDLE &dst = *static_cast<CHARBUNDLE *>(ppbunAttrs);
            LONG d = copy(dst, ps.chr, defaults.chr, 0);
            if (flAttrMask & CBB_SET) dst.usSet = ps.chr.usSet;
            if (flAttrMask & CBB_MODE) dst.usPrecision = ps.chr.usPrecision;
            if (flAttrMask & CBB_BOX) dst.sizfxCell = ps.chr.sizfxCell;
            if (flAttrMask & CBB_ANGLE) dst.ptlAngle = ps.chr.ptlAngle;
            if (flAttrMask & CBB_SHEAR) dst.ptlShear = ps.chr.ptlShear;
            if (flAttrMask & CBB_DIRECTION) dst.usDirection = ps.chr.usDirection;
            if (flAttrMask & CBB_TEXT_ALIGN) dst.usTextAlign = ps.chr.usTextAlign;
            if (flAttrMask & CBB_EXTRA) dst.fxExtra = ps.chr.fxExtra;
            if (flAttrMask & CBB_BREAK_EXTRA) dst.fxBreakExtra = ps.chr.fxBreakExtra;
            return d & static_cast<LONG>(flAttrMask);
        }
        case PRIM_MARKER: {
            MARKERBUNDLE &dst = *static_cast<MARKERBUNDLE *>(ppbunAttrs);
            LONG d = copy(dst, ps.marker, defaults.marker, 0);
            if (flAttrMask & MBB_SET) dst.usSet = ps.marker.usSet;
            if (flAttrMask & MBB_SYMBOL) dst.usSymbol = ps.marker.usSymbol;
            if (flAttrMask & MBB_BOX) dst.sizfxCell = ps.marker.sizfxCell;
            return d & static_cast<LONG>(flAttrMask);
        }
        case PRIM_AREA: {
            AREABUNDLE &dst = *static_cast<AREABUNDLE *>(ppbunAttrs);
            LONG d = copy(dst, ps.area, defaults.area, 0);
            if (flAttrMask & ABB_SET) dst.usSet = ps.area.usSet;
            if (flAttrMask & ABB_SYMBOL) dst.usSymbol = ps.area.usSymbol;
            if (flAttrMask & ABB_REF_POINT) dst.ptlRefPoint = ps.area.ptlRefPoint;
            // Compared with the constants that GpiSetAttrs uses for its area defaults, not with
            // the scratch space.
            if (ps.area.usSet == 0) d |= ABB_SET;
            if (ps.area.usSymbol == PATSYM_SOLID) d |= ABB_SYMBOL;
            if (ps.area.ptlRefPoint.x == 0 && ps.area.ptlRefPoint.y == 0) d |= ABB_REF_POINT;
            return d & static_cast<LONG>(flAttrMask);
        }
        case PRIM_IMAGE: {
            IMAGEBUNDLE &dst = *static_cast<IMAGEBUNDLE *>(ppbunAttrs);
            // No image-specific fields exist here, so the common comparison is the whole answer.
            return copy(dst, ps.image, defaults.image, 0) & static_cast<LONG>(flAttrMask);
        }
        default:
            return GPI_ALTERROR;
        }
    });
}

BOOL GpiSetLineType(HPS hps, LONG lLineType) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (!ValidLineType(lLineType)) return false;
        // LINETYPE_DEFAULT is zero in this test and is stored as LINETYPE_SOLID, so
        // GpiQueryLineType returns the type really in force.
        ps.line.usType = static_cast<USHORT>(lLineType ? lLineType : LINETYPE_SOLID);
        return true;
    });
}

LONG GpiQueryLineType(HPS hps) {
    return QuerySpace(hps, LINETYPE_ERROR, [](PresSpace &ps) { return LONG(ps.line.usType); });
}

// A negative width is refused and zero selects LINEWIDTH_NORMAL. The value is a FIXED number, kept
// apart from the geometric width, which has its own field and setter.
BOOL GpiSetLineWidth(HPS hps, FIXED fxLineWidth) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (fxLineWidth < 0) return false;
        ps.line.fxWidth = fxLineWidth ? fxLineWidth : LINEWIDTH_NORMAL;
        return true;
    });
}

FIXED GpiQueryLineWidth(HPS hps) {
    return QuerySpace(hps, LINEWIDTH_ERROR, [](PresSpace &ps) { return ps.line.fxWidth; });
}

BOOL GpiSetLineWidthGeom(HPS hps, LONG lLineWidth) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (lLineWidth < 0) return false;
        // Here zero is stored as it is, with no replacement by a default.
        ps.line.lGeomWidth = lLineWidth;
        return true;
    });
}

LONG GpiQueryLineWidthGeom(HPS hps) {
    return QuerySpace(hps, LINEWIDTHGEOM_ERROR, [](PresSpace &ps) { return ps.line.lGeomWidth; });
}

BOOL GpiSetLineEnd(HPS hps, LONG lLineEnd) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (!ValidEnd(lLineEnd)) return false;
        // A zero end style becomes LINEEND_FLAT.
        ps.line.usEnd = static_cast<USHORT>(lLineEnd ? lLineEnd : LINEEND_FLAT);
        return true;
    });
}

LONG GpiQueryLineEnd(HPS hps) {
    return QuerySpace(hps, LINEEND_ERROR, [](PresSpace &ps) { return LONG(ps.line.usEnd); });
}

BOOL GpiSetLineJoin(HPS hps, LONG lLineJoin) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (!ValidJoin(lLineJoin)) return false;
        // A zero join becomes LINEJOIN_BEVEL.
        ps.line.usJoin = static_cast<USHORT>(lLineJoin ? lLineJoin : LINEJOIN_BEVEL);
        return true;
    });
}

LONG GpiQueryLineJoin(HPS hps) {
    return QuerySpace(hps, LINEJOIN_ERROR, [](PresSpace &ps) { return LONG(ps.line.usJoin); });
}

// Changes the symbol only. The pattern set is a separate field and stays selected, so the two can
// be set in either order.
BOOL GpiSetPattern(HPS hps, LONG lPatternSymbol) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (!ValidSymbol(lPatternSymbol)) return false;
        ps.area.usSymbol = static_cast<USHORT>(lPatternSymbol ? lPatternSymbol : PATSYM_SOLID);
        return true;
    });
}

LONG GpiQueryPattern(HPS hps) {
    return QuerySpace(hps, PATSYM_ERROR, [](PresSpace &ps) { return LONG(ps.area.usSymbol); });
}

BOOL GpiSetPatternSet(HPS hps, LONG lSet) {
    return WithSpace(hps, [&](PresSpace &ps) {
        // Only bitmap identifiers are looked up, so an identifier that holds a logical font is
        // refused. LCID_DEFAULT needs no entry and returns to the built-in patterns.
        if (lSet != LCID_DEFAULT && ps.setIds.count(lSet) == 0) return false;
        // The cast loses nothing for identifiers made by GpiSetBitmapId, which admits 1 to 254.
        ps.area.usSet = static_cast<USHORT>(lSet);
        return true;
    });
}

LONG GpiQueryPatternSet(HPS hps) {
    return QuerySpace(hps, LCID_ERROR, [](PresSpace &ps) { return LONG(ps.area.usSet); });
}

BOOL GpiSetPatternRefPoint(HPS hps, PPOINTL pptlRefPoint) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (pptlRefPoint == nullptr) return false;
        // The point is copied, so the caller's structure is not needed after the call.
        ps.area.ptlRefPoint = *pptlRefPoint;
        return true;
    });
}

BOOL GpiQueryPatternRefPoint(HPS hps, PPOINTL pptlRefPoint) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (pptlRefPoint == nullptr) return false;
        *pptlRefPoint = ps.area.ptlRefPoint;
        return true;
    });
}

BOOL GpiSetArcParams(HPS hps, PARCPARAMS parcpArcParams) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (parcpArcParams == nullptr) return false;
        // The parameters are kept as given, without a range check, and GpiQueryArcParams returns
        // them unchanged.
        ps.arc = *parcpArcParams;
        return true;
    });
}

BOOL GpiQueryArcParams(HPS hps, PARCPARAMS parcpArcParams) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (parcpArcParams == nullptr) return false;
        *parcpArcParams = ps.arc;
        return true;
    });
}

// Only records the point and draws nothing. DrawString uses it to leave the position at the end of
// the text.
BOOL GpiSetCurrentPosition(HPS hps, PPOINTL pptlPoint) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (pptlPoint == nullptr) return false;
        ps.pos = *pptlPoint;
        return true;
    });
}

// DrawString takes its start point from here, so a string begins wherever the previous call left
// the position.
BOOL GpiQueryCurrentPosition(HPS hps, PPOINTL pptlPoint) {
    return WithSpace(hps, [&](PresSpace &ps) {
        if (pptlPoint == nullptr) return false;
        *pptlPoint = ps.pos;
        return true;
    });
}

} // extern "C"
