// Font metrics of a presentation space: every space of the headless host draws with one
// fixed-pitch font of 8 by 16 pixel cells.
#include "os2gpi.h"
#include "gpiState.h"

#include <cstring>

namespace {

FONTMETRICS HeadlessFont() {
    FONTMETRICS fm{};
    strcpy(fm.szFamilyname, "System Monospaced");
    strcpy(fm.szFacename, "System Monospaced");
    fm.usCodePage = 850;
    fm.lEmHeight = 13;
    fm.lXHeight = 7;
    fm.lMaxAscender = 12;
    fm.lMaxDescender = 4;
    fm.lLowerCaseAscent = 9;
    fm.lLowerCaseDescent = 4;
    fm.lInternalLeading = 3;
    fm.lExternalLeading = 0;
    fm.lAveCharWidth = host::gpi::kCharWidth;
    fm.lMaxCharInc = host::gpi::kCharWidth;
    fm.lEmInc = host::gpi::kCharWidth;
    fm.lMaxBaselineExt = host::gpi::kCharHeight;
    fm.usWeightClass = 5;
    fm.usWidthClass = 5;
    fm.sXDeviceRes = 96;
    fm.sYDeviceRes = 96;
    fm.sFirstChar = 1;
    fm.sLastChar = 254;
    fm.sDefaultChar = 0x1F;
    fm.sBreakChar = 0x1F;
    fm.sNominalPointSize = 100;
    fm.sMinimumPointSize = 100;
    fm.sMaximumPointSize = 100;
    fm.fsType = FM_TYPE_FIXED;
    fm.lUnderscoreSize = 1;
    fm.lUnderscorePosition = 2;
    fm.lStrikeoutSize = 1;
    fm.lStrikeoutPosition = 5;
    return fm;
}

} // namespace

extern "C" {

BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics) {
    if (!host::gpi::IsPresSpace(hps) || pfmMetrics == nullptr || lMetricsLength < 0) {
        return FALSE;
    }
    FONTMETRICS fm = HeadlessFont();
    size_t n = static_cast<size_t>(lMetricsLength) < sizeof fm ? static_cast<size_t>(lMetricsLength)
                                                              : sizeof fm;
    memcpy(pfmMetrics, &fm, n);
    return TRUE;
}

} // extern "C"
