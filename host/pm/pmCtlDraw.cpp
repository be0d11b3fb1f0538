// Drawing shared by the built-in controls: fills, bevels and frames in the system colours,
// labels with mnemonic marks, and text measured and drawn in the control's font.
#include "pmControls.h"

namespace host {
namespace pm {
namespace ctl {

// The buffer holds one char more than the text because WinQueryWindowText ends it with a zero; the
// resize then drops that zero from the string.
std::string WindowText(HWND hwnd) {
    LONG n = WinQueryWindowTextLength(hwnd);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    WinQueryWindowText(hwnd, n + 1, text.data());
    text.resize(static_cast<size_t>(n));
    return text;
}

// The default procedure runs first, so the repaint shows whatever state the message changed. The
// null rectangle invalidates the whole window.
MRESULT DefAndRepaint(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    MRESULT answer = WinDefWindowProc(hwnd, msg, mp1, mp2);
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return answer;
}

// WinEndPaint is called only for a presentation space that WinBeginPaint gave. The update
// rectangle isn't passed on, so draw has to be ready to paint the whole window.
MRESULT PaintWith(HWND hwnd, const std::function<void(HPS)> &draw) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    if (hps != NULLHANDLE) {
        draw(hps);
        WinEndPaint(hps);
    }
    return nullptr;
}

void DrawNow(HWND hwnd, const std::function<void(HPS)> &draw) {
    if (!WinIsWindowVisible(hwnd)) {
        return;
    }
    HPS hps = WinGetPS(hwnd);
    draw(hps);
    WinReleasePS(hps);
}

// The right and top edges are exclusive. Empty or inverted rectangles draw nothing, so Bevel,
// Frame and DrawText needn't check for tiny sizes.
void Fill(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1, LONG color) {
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    RECTL r{x0, y0, x1, y1};
    WinFillRect(hps, &r, color);
}

// The y axis runs upwards, so the top row is yTop - 1. For a rectangle 0,0 to 10,5 the first
// colour takes row 4 and column 0 whole; the second gets row 0 from x 1 and column 9 up to y 3, so
// no corner is painted twice.
void Bevel(HPS hps, const RECTL &r, bool raised) {
    LONG light = raised ? SYSCLR_BUTTONLIGHT : SYSCLR_BUTTONDARK;
    LONG dark = raised ? SYSCLR_BUTTONDARK : SYSCLR_BUTTONLIGHT;
    Fill(hps, r.xLeft, r.yTop - 1, r.xRight, r.yTop, light);       // top
    Fill(hps, r.xLeft, r.yBottom, r.xLeft + 1, r.yTop, light);     // left
    Fill(hps, r.xLeft + 1, r.yBottom, r.xRight, r.yBottom + 1, dark); // bottom
    Fill(hps, r.xRight - 1, r.yBottom, r.xRight, r.yTop - 1, dark);   // right
}

void Frame(HPS hps, const RECTL &r, LONG color) {
    Fill(hps, r.xLeft, r.yTop - 1, r.xRight, r.yTop, color);
    Fill(hps, r.xLeft, r.yBottom, r.xRight, r.yBottom + 1, color);
    Fill(hps, r.xLeft, r.yBottom, r.xLeft + 1, r.yTop, color);
    Fill(hps, r.xRight - 1, r.yBottom, r.xRight, r.yTop, color);
}

// The first tab switches output to accel, and later tabs stay in it as characters. With mnemonics
// on, "~Save\tF2" gives text "Save", underline 0 and accel "F2"; with them off, tildes are kept as
// they are.
Label ParseLabel(const std::string &raw, bool mnemonics) {
    Label label;
    std::string *out = &label.text;
    for (size_t i = 0; i < raw.size(); i++) {
        char c = raw[i];
        if (c == '\t' && out == &label.text) {
            out = &label.accel;
            continue;
        }
        if (c == '~' && mnemonics) {
            if (i + 1 < raw.size() && raw[i + 1] == '~') {
                out->push_back('~');
                i++;
                continue;
            }
            // The index counts characters already written, not those of raw: "A~~~B" becomes "A~B"
            // with underline 2. Only the first mark in the text counts; later single tildes are
            // just dropped.
            if (out == &label.text && label.underline < 0 && i + 1 < raw.size()) {
                label.underline = static_cast<int>(label.text.size());
            }
            continue;
        }
        out->push_back(c);
    }
    return label;
}

TextSize Measure(HPS hps, const std::string &text) {
    TextSize size;
    FONTMETRICS fm{};
    if (GpiQueryFontMetrics(hps, sizeof fm, &fm)) {
        size.ascent = fm.lMaxAscender;
        size.descent = fm.lMaxDescender;
    }
    if (!text.empty()) {
        POINTL box[TXTBOX_COUNT];
        std::string copy = text;
        if (GpiQueryTextBox(hps, static_cast<LONG>(copy.size()), copy.data(), TXTBOX_COUNT, box)) {
            // The concatenation point is where a following string would start, so widths of
            // prefixes can be used as offsets in DrawText.
            size.width = box[TXTBOX_CONCAT].x;
        }
    }
    return size;
}

void DrawText(HPS hps, LONG x, LONG y, const std::string &text, LONG color, int underline) {
    if (text.empty()) {
        return;
    }
    GpiSetColor(hps, color);
    std::string copy = text;
    POINTL at{x, y};
    GpiCharStringAt(hps, &at, static_cast<LONG>(copy.size()), copy.data());
    // An index at the end of the text is possible, as "Save~\tF2" gives 4 for four characters; no
    // line is drawn then. Otherwise the line spans the difference between the widths of two
    // prefixes.
    if (underline >= 0 && static_cast<size_t>(underline) < text.size()) {
        LONG from = x + Measure(hps, text.substr(0, underline)).width;
        LONG to = x + Measure(hps, text.substr(0, underline + 1)).width;
        Fill(hps, from, y - 2, to, y - 1, color);
    }
}

void DrawLabel(HPS hps, const RECTL &r, const Label &label, LONG color, bool center) {
    TextSize size = Measure(hps, label.text);
    LONG x = center ? r.xLeft + (r.xRight - r.xLeft - size.width) / 2 : r.xLeft;
    LONG height = size.ascent + size.descent;
    // This is the baseline, not the bottom of the text. In a box from 0 to 30 with ascent 12 and
    // descent 4, y is 7 + 4 = 11, and the text fills 7 to 23.
    LONG y = r.yBottom + (r.yTop - r.yBottom - height) / 2 + size.descent;
    DrawText(hps, x, y, label.text, color, label.underline);
}

} // namespace ctl
} // namespace pm
} // namespace host
