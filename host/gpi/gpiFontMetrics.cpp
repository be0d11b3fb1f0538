// Font metrics: the metrics of a presentation space's current font, the list of public fonts
// the catalogue publishes, and the test call that publishes one more face.
#include "fontText.h"

#include <cstddef>
#include <cstring>
#include <strings.h>

using host::gpi::font::Lock;

extern "C" {

// The query calls and the one that adds a face hold the same recursive lock for their whole body,
// so no face is added under this lock while a query reads the lists. One query copies the metrics
// of the font that CurrentFont finds for the space; the other walks the catalogue by index and
// reaches the face name through each entry. Both take the record length as a byte limit, so a
// caller with a shorter record gets just the leading fields.
BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    host::gpi::font::Current cur;
    if (pfmMetrics == nullptr || lMetricsLength < 0 || !host::gpi::font::CurrentFont(hps, &cur)) {
        return FALSE;
    }
    size_t n = static_cast<size_t>(lMetricsLength) < sizeof cur.fm ? static_cast<size_t>(lMetricsLength)
                                                                  : sizeof cur.fm;
    memcpy(pfmMetrics, &cur.fm, n);
    return TRUE;
}

LONG GpiQueryFonts(HPS hps, ULONG flOptions, PCSZ pszFacename, PLONG plReqFonts, LONG lMetricsLength,
                   PFONTMETRICS afmMetrics) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // A null buffer is accepted when the count or the record length is 0, because nothing is then
    // written to it.
    if (host::gpi::font::StateOf(hps) == nullptr || plReqFonts == nullptr || *plReqFonts < 0 ||
        lMetricsLength < 0 || (*plReqFonts > 0 && lMetricsLength > 0 && afmMetrics == nullptr) ||
        (flOptions & (QF_PUBLIC | QF_PRIVATE)) == 0) {
        return GPI_ALTERROR;
    }
    LONG wanted = *plReqFonts;
    LONG stored = 0;
    LONG found = 0;
    // With QF_PRIVATE alone the walk is skipped, and the call reports 0 fonts stored and 0 left
    // over.
    if (flOptions & QF_PUBLIC) {
        const std::vector<host::gpi::font::FaceDef> &faces = host::gpi::font::Faces();
        size_t n = static_cast<size_t>(lMetricsLength) < sizeof(FONTMETRICS)
                       ? static_cast<size_t>(lMetricsLength)
                       : sizeof(FONTMETRICS);
        int count = host::gpi::font::FontCount();
        // Only the fonts copied out have their metrics filled, and only when the records reach
        // past the names: counting, or listing names alone, opens no file.
        for (int i = 0; i < count; i++) {
            int face = host::gpi::font::EntryAt(i).face;
            if (pszFacename != nullptr && strcasecmp(faces[face].face.c_str(), pszFacename) != 0) {
                continue;
            }
            found++;
            if (stored < wanted) {
                FONTMETRICS head;
                const FONTMETRICS *fm = &head;
                // RecordHead is tried only if the copy ends at or before lEmHeight. When it is
                // skipped or fails, fm must move to the full metrics, since head is not
                // initialised.
                if (n > offsetof(FONTMETRICS, lEmHeight) || !host::gpi::font::RecordHead(i, &head)) {
                    fm = &host::gpi::font::FontAt(i).fm;
                }
                if (n > 0) {
                    // Records are spaced by the caller's length, not by sizeof(FONTMETRICS): with
                    // a length of 100 the third record starts at byte 200.
                    memcpy(reinterpret_cast<char *>(afmMetrics) + static_cast<size_t>(stored) * lMetricsLength,
                           fm, n);
                }
                stored++;
            }
        }
    }
    *plReqFonts = stored;
    // With 10 matches and room for 4, *plReqFonts becomes 4 and the result is 6; asking for 0
    // fonts returns the full match count.
    return found - stored;
}

BOOL HostGpiAddFace(PCSZ pszFamily, PCSZ pszFace, PCSZ pszCatalogueFile, LONG lEmHeight) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return host::gpi::font::AddFaceFromFile(pszFamily, pszFace, pszCatalogueFile, lEmHeight) ? TRUE
                                                                                              : FALSE;
}

} // extern "C"
