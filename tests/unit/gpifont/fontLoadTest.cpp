// Loading fonts on first use, in a fresh child process: counting or listing names opens no file,
// the list is the same before and after every font has drawn, each font file is mapped once.
#include "fontTestSupport.h"

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using fonttest::FontTest;

constexpr char kChildVar[] = "GPIFONT_LOAD_CHILD";

// The font files mapped into this process, with the number of mappings of each.
std::map<std::string, int> MappedFontFiles() {
    std::map<std::string, int> files;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        size_t at = line.find("/usr/share/fonts/");
        if (at != std::string::npos) {
            files[line.substr(at)]++;
        }
    }
    return files;
}

bool SameRecords(const std::vector<FONTMETRICS> &a, const FONTMETRICS *b, size_t n) {
    return a.size() == n && memcmp(a.data(), b, n * sizeof(FONTMETRICS)) == 0;
}

TEST(FontLoad, FreshProcessLoadsOnFirstUse) {
    if (getenv(kChildVar) != nullptr) {
        GTEST_SKIP() << "in the child";
    }
    pid_t pid = fork();
    if (pid == 0) {
        setenv(kChildVar, "1", 1);
        execl("/proc/self/exe", "test_gpifont", "--gtest_filter=FontLoadChild.*",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's tests failed";
}

class FontLoadChild : public FontTest {
  protected:
    void SetUp() override {
        if (getenv(kChildVar) == nullptr) {
            GTEST_SKIP() << "runs in a fresh child only";
        }
        FontTest::SetUp();
    }
    void TearDown() override {
        if (getenv(kChildVar) != nullptr) {
            FontTest::TearDown();
        }
    }

    // Draws and measures in every published font: strikes as they are, outlines at two boxes,
    // plain and with simulated bold and italic.
    void UseEveryFont(LONG count) {
        LONG lcid = 1;
        const char text[] = "Hg x0 The quick brown fox";
        for (LONG match = 1; match <= count; match++) {
            for (USHORT sel : {USHORT(0), USHORT(FATTR_SEL_BOLD | FATTR_SEL_ITALIC)}) {
                for (LONG box : {0, 13, 31}) {
                    ASSERT_EQ(Select(lcid, "", 0, 0, sel, 0, match), FONT_MATCH);
                    SIZEF size{MAKEFIXED(box, 0), MAKEFIXED(box, 0)};
                    if (box > 0) {
                        GpiSetCharBox(hps_, &size);
                    }
                    Metrics();
                    LONG widths[256];
                    EXPECT_TRUE(GpiQueryWidthTable(hps_, 0, 256, widths));
                    POINTL at{0, 40};
                    EXPECT_EQ(GpiCharStringAt(hps_, &at, sizeof text - 1, const_cast<PCH>(text)), GPI_OK);
                    GpiSetCharSet(hps_, LCID_DEFAULT);
                    GpiDeleteSetId(hps_, lcid);
                    GpiResetPS(hps_, GRES_ALL);
                }
            }
        }
    }
};

TEST_F(FontLoadChild, ListsAgreeBeforeAndAfterUseAndFilesAreMappedOnce) {
    EXPECT_TRUE(MappedFontFiles().empty()) << "no font file is opened before a font is used";
    LONG none = 0;
    LONG count = GpiQueryFonts(hps_, QF_PUBLIC, nullptr, &none, sizeof(FONTMETRICS), nullptr);
    ASSERT_GT(count, 100);
    EXPECT_TRUE(MappedFontFiles().empty()) << "counting the fonts opens no file";
    // Records as long as the names (with registry and code page) need no metrics either.
    const LONG headSize = offsetof(FONTMETRICS, lEmHeight);
    std::vector<char> heads(static_cast<size_t>(count * headSize));
    LONG got = count;
    EXPECT_EQ(GpiQueryFonts(hps_, QF_PUBLIC, nullptr, &got, headSize,
                            reinterpret_cast<PFONTMETRICS>(heads.data())),
              0);
    EXPECT_EQ(got, count);
    EXPECT_TRUE(MappedFontFiles().empty()) << "listing the names opens no file";

    // Courier's strikes are one file each: a match for the extent of its first strike opens
    // no later one, neither does the presentation parameter of its first strike's size.
    LONG one = 1;
    FONTMETRICS firstCourier{};
    GpiQueryFonts(hps_, QF_PUBLIC, "Courier", &one, sizeof firstCourier, &firstCourier);
    ASSERT_EQ(one, 1);
    ASSERT_EQ(MappedFontFiles().size(), 1u) << "one record, one file";
    ASSERT_EQ(Select(1, "Courier", firstCourier.lMaxBaselineExt), FONT_MATCH);
    EXPECT_EQ(Metrics().lMatch, firstCourier.lMatch);
    GpiSetCharSet(hps_, LCID_DEFAULT);
    GpiDeleteSetId(hps_, 1);
    EXPECT_EQ(MappedFontFiles().size(), 1u) << "the later strikes are not opened";
    HWND w = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "", 0, 0, 0, 10, 10, NULLHANDLE, HWND_TOP, 1,
                             nullptr, nullptr);
    std::string pp = std::to_string(firstCourier.sNominalPointSize / 10) + ".Courier";
    ASSERT_TRUE(WinSetPresParam(w, PP_FONTNAMESIZE, static_cast<ULONG>(pp.size() + 1),
                                const_cast<char *>(pp.c_str())));
    HPS wps = WinGetPS(w);
    FONTMETRICS shown{};
    EXPECT_TRUE(GpiQueryFontMetrics(wps, sizeof shown, &shown));
    EXPECT_EQ(shown.lMatch, firstCourier.lMatch) << pp;
    WinReleasePS(wps);
    WinDestroyWindow(w);
    EXPECT_EQ(MappedFontFiles().size(), 1u) << "the later strikes are not opened for " << pp;

    // One face listed first opens only that face's files.
    std::vector<FONTMETRICS> courierFirst = Fonts("Courier");
    ASSERT_EQ(courierFirst.size(), 7u);
    for (const auto &file : MappedFontFiles()) {
        EXPECT_TRUE(file.first.find("/cour") != std::string::npos ||
                    file.first.find("/NimbusMonoPS-Regular") != std::string::npos)
            << file.first;
    }
    std::vector<FONTMETRICS> before = Fonts(nullptr);
    ASSERT_EQ(static_cast<LONG>(before.size()), count);
    UseEveryFont(count);
    std::vector<FONTMETRICS> after = Fonts(nullptr);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) {
        EXPECT_EQ(memcmp(&before[i], &after[i], sizeof(FONTMETRICS)), 0)
            << "font " << i << " " << fonttest::Describe(before[i]) << " vs "
            << fonttest::Describe(after[i]);
    }
    for (size_t i = 0; i < after.size(); i++) {
        EXPECT_EQ(memcmp(&heads[i * headSize], &after[i], headSize), 0) << "the names of font " << i;
    }
    size_t first = 0;
    while (first < after.size() && strcmp(after[first].szFacename, "Courier") != 0) {
        first++;
    }
    ASSERT_LE(first + courierFirst.size(), after.size());
    EXPECT_TRUE(SameRecords(courierFirst, &after[first], courierFirst.size()))
        << "a face listed alone first is listed the same within the whole list";

    // Every size of a file (WarpSans' nine strikes and outline sizes of DejaVuSans.ttf among
    // them) shares one mapping of it.
    std::map<std::string, int> files = MappedFontFiles();
    EXPECT_EQ(files["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"], 1);
    for (const auto &file : files) {
        EXPECT_EQ(file.second, 1) << file.first;
    }
}

} // namespace
