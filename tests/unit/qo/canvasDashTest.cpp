/* Canvas dashes: pattern strings converted to lengths at a line width, clamped to 1..255, and
 * Qo_GetDash's lists, patterns and messages with the buffers they keep or free. */
#include "qoFixture.h"

#include "qoCanvInt.h"

#include <string>
#include <vector>

namespace {

// Runs canvas dash strings through three stages: pattern symbols turned into on and off lengths, a
// string parsed into a Qo_Dash, and that record printed back as text. Convert copies the bytes out
// as unsigned values, since lengths above 127 would turn negative where char is signed; a count of
// 0 or -1 gives an empty vector. In a Qo_Dash the sign of number tells the form, a positive count
// of integers or a negated pattern length. A parse replaces what the record held, so a new record
// must start with number 0.
std::vector<int> Convert(const char *pattern, double width, int *countPtr) {
    char buf[64];
    int n = QoCanvDashConvert(buf, pattern, -1, width);
    *countPtr = n;
    std::vector<int> out;
    for (int i = 0; i < n; i++) {
        out.push_back((unsigned char)buf[i]);
    }
    return out;
}

// Each symbol gives a dash and then a gap of four widths: at width 3, '.' gives 6 and 12, '-'
// gives 18 and 12. A space only lengthens the gap before it, so "- " at width 1 gives 6 and 4 + 2,
// while a leading space has no gap to lengthen and the count is 0. A width of 0.2 counts as 1.
TEST(CanvasDash, ConvertTable) {
    struct {
        const char *pattern;
        double width;
        int count;
        std::vector<int> lengths;
    } cases[] = {
        {".-", 1, 4, {2, 4, 6, 4}},
        {".-", 3, 4, {6, 12, 18, 12}},
        {"- ", 1, 2, {6, 6}},
        {"_,", 2, 4, {16, 8, 8, 8}},
        {" .", 1, 0, {}},
        {".x", 1, -1, {}},
        {"", 1, 0, {}},
        {".", 0.2, 2, {2, 4}},
        /* From width 32 the lengths would pass 255: each is clamped. */
        {"_", 32, 2, {255, 128}},
        {"_-,.", 64, 8, {255, 255, 255, 255, 255, 255, 128, 255}},
        {"-   ", 60, 2, {255, 255}},
    };
    for (auto &c : cases) {
        int n;
        std::vector<int> got = Convert(c.pattern, c.width, &n);
        EXPECT_EQ(c.count, n) << c.pattern << " at " << c.width;
        if (n > 0) {
            EXPECT_EQ(c.lengths, got) << c.pattern << " at " << c.width;
        }
    }
}

class CanvasGetDash : public QoTest {};

// A leading blank makes " ." parse as a list, so its message is about an integer and not about the
// format. Every failed row must leave number at 0.
TEST_F(CanvasGetDash, ListsPatternsAndMessages) {
    struct {
        const char *value;
        int code;
        int number;
        const char *message;
    } cases[] = {
        {"", KEL_OK, 0, ""},
        {"5 3", KEL_OK, 2, ""},
        {"1 2 3 4 5 6 7", KEL_OK, 7, ""},
        {"-..", KEL_OK, -3, ""},
        {"-.-.-.-.-", KEL_OK, -9, ""},
        {".x", KEL_ERROR, 0,
         "bad dash list \".x\": must be a list of integers or a format like \"-..\""},
        {" .", KEL_ERROR, 0, "expected integer in the range 1..255 but got \".\""},
        {"5 0", KEL_ERROR, 0, "expected integer in the range 1..255 but got \"0\""},
        {"256", KEL_ERROR, 0, "expected integer in the range 1..255 but got \"256\""},
        {"{1 2", KEL_ERROR, 0,
         "bad dash list \"{1 2\": must be a list of integers or a format like \"-..\""},
    };
    for (auto &c : cases) {
        Qo_Dash dash;
        dash.number = 0;
        Kel_ResetResult(interp());
        EXPECT_EQ(c.code, Qo_GetDash(interp(), c.value, &dash)) << c.value;
        EXPECT_EQ(c.number, dash.number) << c.value;
        EXPECT_EQ(std::string(c.message), Kel_GetStringResult(interp())) << c.value;
        QoCanvFreeDash(&dash);
    }
}

TEST_F(CanvasGetDash, ReplacingAHeapDashFreesItsBuffer) {
    /* Runs under the leak checker: every replaced buffer must be released. */
    Qo_Dash dash;
    dash.number = 0;
    const char *values[] = {"1 2 3 4 5 6 7 8 9", "-.-.-.-.-.", "_,_,_,_,_,_",
                            "1 2 3 4 5 6 7 8 9 10", ".x", "-.-.-.-.-.", "", "3 4"};
    for (const char *v : values) {
        Kel_ResetResult(interp());
        // The return code is ignored because ".x" is meant to fail, and even then the old buffer
        // has to go.
        Qo_GetDash(interp(), v, &dash);
    }
    EXPECT_EQ(2, dash.number);
    EXPECT_EQ(3, dash.pattern.array[0]);
    QoCanvFreeDash(&dash);
}

TEST_F(CanvasGetDash, PrintedBack) {
    Qo_Dash dash;
    dash.number = 0;
    struct {
        const char *value, *printed;
    } cases[] = {{"1 2 3", "1 2 3"}, {"-..", "-.."}, {"", ""}, {"255 1", "255 1"},
                 {"-.-.-.-.-.-", "-.-.-.-.-.-"}};
    for (auto &c : cases) {
        ASSERT_EQ(KEL_OK, Qo_GetDash(interp(), c.value, &dash));
        // Reset for each row: it stays NULL when the text needs no freeing.
        Kel_FreeProc *freeProc = NULL;
        const char *text = QoCanvasDashPrintProc(NULL, NULL, (char *)&dash, 0, &freeProc);
        EXPECT_STREQ(c.printed, text);
        if (freeProc != NULL) {
            Kel_Free((char *)text);
        }
    }
    QoCanvFreeDash(&dash);
}

} // namespace
