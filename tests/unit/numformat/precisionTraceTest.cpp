// Tests of the kel_precision variable: reads show the process-wide precision, writes
// change it or are refused with the variable put back, and an unset variable comes back.
#include "kelInt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A fresh interpreter is made for each test, which writes kel_precision through Kel_SetVar2 and
// checks the outcome by reading the variable back and, in some tests, by printing a double. The
// precision belongs to the process and outlives Kel_DeleteInterp, so TearDown sets it back to 12,
// the value the next test expects to start from. Read turns a missing variable into "(none)", so a
// failed lookup shows up as a plain mismatch instead of a string built from null.
class PrecisionVarTest : public ::testing::Test {
protected:
    void SetUp() override { interp = Kel_CreateInterp(); }
    void TearDown() override {
        Kel_DeleteInterp(interp);
        ASSERT_EQ(KelSetPrecisionText("12"), KEL_OK);
    }
    std::string Read() {
        const char *value = Kel_GetVar2(interp, "kel_precision", nullptr, KEL_GLOBAL_ONLY);
        return value != nullptr ? value : "(none)";
    }
    std::string Print(double value) {
        char buffer[KEL_DOUBLE_SPACE];
        Kel_PrintDouble(interp, value, buffer);
        return buffer;
    }
    Kel_Interp *interp = nullptr;
};

TEST_F(PrecisionVarTest, ReadShowsThePrecision) {
    EXPECT_EQ(Read(), "12");
    ASSERT_EQ(KelSetPrecisionText("4"), KEL_OK);
    EXPECT_EQ(Read(), "4");
}

TEST_F(PrecisionVarTest, AcceptedValuesChangeThePrintedDigits) {
    struct Case {
        const char *value;
        const char *readBack;
        const char *third;
    } cases[] = {
        {"1", "1", "0.3"}, {"6", "6", "0.333333"}, {"017", "17", "0.33333333333333331"},
        {"12", "12", "0.333333333333"},
    };
    // The text "017" is taken as decimal 17, not octal 15, and reads back without its zero. At 17
    // digits one third shows the tail of the nearest double, 0.33333333333333331.
    for (const Case &c : cases) {
        ASSERT_NE(Kel_SetVar2(interp, "kel_precision", nullptr, c.value,
                              KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG),
                  nullptr)
            << Kel_GetStringResult(interp);
        EXPECT_EQ(Read(), c.readBack);
        EXPECT_EQ(Print(1.0 / 3.0), c.third);
    }
}

TEST_F(PrecisionVarTest, RefusedValuesKeepTheOldPrecision) {
    // 7 differs from the starting 12, so the checks below tell a kept value from one reset to the
    // default.
    ASSERT_NE(Kel_SetVar2(interp, "kel_precision", nullptr, "7", KEL_GLOBAL_ONLY), nullptr);
    const char *refused[] = {"0", "18", "5x", "-1", "", " 3", "1e1"};
    for (const char *value : refused) {
        Kel_ResetResult(interp);
        EXPECT_EQ(Kel_SetVar2(interp, "kel_precision", nullptr, value,
                              KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG),
                  nullptr)
            << value;
        EXPECT_STREQ(Kel_GetStringResult(interp),
                     "can't set \"kel_precision\": improper value for precision");
        EXPECT_EQ(Read(), "7");
        EXPECT_EQ(Print(0.5), "0.5");
        // Reading the variable alone would not prove that the setting itself survived; seven
        // printed digits of one third do.
        EXPECT_EQ(Print(1.0 / 3.0), "0.3333333");
    }
}

TEST_F(PrecisionVarTest, SafeInterpretersCannotChangeIt) {
    // The flag is set straight on the internal structure behind the public handle, and cleared
    // again before TearDown deletes the interpreter.
    reinterpret_cast<Interp *>(interp)->flags |= SAFE_INTERP;
    EXPECT_EQ(Kel_SetVar2(interp, "kel_precision", nullptr, "5",
                          KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG),
              nullptr);
    EXPECT_STREQ(Kel_GetStringResult(interp),
                 "can't set \"kel_precision\": can't modify precision from a safe interpreter");
    EXPECT_EQ(Read(), "12");
    reinterpret_cast<Interp *>(interp)->flags &= ~SAFE_INTERP;
}

TEST_F(PrecisionVarTest, UnsetThenReadGivesTheCurrentPrecision) {
    ASSERT_NE(Kel_SetVar2(interp, "kel_precision", nullptr, "9", KEL_GLOBAL_ONLY), nullptr);
    EXPECT_EQ(Kel_UnsetVar2(interp, "kel_precision", nullptr, KEL_GLOBAL_ONLY), KEL_OK);
    EXPECT_EQ(Read(), "9");
    // The trace is back: writes are still checked.
    EXPECT_EQ(Kel_SetVar2(interp, "kel_precision", nullptr, "99", KEL_GLOBAL_ONLY), nullptr);
    EXPECT_EQ(Read(), "9");
}

TEST_F(PrecisionVarTest, OneSettingForEveryInterpreter) {
    Kel_Interp *other = Kel_CreateInterp();
    // Written through one interpreter and read through another, which shows that the variable
    // holds no value of its own.
    ASSERT_NE(Kel_SetVar2(other, "kel_precision", nullptr, "3", KEL_GLOBAL_ONLY), nullptr);
    EXPECT_EQ(Read(), "3");
    Kel_DeleteInterp(other);
}

} // namespace
