// What the multi-line edit control shows: its lines in the window's font from the first
// visible line, the selection in highlight colours, the caret while it has the focus; and the
// text position under a point, for selecting with the mouse.
#include "pmMlePaint.h"

#include "os2gpi.h"
#include "os2gpifont.h"

#include <algorithm>
#include <vector>

namespace host {
namespace pm {

namespace {

constexpr LONG kMargin = 2; // pels left of the text

struct Metrics {
    LONG height = 16;
    LONG descender = 3;
    LONG widths[256] = {0};
};

// The defaults in Metrics stand when the font query fails, and each width becomes 8 when the width
// table can't be read. The height is kept at 1 or more because MleCharFromPoint and MleShowCursor
// divide by it.
Metrics Measure(HPS hps) {
    Metrics m;
    FONTMETRICS fm;
    if (GpiQueryFontMetrics(hps, sizeof fm, &fm)) {
        m.height = std::max<LONG>(1, fm.lMaxBaselineExt);
        m.descender = fm.lMaxDescender;
    }
    if (!GpiQueryWidthTable(hps, 0, 256, m.widths)) {
        std::fill(std::begin(m.widths), std::end(m.widths), 8);
    }
    return m;
}

// The x of each character of a line and the x after its last, tabs going to the next stop.
std::vector<LONG> Columns(const Metrics &m, const std::string &line, LONG tabStop) {
    // One entry more than there are characters, so xs[i + 1] is valid for each character and
    // xs[size] is where the caret stands at the line's end. An empty line gives just the margin.
    std::vector<LONG> xs;
    xs.reserve(line.size() + 1);
    LONG x = kMargin;
    for (char ch : line) {
        xs.push_back(x);
        if (ch == '\t' && tabStop > 0) {
            // Stops are counted from the margin, not from the window's edge. With a tabStop of 32
            // and x at 42, 40 / 32 + 1 is 2 and the next character starts at 66. A tab already on
            // a stop still advances a full step.
            x = kMargin + ((x - kMargin) / tabStop + 1) * tabStop;
        } else {
            // Without the cast, a character above 127 could index the table with a negative number
            // where char is signed.
            x += m.widths[static_cast<unsigned char>(ch)];
        }
    }
    xs.push_back(x);
    return xs;
}

std::string LineText(const MleText &model, LONG line, IPT *start) {
    *start = model.CharFromLine(line);
    if (*start < 0) {
        return std::string();
    }
    return model.Range(*start, model.LineLength(*start));
}

LONG WindowHeight(HWND hwnd, LONG *cx) {
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    *cx = swp.cx;
    return swp.cy;
}

} // namespace

void MlePaint(HWND hwnd, const MleText &model, bool focused, LONG tabStop) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    LONG cx = 0;
    LONG cy = WindowHeight(hwnd, &cx);
    RECTL all{0, 0, cx, cy};
    WinFillRect(hps, &all, SYSCLR_ENTRYFIELD);
    Metrics m = Measure(hps);
    // The selection is half open, lo up to but not including hi, and the same whichever end the
    // cursor is at. With anchor and cursor equal nothing is selected.
    IPT lo = std::min(model.anchor, model.cursor), hi = std::max(model.anchor, model.cursor);
    LONG first = model.LineFromChar(model.firstChar);
    LONG lines = model.LineCount();
    // A last row that is cut by the bottom edge is still drawn: with a height of 16 and cy of 100,
    // row 6 starts at 96 and is painted.
    for (LONG line = first, row = 0; line < lines && row * m.height < cy; line++, row++) {
        IPT start = 0;
        std::string text = LineText(model, line, &start);
        std::vector<LONG> xs = Columns(m, text, tabStop);
        // Window coordinates grow upwards, so rows are taken down from cy. With cy 100, height 16
        // and descender 3, row 1 has its top at 84 and its baseline at 71.
        LONG top = cy - row * m.height;
        LONG base = top - m.height + m.descender;
        // Runs of characters between tabs and selection edges.
        size_t i = 0;
        while (i < text.size()) {
            IPT at = start + static_cast<IPT>(i);
            bool selected = at >= lo && at < hi;
            size_t j = i;
            // With "ab\tcd" starting at 10 and 11 to 13 selected, the runs are "a", "b", the tab
            // and "cd".
            while (j < text.size() && text[j] != '\t' && ((start + static_cast<IPT>(j) >= lo &&
                                                          start + static_cast<IPT>(j) < hi) == selected)) {
                j++;
            }
            // The selection test holds for character i itself, so an empty run can only mean a
            // tab; stepping over it keeps the loop moving.
            if (j == i) {
                j = i + 1; // a tab: only its selection shows
            }
            if (selected) {
                RECTL box{xs[i], top - m.height, xs[j], top};
                WinFillRect(hps, &box, SYSCLR_HILITEBACKGROUND);
            }
            if (text[i] != '\t') {
                GpiSetColor(hps, selected ? SYSCLR_HILITEFOREGROUND : SYSCLR_WINDOWTEXT);
                POINTL p{xs[i], base};
                GpiCharStringAt(hps, &p, static_cast<LONG>(j - i), &text[i]);
            }
            i = j;
        }
        if (focused && model.LineFromChar(model.cursor) == line) {
            LONG column = model.cursor - start;
            // A cursor after the last character takes the extra entry of xs.
            LONG x = xs[static_cast<size_t>(std::clamp<LONG>(column, 0, static_cast<LONG>(text.size())))];
            RECTL caret{x, top - m.height, x + 1, top};
            WinFillRect(hps, &caret, SYSCLR_WINDOWTEXT);
        }
    }
    if (focused && model.Length() == 0 && lines <= 1) {
        RECTL caret{kMargin, cy - m.height, kMargin + 1, cy};
        WinFillRect(hps, &caret, SYSCLR_WINDOWTEXT);
    }
    WinEndPaint(hps);
}

IPT MleCharFromPoint(HWND hwnd, const MleText &model, LONG x, LONG y, LONG tabStop) {
    HPS hps = WinGetPS(hwnd);
    Metrics m = Measure(hps);
    WinReleasePS(hps);
    LONG cx = 0;
    LONG cy = WindowHeight(hwnd, &cx);
    // The inverse of the row layout in MlePaint. With cy 100 and height 16, y from 99 to 84 is row
    // 0 and 83 is row 1. Points above the window count as the first visible row; points below it
    // give rows further down, which the clamp ends at the last line, so a drag outside the window
    // still finds a position.
    LONG row = y >= cy ? 0 : (cy - 1 - y) / m.height;
    LONG line = std::clamp<LONG>(model.LineFromChar(model.firstChar) + std::max<LONG>(row, 0), 0,
                                 std::max<LONG>(model.LineCount() - 1, 0));
    IPT start = 0;
    std::string text = LineText(model, line, &start);
    if (start < 0) {
        return model.Length();
    }
    std::vector<LONG> xs = Columns(m, text, tabStop);
    // The nearer edge of the character under x.
    for (size_t i = 0; i < text.size(); i++) {
        // For a character from 2 to 10 the middle is 6: x of 5 gives the position before it, 6 the
        // one after.
        if (x < (xs[i] + xs[i + 1]) / 2) {
            return start + static_cast<IPT>(i);
        }
    }
    return start + static_cast<IPT>(text.size());
}

void MleShowCursor(HWND hwnd, MleText &model) {
    HPS hps = WinGetPS(hwnd);
    Metrics m = Measure(hps);
    WinReleasePS(hps);
    LONG cx = 0;
    // Counts whole rows only, so the cursor's line is not left half cut at the bottom.
    LONG visible = std::max<LONG>(1, WindowHeight(hwnd, &cx) / m.height);
    LONG first = model.LineFromChar(model.firstChar);
    LONG line = model.LineFromChar(model.cursor);
    if (line < first) {
        first = line;
    } else if (line >= first + visible) {
        first = line - visible + 1;
    }
    IPT start = model.CharFromLine(first);
    model.firstChar = start >= 0 ? start : 0;
}

} // namespace pm
} // namespace host
