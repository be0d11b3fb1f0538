// Tests of number formatting and index parsing: doubles at each print precision, the
// precision values accepted and refused, decimal integers, the integer look-alike test,
// "end"-relative indices and the octal hint.
#include "kelInt.h"
#include "kelTestInterp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The caller supplies the buffer, which must have KEL_DOUBLE_SPACE bytes. The precision is not an
// argument: it is whatever KelSetPrecisionText set last.
std::string Print(double value) {
    char buffer[KEL_DOUBLE_SPACE];
    Kel_PrintDouble(nullptr, value, buffer);
    return buffer;
}

std::string PrecisionText() {
    char buffer[KEL_PRECISION_SPACE];
    KelGetPrecisionText(buffer);
    return buffer;
}

// Each test that changes the precision puts the default back.
class PrecisionTest : public ::testing::Test {
protected:
    // The precision is set without naming an interpreter, so it outlasts each test and would
    // change what later ones print.
    void TearDown() override { ASSERT_EQ(KelSetPrecisionText("12"), KEL_OK); }
};

// A whole number gets ".0", so that its text still reads as a double: 100 prints as "100.0". With
// twelve digits 123456789012 just fits, while 1234567890123 has thirteen and turns to exponent
// form. Exponent forms, inf and nan get no ".0".
TEST_F(PrecisionTest, DefaultPrecisionPrintsTwelveDigitsAndAPointOrExponent) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {1.0, "1.0"},
        {1e20, "1e+20"},
        {1.0 / 3.0, "0.333333333333"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {-2.5, "-2.5"},
        {1e-5, "1e-05"},
        {123456789012.0, "123456789012.0"},
        {1234567890123.0, "1.23456789012e+12"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {1.7976931348623157e308, "1.79769313486e+308"},
    };
    EXPECT_EQ(PrecisionText(), "12");
    for (const Case &c : cases) {
        EXPECT_EQ(Print(c.value), c.text);
    }
}

// Values exactly halfway go to the even digit: at one digit 1.5 gives 2, 0.25 gives 0.2 and 15
// gives 2e+01. At 17 digits the stored value of 0.1 shows its rounding, which 15 digits still
// hide. "05" means five digits.
TEST_F(PrecisionTest, EachPrecisionFromOneToSeventeen) {
    struct Case {
        const char *precision;
        double value;
        const char *text;
    } cases[] = {
        {"1", 1.5, "2.0"},
        {"1", 0.25, "0.2"},
        {"1", 15.0, "2e+01"},
        {"2", 1.0 / 3.0, "0.33"},
        {"6", 1.0 / 3.0, "0.333333"},
        {"6", 1234567.0, "1.23457e+06"},
        {"15", 0.1, "0.1"},
        {"17", 0.1, "0.10000000000000001"},
        {"17", 1e16, "10000000000000000.0"},
        {"17", 1.0, "1.0"},
        {"05", 1.0 / 3.0, "0.33333"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(KelSetPrecisionText(c.precision), KEL_OK) << c.precision;
        EXPECT_EQ(Print(c.value), c.text) << c.precision;
    }
    for (int digits = 1; digits <= 17; digits++) {
        std::string text = std::to_string(digits);
        ASSERT_EQ(KelSetPrecisionText(text.c_str()), KEL_OK);
        EXPECT_EQ(PrecisionText(), text);
        // A long case on purpose: sign, point, up to 17 digits and a three-digit exponent come to
        // 24 characters. The size must stay below KEL_DOUBLE_SPACE to leave room for the
        // terminator.
        std::string printed = Print(-1.2345678901234567e-300);
        EXPECT_LT(printed.size(), static_cast<size_t>(KEL_DOUBLE_SPACE));
    }
}

// The number is kept, not the text that was given, so "007" reads back as "7".
TEST_F(PrecisionTest, PrecisionTextIsRewrittenWithoutLeadingZeros) {
    ASSERT_EQ(KelSetPrecisionText("007"), KEL_OK);
    EXPECT_EQ(PrecisionText(), "7");
}

// Starts from 9 and not from the default 12, so a refused value that reset the precision would
// show. The list has both neighbours of the range 1 to 17, signs, blanks, trailing text, a number
// too large for an integer, and null.
TEST_F(PrecisionTest, ImproperValuesAreRefusedAndChangeNothing) {
    ASSERT_EQ(KelSetPrecisionText("9"), KEL_OK);
    const char *refused[] = {"0",  "18", "5x", "-1", "",    " 5", "5 ",
                             "+5", "1.0", "99999999999999999999999", "0x5", nullptr};
    for (const char *value : refused) {
        EXPECT_EQ(KelSetPrecisionText(value), KEL_ERROR) << (value ? value : "(null)");
        EXPECT_EQ(PrecisionText(), "9");
    }
    // The printing still uses nine digits, so the number in force is unchanged and not just its
    // text.
    EXPECT_EQ(Print(1.0 / 3.0), "0.333333333");
}

TEST(FormatInt, DecimalTextAndLength) {
    struct Case {
        long value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {1234567890, "1234567890"},
        {2147483647L, "2147483647"},
        {-2147483647L - 1, "-2147483648"},
        {LONG_MAX, "9223372036854775807"},
        {LONG_MIN, "-9223372036854775808"},
    };
    for (const Case &c : cases) {
        char buffer[32];
        // Fills the buffer with a visible character, so that a missing terminator shows up as
        // extra text.
        std::memset(buffer, 'x', sizeof(buffer));
        int length = KelFormatInt(buffer, c.value);
        EXPECT_STREQ(buffer, c.text);
        // The returned length leaves out the terminator. LONG_MIN is the delicate row: its
        // positive counterpart does not fit in a long, so negating it first would overflow.
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
    }
}

// A length of -1 means up to the terminator; otherwise only that many bytes count, so "12.5" with
// length 2 is seen as "12" and passes. It is a look at the start, not a full parse: "12abc"
// passes, while a point or an exponent after the digits does not. Null gives 0 whatever the
// length.
TEST(LooksLikeInt, Table) {
    struct Case {
        const char *bytes;
        int length;
        int expected;
    } cases[] = {
        {" -12", -1, 1}, {"12abc", -1, 1}, {"12.5", -1, 0}, {"1e3", -1, 0}, {"1E3", -1, 0},
        {"+", -1, 0},    {"", -1, 0},      {nullptr, -1, 0}, {nullptr, 5, 0}, {"12.5", 2, 1},
        {"\t+7 ", -1, 1}, {"   ", -1, 0},  {"0x10", -1, 1}, {"-", -1, 0},   {"abc", -1, 0},
        {"99", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KelLooksLikeInt(c.bytes, c.length), c.expected)
            << (c.bytes ? c.bytes : "(null)") << " " << c.length;
    }
}

// The test is only for a leading zero followed by decimal digits, after an optional sign and
// blanks. So "07" and "0" also give 1 although they are proper octal, which means the answer is
// useful only once parsing has already failed.
TEST(CheckBadOctal, Table) {
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"08", 1},   {" -09 ", 1}, {"+07", 1}, {"0", 1},    {"0189", 1},
        {"8", 0},    {"0x1g", 0},  {"009a", 0}, {"", 0},    {"09 x", 0},
    };
    for (const Case &c : cases) {
        // Without an interpreter the answer is the same and no message is written.
        EXPECT_EQ(KelCheckBadOctal(nullptr, c.text), c.expected) << c.text;
        TestInterp interp;
        // Puts a message in place first, because the hint is added to the end of the result and
        // does not replace it.
        Kel_AppendResult(interp.interp(), "msg", static_cast<char *>(nullptr));
        EXPECT_EQ(KelCheckBadOctal(interp.interp(), c.text), c.expected);
        EXPECT_EQ(interp.result(),
                  c.expected ? "msg (looks like invalid octal number)" : "msg");
    }
}

// "end" stands for 10 here and may be shortened to "e" or "en". Offsets use the integer syntax, so
// end-0x10 is 10 - 16 = -6 and "010" is octal 8. Results are not limited to a range: end-12 gives
// -2, and callers have to deal with that.
TEST(GetIntForIndex, AcceptedIndices) {
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"end", 10},  {"e", 10},      {"en", 10},   {"end-1", 9},  {"end-0", 10},
        {"end-12", -2}, {"end-0x10", -6}, {"5", 5}, {" 7 ", 7},    {"-3", -3},
        {"0x10", 16}, {"010", 8},
    };
    for (const Case &c : cases) {
        Kel_Obj *objPtr = Kel_NewStringObj(c.text, -1);
        Kel_IncrRefCount(objPtr);
        TestInterp interp;
        // Not among the expected results, so an index that was never stored is noticed.
        int index = INT_MIN;
        EXPECT_EQ(KelGetIntForIndex(interp.interp(), objPtr, 10, &index), KEL_OK) << c.text;
        EXPECT_EQ(index, c.expected) << c.text;
        EXPECT_EQ(interp.result(), "");
        Kel_DecrRefCount(objPtr);
    }

    // A value that is an integer already is taken as it is, and no interpreter is needed for
    // success.
    Kel_Obj *intPtr = Kel_NewIntObj(4);
    Kel_IncrRefCount(intPtr);
    int index = 0;
    EXPECT_EQ(KelGetIntForIndex(nullptr, intPtr, 10, &index), KEL_OK);
    EXPECT_EQ(index, 4);
    Kel_DecrRefCount(intPtr);
}

// The message depends on how far parsing got. If the text is neither an integer nor begins as
// end-, the whole index is quoted. After "end-", only the offset is parsed, so "end-x" complains
// about "-x".
TEST(GetIntForIndex, RefusedIndicesAndTheirMessages) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"end+1", "bad index \"end+1\": must be integer or end?-integer?"},
        {"ned", "bad index \"ned\": must be integer or end?-integer?"},
        {"endx", "bad index \"endx\": must be integer or end?-integer?"},
        {"ends", "bad index \"ends\": must be integer or end?-integer?"},
        {"", "bad index \"\": must be integer or end?-integer?"},
        {"1.5", "bad index \"1.5\": must be integer or end?-integer?"},
        {"08", "bad index \"08\": must be integer or end?-integer? (looks like invalid octal number)"},
        {" -09", "bad index \" -09\": must be integer or end?-integer? (looks like invalid octal number)"},
        {"end-x", "expected integer but got \"-x\""},
        {"end-", "expected integer but got \"-\""},
        {"end-08", "expected integer but got \"-08\" (looks like invalid octal number)"},
    };
    for (const Case &c : cases) {
        Kel_Obj *objPtr = Kel_NewStringObj(c.text, -1);
        Kel_IncrRefCount(objPtr);
        TestInterp interp;
        // Must still be there afterwards: a refused index leaves the caller's variable alone.
        int index = 1234;
        EXPECT_EQ(KelGetIntForIndex(interp.interp(), objPtr, 10, &index), KEL_ERROR) << c.text;
        EXPECT_EQ(interp.result(), c.message);
        EXPECT_EQ(index, 1234);
        // Without an interpreter the failure is reported by the return value alone.
        EXPECT_EQ(KelGetIntForIndex(nullptr, objPtr, 10, &index), KEL_ERROR);
        Kel_DecrRefCount(objPtr);
    }
}

} // namespace

namespace {

// The hint comes only with a leading zero followed by decimal digits: "08" and " -0779 " get it,
// "8x" and "0x" don't. The text is quoted with its blanks.
TEST(BadOctalHint, IntegerParseErrorsCarryTheHint) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"08", "expected integer but got \"08\" (looks like invalid octal number)"},
        {" -0779 ", "expected integer but got \" -0779 \" (looks like invalid octal number)"},
        {"8x", "expected integer but got \"8x\""},
        {"0x", "expected integer but got \"0x\""},
    };
    for (const Case &c : cases) {
        // The string and the value routes each get their own interpreter, so a message left by the
        // first can't make the second pass.
        TestInterp stringInterp;
        int value;
        EXPECT_EQ(Kel_GetInt(stringInterp.interp(), c.text, &value), KEL_ERROR);
        EXPECT_EQ(stringInterp.result(), c.message);

        TestInterp objInterp;
        Kel_Obj *objPtr = Kel_NewStringObj(c.text, -1);
        Kel_IncrRefCount(objPtr);
        EXPECT_EQ(Kel_GetIntFromObj(objInterp.interp(), objPtr, &value), KEL_ERROR);
        EXPECT_EQ(objInterp.result(), c.message);
        Kel_DecrRefCount(objPtr);
    }
}

} // namespace
