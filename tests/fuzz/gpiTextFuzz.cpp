// Random bytes through the text calls: the first byte picks a code page and a font, the rest is
// measured by width table and text box and drawn into a window.
#include <os2gpi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Setup {
    HAB hab;
    HWND frame;
    HPS hps;
};

// The lambda runs on the first call only, so later inputs share one window, presentation space and
// set of fonts, and what one input sets on hps is still there for the next.
Setup &Once() {
    static Setup s = [] {
        Setup v{};
        v.hab = WinInitialize(0);
        WinCreateMsgQueue(v.hab, 0);
        ULONG flags = FCF_TITLEBAR;
        HWND client = NULLHANDLE;
        v.frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "fuzz", 0, NULLHANDLE, 0, &client);
        WinSetWindowPos(v.frame, HWND_TOP, 0, 0, 200, 100, SWP_SIZE | SWP_SHOW);
        v.hps = WinGetPS(v.frame);
        const char *faces[] = {"WarpSans", "Helv", "Symbol", "Times New Roman", "Courier", "No Face"};
        for (int i = 0; i < 6; i++) {
            FATTRS fa{};
            fa.usRecordLength = sizeof fa;
            strcpy(fa.szFacename, faces[i]);
            fa.lMaxBaselineExt = 10 + 3 * i;
            fa.fsSelection = static_cast<USHORT>(i & 1 ? FATTR_SEL_BOLD | FATTR_SEL_UNDERSCORE : FATTR_SEL_ITALIC);
            // Identifiers run from 1 to 6 because 0 names the default font; the fuzz target
            // selects by these numbers, so both must change together.
            GpiCreateLogFont(v.hps, nullptr, i + 1, &fa);
        }
        return v;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    Setup &s = Once();
    static const USHORT pages[] = {437, 850, 819, 1004, 1252, 1208};
    GpiSetCp(s.hps, pages[data[0] % 6]);
    // Gives 0 to 6, the default font or one made in Once: a first byte of 42 picks page 437 (42 %
    // 6 = 0) and font 5, Courier (42 >> 3 = 5).
    GpiSetCharSet(s.hps, (data[0] >> 3) % 7);
    if (data[0] & 0x80) {
        SIZEF box{MAKEFIXED(data[0] % 50, 0), MAKEFIXED(data[0] % 40, 0x8000)};
        GpiSetCharBox(s.hps, &box);
    }
    PCH text = reinterpret_cast<PCH>(const_cast<uint8_t *>(data + 1));
    // A one-byte input gives a count of 0 with text pointing just past the data, so nothing may be
    // read there.
    LONG n = static_cast<LONG>(size - 1);
    POINTL box[TXTBOX_COUNT];
    GpiQueryTextBox(s.hps, n, text, TXTBOX_COUNT, box);
    LONG widths[256];
    GpiQueryWidthTable(s.hps, 0, 256, widths);
    POINTL at{static_cast<LONG>(data[0]) - 100, 30};
    GpiCharStringAt(s.hps, &at, n, text);
    return 0;
}
