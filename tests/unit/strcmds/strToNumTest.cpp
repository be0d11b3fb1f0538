// Tests of the prefix conversions to 32-bit integers and to doubles: bases, signs, where
// conversion stops, and saturation on overflow.
#include "kelInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Each test walks a table, converts the text and compares three results: the value, the number of
// characters taken, computed as end minus text, and a flag for a value out of range. The two
// integer tests share IntCase; the double test has its own row type. Because value is a long, the
// rows up to 4294967295 need a long wider than 32 bits.
struct IntCase {
    const char *text;
    int base;
    long value;
    int consumed;
    int overflow;
};

TEST(StrToNum, Unsigned) {
    const IntCase cases[] = {
        {"42", 10, 42, 2, 0},
        {"  42x", 10, 42, 4, 0},
        {"0x1F", 0, 31, 4, 0},
        {"0x1F", 16, 31, 4, 0},
        {"1F", 16, 31, 2, 0},
        {"0x", 0, 0, 1, 0},
        {"0xg", 16, 0, 1, 0},
        {"017", 0, 15, 3, 0},
        {"019", 0, 1, 2, 0},
        {"4294967295", 10, 4294967295L, 10, 0},
        {"4294967296", 10, 4294967295L, 10, 1},
        {"-1", 10, 4294967295L, 2, 0},
        {"+7", 10, 7, 2, 0},
        {"", 10, 0, 0, 0},
        {"-", 10, 0, 0, 0},
        {"abc", 10, 0, 0, 0},
    };
    // With base 0, "019" is octal and stops at the 9, giving 1 after two characters. "0x" without
    // a hex digit yields just the "0". "-1" wraps to 4294967295 and is not an overflow.
    for (const IntCase &c : cases) {
        const char *end;
        int overflow;
        unsigned long value = KelStrToUL32(c.text, &end, c.base, &overflow);
        EXPECT_EQ(static_cast<long>(value), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
        EXPECT_EQ(overflow, c.overflow) << c.text;
    }
}

TEST(StrToNum, Signed) {
    const IntCase cases[] = {
        {"42", 10, 42, 2, 0},
        {"-42", 10, -42, 3, 0},
        {"2147483647", 10, 2147483647L, 10, 0},
        {"2147483648", 10, 2147483647L, 10, 1},
        {"-2147483648", 10, -2147483648L, 11, 0},
        {"-2147483649", 10, -2147483648L, 11, 1},
        {"99999999999999999999", 10, 2147483647L, 20, 1},
        {"-0x10", 0, -16, 5, 0},
        {"ff", 16, 255, 2, 0},
        {" \t12", 10, 12, 4, 0},
        {"x", 10, 0, 0, 0},
    };
    // An overflowing number is still consumed whole: "2147483648" gives 2147483647, ten characters
    // and the flag.
    for (const IntCase &c : cases) {
        const char *end;
        int overflow;
        long value = KelStrToL32(c.text, &end, c.base, &overflow);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
        EXPECT_EQ(overflow, c.overflow) << c.text;
    }
}

TEST(StrToNum, Double) {
    struct {
        const char *text;
        double value;
        int consumed;
        int rangeError;
    } cases[] = {
        {"1.5", 1.5, 3, 0},
        {" -2.5e2x", -250.0, 7, 0},
        {"1e", 1.0, 1, 0},
        {"1e+", 1.0, 1, 0},
        {".5", 0.5, 2, 0},
        {"5.", 5.0, 2, 0},
        {".", 0.0, 0, 0},
        {"inf", 0.0, 0, 0},
        {"0x10", 0.0, 1, 0},
        {"1e400", HUGE_VAL, 5, 1},
        {"1e-400", 0.0, 6, 1},
    };
    // An exponent without digits is left unread, so "1e+" takes one character. Underflow sets the
    // flag too, with 0 as the value.
    for (const auto &c : cases) {
        const char *end;
        int rangeError;
        double value = KelStrToD(c.text, &end, &rangeError);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
        EXPECT_EQ(rangeError, c.rangeError) << c.text;
    }
}

TEST(StrToNum, LongDoubleText) {
    // A hundred ones are about 1.1e99, just above the bound checked below.
    std::string text(100, '1');
    text += ".5";
    const char *end;
    int rangeError;
    double value = KelStrToD(text.c_str(), &end, &rangeError);
    EXPECT_EQ(end, text.c_str() + text.size());
    EXPECT_EQ(rangeError, 0);
    EXPECT_GT(value, 1e99);
}

} // namespace
