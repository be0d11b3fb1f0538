// System bitmaps, drawn from our own text pictures: the menu check mark and the 4 x 3 grid of
// check-box and radio-button cells (off, on, both pressed) at 4 bits a pel.
#include "gpiState.h"

#include <cstring>

namespace {

using namespace host::gpi;

constexpr int kCell = 13;

// Cell pictures, top row first. Indices of the 16-colour table: 0 light, 7 mark, 8 dark,
// C background, D extra-dark, E extra-light, F field.
const char *const kCheckBox[kCell] = {
    "8888888888880", "8DDDDDDDDDDE0", "8DFFFFFFFFFE0", "8DFFFFFFFFFE0", "8DFFFFFFFFFE0",
    "8DFFFFFFFFFE0", "8DFFFFFFFFFE0", "8DFFFFFFFFFE0", "8DFFFFFFFFFE0", "8DFFFFFFFFFE0",
    "8DFFFFFFFFFE0", "8EEEEEEEEEEE0", "0000000000000",
};
const char *const kCheckMark[kCell] = {
    ".............", ".............", ".............", ".........7...", "........77...",
    "...7...777...", "...77.777....", "...77777.....", "....777......", ".....7.......",
    ".............", ".............", ".............",
};
const char *const kRadio[kCell] = {
    "CCCC88888CCCC", "CC88DDDDD88CC", "C8DDFFFFFDD0C", "C8DFFFFFFFE0C", "8DFFFFFFFFFE0",
    "8DFFFFFFFFFE0", "8DFFFFFFFFFE0", "8DFFFFFFFFFE0", "8DFFFFFFFFFE0", "C8DFFFFFFFE0C",
    "C8EEFFFFFEE0C", "CC00EEEEE00CC", "CCCC00000CCCC",
};
const char *const kRadioDot[kCell] = {
    ".............", ".............", ".............", ".............", ".....777.....",
    "....77777....", "....77777....", "....77777....", ".....777.....", ".............",
    ".............", ".............", ".............",
};
const char *const kSpare[kCell] = {
    "CCCCCCCCCCCCC", "CCCCCCCCCCCCC", "CCCCCCCCCCCCC", "CCCCCCCCCCCCC", "CCCCCCCCCCCCC",
    "CCCCCCCCCCCCC", "CCCCCCCCCCCCC", "CCCCCCCCCCCCC", "CCCCCCCCCCCCC", "CCCCCCCCCCCCC",
    "CCCCCCCCCCCCC", "CCCCCCCCCCCCC", "CCCCCCCCCCCCC",
};

// The menu check mark at 1 bit: 'X' is 1.
const char *const kMenuCheck[9] = {
    "........X", ".......XX", "......XXX", "X....XXX.", "XX..XXX..",
    "XXXXXX...", ".XXXX....", "..XX.....", ".........",
};

uint32_t Hex(char c) { return c >= 'A' ? static_cast<uint32_t>(c - 'A' + 10) : static_cast<uint32_t>(c - '0'); }

// Draws one cell whose top-left pel is at column cx, row cy from the top.
void DrawCell(Pixels &px, int col, int row, const char *const *base, const char *const *mark,
              bool pressed) {
    for (int r = 0; r < kCell; ++r) {
        LONG y = px.height - 1 - (row * kCell + r);
        for (int c = 0; c < kCell; ++c) {
            char ch = base[r][c];
            if (mark != nullptr && mark[r][c] != '.') {
                ch = mark[r][c];
            }
            if (pressed && ch == 'F') {
                ch = 'C';
            }
            px.Row(y)[col * kCell + c] = Hex(ch);
        }
    }
}

} // namespace

extern "C" {

HBITMAP WinGetSysBitmap(HWND hwndDesktop, ULONG ibm) {
    (void)hwndDesktop;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (ibm == SBMP_CHECKBOXES) {
        BitmapPtr bm = NewBitmap(4 * kCell, 3 * kCell, 1, 4);
        for (int col = 0; col < 4; ++col) {
            bool on = col % 2 == 1, pressed = col >= 2;
            DrawCell(bm->px, col, 0, kCheckBox, on ? kCheckMark : nullptr, pressed);
            DrawCell(bm->px, col, 1, kRadio, on ? kRadioDot : nullptr, pressed);
            DrawCell(bm->px, col, 2, kSpare, nullptr, false);
        }
        return bm->handle;
    }
    if (ibm == SBMP_MENUCHECK) {
        BitmapPtr bm = NewBitmap(9, 9, 1, 1);
        for (int r = 0; r < 9; ++r) {
            for (int c = 0; c < 9; ++c) {
                bm->px.Row(8 - r)[c] = kMenuCheck[r][c] == 'X' ? 1 : 0;
            }
        }
        return bm->handle;
    }
    return NULLHANDLE;
}

} // extern "C"
