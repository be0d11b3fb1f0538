// Text speed of the host's fonts: cached glyphs drawn, text boxes of 80 characters, the first
// selection of a face at a new size, and the public font list after its first query.
#include <os2gpi.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

struct Space {
    HAB hab;
    HWND frame;
    HPS hps;
};

Space &Pm() {
    static Space s = [] {
        Space v{};
        v.hab = WinInitialize(0);
        WinCreateMsgQueue(v.hab, 0);
        ULONG flags = FCF_TITLEBAR;
        HWND client = NULLHANDLE;
        v.frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, nullptr, "bench", 0, NULLHANDLE, 0, &client);
        WinSetWindowPos(v.frame, HWND_TOP, 0, 0, 1000, 700, SWP_SIZE | SWP_SHOW);
        v.hps = WinGetPS(v.frame);
        return v;
    }();
    return s;
}

void SelectFace(HPS hps, const char *face, LONG extent, USHORT fontUse = 0) {
    static LONG lcid = 0;
    lcid++;
    FATTRS fa{};
    fa.usRecordLength = sizeof fa;
    strcpy(fa.szFacename, face);
    fa.lMaxBaselineExt = extent;
    fa.fsFontUse = fontUse;
    GpiCreateLogFont(hps, nullptr, lcid, &fa);
    GpiSetCharSet(hps, lcid);
}

const char kLine[] = "The quick brown fox jumps over the lazy dog; 0123456789 pack my box with liquor.";

// Glyphs a second, drawn from the cache at 13 to 20 pels.
void BM_CachedGlyphs(benchmark::State &state) {
    Space &s = Pm();
    SelectFace(s.hps, "Helv", static_cast<LONG>(state.range(0)));
    POINTL at{10, 100};
    if (GpiCharStringAt(s.hps, &at, 80, const_cast<PCH>(kLine)) == GPI_ERROR) {
        state.SkipWithError("no text output");
        return;
    }
    for (auto _ : state) {
        at = {10, 100};
        benchmark::DoNotOptimize(GpiCharStringAt(s.hps, &at, 80, const_cast<PCH>(kLine)));
    }
    state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_CachedGlyphs)->Arg(16)->Arg(20);

void BM_TextBox80(benchmark::State &state) {
    Space &s = Pm();
    SelectFace(s.hps, "WarpSans", 13);
    POINTL box[TXTBOX_COUNT];
    for (auto _ : state) {
        GpiQueryTextBox(s.hps, 80, const_cast<PCH>(kLine), TXTBOX_COUNT, box);
        benchmark::DoNotOptimize(box);
    }
}
BENCHMARK(BM_TextBox80);

// Each iteration selects an outline at a size not seen before: the file is opened and the
// strike's metrics built.
void BM_FirstSelection(benchmark::State &state) {
    Space &s = Pm();
    SelectFace(s.hps, "Times New Roman", 0, FATTR_FONTUSE_OUTLINE);
    static int next = 0;
    FONTMETRICS fm;
    for (auto _ : state) {
        int n = next++;
        SIZEF box{MAKEFIXED(10 + n % 50, 0), MAKEFIXED(10 + (n / 50) % 50, 0)};
        GpiSetCharBox(s.hps, &box);
        benchmark::DoNotOptimize(GpiQueryFontMetrics(s.hps, sizeof fm, &fm));
    }
}
BENCHMARK(BM_FirstSelection)->Iterations(1000)->Unit(benchmark::kMillisecond);

void BM_QueryAllFonts(benchmark::State &state) {
    Space &s = Pm();
    LONG n = 0;
    LONG all = GpiQueryFonts(s.hps, QF_PUBLIC, nullptr, &n, sizeof(FONTMETRICS), nullptr);
    std::vector<FONTMETRICS> fonts(static_cast<size_t>(all));
    for (auto _ : state) {
        n = all;
        GpiQueryFonts(s.hps, QF_PUBLIC, nullptr, &n, sizeof(FONTMETRICS), fonts.data());
        benchmark::DoNotOptimize(fonts.data());
    }
}
BENCHMARK(BM_QueryAllFonts)->Unit(benchmark::kMicrosecond);

} // namespace
