/* Tests of the "int", "double" and "boolean" types and of the plain-string conversions
 * Kel_GetInt, KelGetLong, Kel_GetDouble and Kel_GetBoolean. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestInterp.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// The object comes back holding one reference that belongs to the caller, so each test that calls
// this ends with one Kel_DecrRefCount. The length is passed explicitly, taken from the
// std::string.
Kel_Obj *StringObj(const std::string &text)
{
    Kel_Obj *objPtr = Kel_NewStringObj(text.c_str(), (int)text.size());
    Kel_IncrRefCount(objPtr);
    return objPtr;
}

// One input and what both integer parsers must do with it. The code is shared by the object and
// the plain-string path, while the messages are kept apart. In failing rows value is not compared.
struct IntCase {
    const char *text;
    int code;
    long value;
    const char *objMessage;    /* result of the object parse */
    const char *stringMessage; /* result of Kel_GetInt */
};

// Magnitudes up to 4294967295 are accepted and wrap to 32 bits: 2147483648 becomes -2147483648,
// 4294967295 becomes -1 and -4294967295 becomes 1. The next number, 4294967296, is refused. A
// leading 0 means octal, so "010" is 8 and "08" gets its own hint. Twenty digits followed by x
// report the size, not the stray letter, so overflow takes precedence over trailing text. The
// smallest value is spelled -2147483647L - 1 because 2147483648 does not fit a 32-bit long before
// it is negated.
const IntCase intCases[] = {
    {" 12 ", KEL_OK, 12, "", ""},
    {"\t\n5\n", KEL_OK, 5, "", ""},
    {"+7", KEL_OK, 7, "", ""},
    {"-0x10", KEL_OK, -16, "", ""},
    {"0X1f", KEL_OK, 31, "", ""},
    {"010", KEL_OK, 8, "", ""},
    {"0", KEL_OK, 0, "", ""},
    {"2147483647", KEL_OK, 2147483647L, "", ""},
    {"2147483648", KEL_OK, -2147483647L - 1, "", ""},
    {"-2147483648", KEL_OK, -2147483647L - 1, "", ""},
    {"4294967295", KEL_OK, -1, "", ""},
    {"0xffffffff", KEL_OK, -1, "", ""},
    {"-4294967295", KEL_OK, 1, "", ""},
    {"4294967296", KEL_ERROR, 0, "integer value too large to represent",
     "integer value too large to represent"},
    {"0x100000000", KEL_ERROR, 0, "integer value too large to represent",
     "integer value too large to represent"},
    {"99999999999999999999x", KEL_ERROR, 0, "integer value too large to represent",
     "integer value too large to represent"},
    {"12x", KEL_ERROR, 0, "expected integer but got \"12x\"", "expected integer but got \"12x\""},
    {"", KEL_ERROR, 0, "expected integer but got \"\"", "expected integer but got \"\""},
    {"  ", KEL_ERROR, 0, "expected integer but got \"  \"", "expected integer but got \"  \""},
    {"-", KEL_ERROR, 0, "expected integer but got \"-\"", "expected integer but got \"-\""},
    {"+-5", KEL_ERROR, 0, "expected integer but got \"+-5\"", "expected integer but got \"+-5\""},
    {"- 5", KEL_ERROR, 0, "expected integer but got \"- 5\"", "expected integer but got \"- 5\""},
    {"1 2", KEL_ERROR, 0, "expected integer but got \"1 2\"", "expected integer but got \"1 2\""},
    {"0x", KEL_ERROR, 0, "expected integer but got \"0x\"", "expected integer but got \"0x\""},
    {"1.5", KEL_ERROR, 0, "expected integer but got \"1.5\"", "expected integer but got \"1.5\""},
    {"08", KEL_ERROR, 0, "expected integer but got \"08\" (looks like invalid octal number)",
     "expected integer but got \"08\" (looks like invalid octal number)"},
};

} // namespace

TEST(IntParse, Table)
{
    // Each row runs in two blocks with an interpreter of their own, so a message left by the
    // object parse cannot satisfy the check on the string parse.
    for (const IntCase &c : intCases) {
        SCOPED_TRACE(c.text);
        {
            TestInterp ti;
            Kel_Obj *objPtr = StringObj(c.text);
            // 12345 is no expected value in the table, so finding it afterwards shows that a
            // failed parse did not write to the output.
            long value = 12345;
            EXPECT_EQ(Kel_GetLongFromObj(ti.interp(), objPtr, &value), c.code);
            EXPECT_EQ(ti.result(), c.objMessage);
            if (c.code == KEL_OK) {
                EXPECT_EQ(value, c.value);
                // Success caches the parsed number in the object by switching its type. The
                // original text must survive that: " 12 " still reads back with its spaces
                // although the value is 12.
                EXPECT_EQ(objPtr->typePtr, &kelIntType);
                EXPECT_STREQ(objPtr->bytes, c.text); /* the string form stays */
            } else {
                EXPECT_EQ(value, 12345);
                // A refused text must not leave the object marked as an integer, or a later read
                // would take the internal form as a valid number.
                EXPECT_NE(objPtr->typePtr, &kelIntType);
            }
            Kel_DecrRefCount(objPtr);
        }
        {
            TestInterp ti;
            int value = 12345;
            EXPECT_EQ(Kel_GetInt(ti.interp(), c.text, &value), c.code);
            EXPECT_EQ(ti.result(), c.stringMessage);
            EXPECT_EQ(value, c.code == KEL_OK ? (int)c.value : 12345);
            long longValue = 12345;
            // With a NULL interpreter there is nowhere to put a message, so only the return code
            // and the untouched output tell of the failure.
            EXPECT_EQ(KelGetLong(NULL, c.text, &longValue), c.code);
            EXPECT_EQ(longValue, c.code == KEL_OK ? c.value : 12345);
        }
    }
}

// The two paths differ on purpose here: of 60 letters the object error quotes the first 50, while
// Kel_GetInt quotes all 60.
TEST(IntParse, LongTextsAreQuotedUpTo50BytesInObjectErrors)
{
    std::string text(60, 'a');
    TestInterp ti;
    Kel_Obj *objPtr = StringObj(text);
    int value;
    EXPECT_EQ(Kel_GetIntFromObj(ti.interp(), objPtr, &value), KEL_ERROR);
    EXPECT_EQ(ti.result(), "expected integer but got \"" + text.substr(0, 50) + "\"");
    Kel_DecrRefCount(objPtr);

    TestInterp ti2;
    EXPECT_EQ(Kel_GetInt(ti2.interp(), text.c_str(), &value), KEL_ERROR);
    EXPECT_EQ(ti2.result(), "expected integer but got \"" + text + "\"");
}

// An object that already holds a double is asked for an integer. "1.5" is no integer, so the call
// fails, and both the double type and the cached 1.5 must still be there; dropping the old form
// before the parse succeeds would break this.
TEST(IntParse, FailureKeepsTheOldInternalForm)
{
    Kel_Obj *objPtr = StringObj("1.5");
    double d;
    // The checks below mean nothing unless the object really holds a double first, hence the
    // assertion that stops the test.
    ASSERT_EQ(Kel_GetDoubleFromObj(NULL, objPtr, &d), KEL_OK);
    int value;
    EXPECT_EQ(Kel_GetIntFromObj(NULL, objPtr, &value), KEL_ERROR);
    EXPECT_EQ(objPtr->typePtr, &kelDoubleType);
    EXPECT_EQ(objPtr->internalRep.doubleValue, 1.5);
    Kel_DecrRefCount(objPtr);
}

// Values outside 32 bits keep their low 32 bits, read as signed: 0x100000005 becomes 5 and
// 4294967295 becomes -1. The stored longValue is checked as well as the text, so the wrap must
// happen on storing and not just on printing.
TEST(IntObj, ConstructorsAndSettersWrapTo32Bits)
{
    Kel_Obj *objPtr = Kel_NewLongObj(0x100000005L);
    EXPECT_EQ(objPtr->internalRep.longValue, 5);
    EXPECT_STREQ(Kel_GetString(objPtr), "5");
    Kel_SetLongObj(objPtr, 4294967295L);
    // The setter has to drop the string "5" made a few lines above; otherwise Kel_GetString would
    // return the old text for the new value.
    EXPECT_EQ(objPtr->bytes, nullptr);
    EXPECT_EQ(objPtr->internalRep.longValue, -1);
    EXPECT_STREQ(Kel_GetString(objPtr), "-1");
    Kel_SetIntObj(objPtr, INT_MIN);
    EXPECT_STREQ(Kel_GetString(objPtr), "-2147483648");
    int i;
    EXPECT_EQ(Kel_GetIntFromObj(NULL, objPtr, &i), KEL_OK);
    EXPECT_EQ(i, INT_MIN);

    Kel_Obj *dbPtr = Kel_DbNewLongObj(-7, __FILE__, __LINE__);
    EXPECT_STREQ(Kel_GetString(dbPtr), "-7");
    Kel_Obj *zeroPtr = Kel_NewIntObj(0);
    EXPECT_STREQ(Kel_GetString(zeroPtr), "0");
    for (Kel_Obj *p : {objPtr, dbPtr, zeroPtr}) {
        // No reference to these objects has been taken so far. Taking one and giving it back
        // releases them.
        Kel_IncrRefCount(p);
        Kel_DecrRefCount(p);
    }
}

// The conversion goes through the text: the integer 3 is first written as "3" and that string is
// parsed as a double. The string stays in the object, which is why it reads "3" and not the "3.0"
// that a new double object would produce.
TEST(IntObj, AskedForADoubleConvertsFromTheString)
{
    Kel_Obj *objPtr = Kel_NewIntObj(3);
    double d;
    EXPECT_EQ(Kel_GetDoubleFromObj(NULL, objPtr, &d), KEL_OK);
    EXPECT_EQ(d, 3.0);
    EXPECT_EQ(objPtr->typePtr, &kelDoubleType);
    EXPECT_STREQ(objPtr->bytes, "3");
    Kel_IncrRefCount(objPtr);
    Kel_DecrRefCount(objPtr);
}

namespace {

// Unlike the integer table, one message serves both paths, since the object and the string parse
// must word their errors alike. The value of a failing row is not compared.
struct DoubleCase {
    const char *text;
    int code;
    double value;
    const char *message;
};

// Digits may be missing on one side of the point but not on both, so ".5" and "1." pass and "."
// fails. An exponent needs digits. "0x10" and "nan" are refused although the C library's strtod
// can accept such forms, so a bare call to strtod would not satisfy these rows.
const DoubleCase doubleCases[] = {
    {"1.5", KEL_OK, 1.5, ""},
    {" -2e3 ", KEL_OK, -2000.0, ""},
    {".5", KEL_OK, 0.5, ""},
    {"1.", KEL_OK, 1.0, ""},
    {"+1E+2", KEL_OK, 100.0, ""},
    {"12", KEL_OK, 12.0, ""},
    {"1e", KEL_ERROR, 0, "expected floating-point number but got \"1e\""},
    {"abc", KEL_ERROR, 0, "expected floating-point number but got \"abc\""},
    {"", KEL_ERROR, 0, "expected floating-point number but got \"\""},
    {".", KEL_ERROR, 0, "expected floating-point number but got \".\""},
    {"0x10", KEL_ERROR, 0, "expected floating-point number but got \"0x10\""},
    {"nan", KEL_ERROR, 0, "expected floating-point number but got \"nan\""},
    {"1.5 x", KEL_ERROR, 0, "expected floating-point number but got \"1.5 x\""},
};

} // namespace

TEST(DoubleParse, Table)
{
    for (const DoubleCase &c : doubleCases) {
        SCOPED_TRACE(c.text);
        {
            TestInterp ti;
            Kel_Obj *objPtr = StringObj(c.text);
            // -99.0 is not among the expected values, so it shows whether a failed call wrote to
            // the output.
            double value = -99.0;
            EXPECT_EQ(Kel_GetDoubleFromObj(ti.interp(), objPtr, &value), c.code);
            EXPECT_EQ(ti.result(), c.message);
            EXPECT_EQ(value, c.code == KEL_OK ? c.value : -99.0);
            Kel_DecrRefCount(objPtr);
        }
        {
            TestInterp ti;
            double value = -99.0;
            EXPECT_EQ(Kel_GetDouble(ti.interp(), c.text, &value), c.code);
            EXPECT_EQ(ti.result(), c.message);
            EXPECT_EQ(value, c.code == KEL_OK ? c.value : -99.0);
        }
    }
}

// Overflow in both directions and underflow are errors, not infinity or zero. Both calls share one
// variable that is checked after the second, so a write by either of them is noticed.
TEST(DoubleParse, RangeErrorsFail)
{
    for (const char *text : {"1e999", "-1e999", "1e-999"}) {
        SCOPED_TRACE(text);
        Kel_Obj *objPtr = StringObj(text);
        double value = -99.0;
        EXPECT_EQ(Kel_GetDoubleFromObj(NULL, objPtr, &value), KEL_ERROR);
        EXPECT_EQ(Kel_GetDouble(NULL, text, &value), KEL_ERROR);
        EXPECT_EQ(value, -99.0);
        Kel_DecrRefCount(objPtr);
    }
}

// Besides the message, the global errorCode variable must tell overflow from underflow. It holds
// three list elements: ARITH, the kind, and the message, braced because it contains spaces. Both
// paths must set it.
TEST(DoubleParse, RangeErrorsReportTheirKind)
{
    struct Case {
        const char *text;
        const char *message;
        const char *errorCode;
    };
    const Case cases[] = {
        {"1e999", "floating-point value too large to represent",
         "ARITH OVERFLOW {floating-point value too large to represent}"},
        {"-1e999", "floating-point value too large to represent",
         "ARITH OVERFLOW {floating-point value too large to represent}"},
        {"1e-999", "floating-point value too small to represent",
         "ARITH UNDERFLOW {floating-point value too small to represent}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        {
            TestInterp ti;
            Kel_Obj *objPtr = StringObj(c.text);
            double value;
            EXPECT_EQ(Kel_GetDoubleFromObj(ti.interp(), objPtr, &value), KEL_ERROR);
            EXPECT_EQ(ti.result(), c.message);
            EXPECT_STREQ(Kel_GetVar(ti.interp(), "errorCode", KEL_GLOBAL_ONLY), c.errorCode);
            Kel_DecrRefCount(objPtr);
        }
        {
            TestInterp ti;
            double value;
            EXPECT_EQ(Kel_GetDouble(ti.interp(), c.text, &value), KEL_ERROR);
            EXPECT_EQ(ti.result(), c.message);
            EXPECT_STREQ(Kel_GetVar(ti.interp(), "errorCode", KEL_GLOBAL_ONLY), c.errorCode);
        }
    }
}

// Whole values keep a ".0", so 1.0 does not turn into text that looks like an integer. Other
// values show up to 12 significant digits, as with one third.
TEST(DoubleObj, StringForm)
{
    struct {
        double value;
        const char *text;
    } cases[] = {{1.0, "1.0"}, {1e20, "1e+20"}, {-2.5, "-2.5"}, {1.0 / 3.0, "0.333333333333"}};
    for (const auto &c : cases) {
        Kel_Obj *objPtr = Kel_NewDoubleObj(c.value);
        // A new double has no string yet; Kel_GetString makes it on demand.
        EXPECT_EQ(objPtr->bytes, nullptr);
        EXPECT_STREQ(Kel_GetString(objPtr), c.text);
        Kel_IncrRefCount(objPtr);
        Kel_DecrRefCount(objPtr);
    }
    Kel_Obj *objPtr = Kel_DbNewDoubleObj(0.5, __FILE__, __LINE__);
    Kel_SetDoubleObj(objPtr, 2.0);
    EXPECT_EQ(objPtr->typePtr, &kelDoubleType);
    EXPECT_STREQ(Kel_GetString(objPtr), "2.0");
    Kel_IncrRefCount(objPtr);
    Kel_DecrRefCount(objPtr);
}

namespace {

// The two codes are separate because the object path accepts numbers that Kel_GetBoolean refuses.
struct BoolCase {
    const char *text;
    int objCode;    /* through an object */
    int stringCode; /* through Kel_GetBoolean */
    int value;
};

// Words match in any case and may be shortened while they stay unambiguous: "of" can only be off,
// but "o" could be on or off and fails. Through an object a number also counts, with nonzero as
// true, so "2" gives 1 there and an error through the string. "4294967296" is true as well,
// although it is too large for the integer parse; wrapping it to 32 bits would wrongly give 0.
const BoolCase boolCases[] = {
    {"0", KEL_OK, KEL_OK, 0},
    {"1", KEL_OK, KEL_OK, 1},
    {"Yes", KEL_OK, KEL_OK, 1},
    {"y", KEL_OK, KEL_OK, 1},
    {"no", KEL_OK, KEL_OK, 0},
    {"N", KEL_OK, KEL_OK, 0},
    {"TR", KEL_OK, KEL_OK, 1},
    {"TRUE", KEL_OK, KEL_OK, 1},
    {"t", KEL_OK, KEL_OK, 1},
    {"f", KEL_OK, KEL_OK, 0},
    {"false", KEL_OK, KEL_OK, 0},
    {"on", KEL_OK, KEL_OK, 1},
    {"of", KEL_OK, KEL_OK, 0},
    {"OFF", KEL_OK, KEL_OK, 0},
    {"o", KEL_ERROR, KEL_ERROR, 0},
    {"onx", KEL_ERROR, KEL_ERROR, 0},
    {"yesno", KEL_ERROR, KEL_ERROR, 0},
    {"truex", KEL_ERROR, KEL_ERROR, 0},
    {"", KEL_ERROR, KEL_ERROR, 0},
    {"2", KEL_OK, KEL_ERROR, 1},
    {" 1", KEL_OK, KEL_ERROR, 1},
    {"0x0 ", KEL_OK, KEL_ERROR, 0},
    {"-3", KEL_OK, KEL_ERROR, 1},
    {"0.0", KEL_OK, KEL_ERROR, 0},
    {" 3.5 ", KEL_OK, KEL_ERROR, 1},
    {"4294967296", KEL_OK, KEL_ERROR, 1},
    {"\xc3\xa9", KEL_ERROR, KEL_ERROR, 0},
};

} // namespace

TEST(BooleanParse, Table)
{
    for (const BoolCase &c : boolCases) {
        SCOPED_TRACE(c.text);
        std::string message = std::string("expected boolean value but got \"") + c.text + "\"";
        {
            TestInterp ti;
            Kel_Obj *objPtr = StringObj(c.text);
            // 99 is neither 0 nor 1, so an output that was not written can be told from both
            // answers.
            int value = 99;
            EXPECT_EQ(Kel_GetBooleanFromObj(ti.interp(), objPtr, &value), c.objCode);
            if (c.objCode == KEL_OK) {
                EXPECT_EQ(value, c.value);
                EXPECT_EQ(objPtr->typePtr, &kelBooleanType);
                EXPECT_EQ(ti.result(), "");
            } else {
                EXPECT_EQ(value, 99);
                EXPECT_EQ(ti.result(), message);
            }
            Kel_DecrRefCount(objPtr);
        }
        {
            TestInterp ti;
            int value = 99;
            EXPECT_EQ(Kel_GetBoolean(ti.interp(), c.text, &value), c.stringCode);
            if (c.stringCode == KEL_OK) {
                EXPECT_EQ(value, c.value);
            } else {
                EXPECT_EQ(value, 99);
                EXPECT_EQ(ti.result(), message);
            }
        }
    }
}

// The object error quotes at most 50 bytes, so 70 letters are cut to the first 50.
TEST(BooleanParse, LongTextsAreQuotedUpTo50BytesInObjectErrors)
{
    std::string text(70, 'z');
    TestInterp ti;
    Kel_Obj *objPtr = StringObj(text);
    int value;
    EXPECT_EQ(Kel_GetBooleanFromObj(ti.interp(), objPtr, &value), KEL_ERROR);
    EXPECT_EQ(ti.result(), "expected boolean value but got \"" + text.substr(0, 50) + "\"");
    Kel_DecrRefCount(objPtr);
}

// Any nonzero argument is stored as 1, so 42 and -1 both print "1". The setter must discard that
// string, or the object would still read "1" after being set to 0.
TEST(BooleanObj, ValuesAndStringForm)
{
    Kel_Obj *objPtr = Kel_NewBooleanObj(42);
    EXPECT_EQ(objPtr->internalRep.longValue, 1);
    EXPECT_STREQ(Kel_GetString(objPtr), "1");
    Kel_SetBooleanObj(objPtr, 0);
    EXPECT_EQ(objPtr->bytes, nullptr);
    EXPECT_STREQ(Kel_GetString(objPtr), "0");
    int value = 99;
    EXPECT_EQ(Kel_GetBooleanFromObj(NULL, objPtr, &value), KEL_OK);
    EXPECT_EQ(value, 0);
    Kel_Obj *dbPtr = Kel_DbNewBooleanObj(-1, __FILE__, __LINE__);
    EXPECT_STREQ(Kel_GetString(dbPtr), "1");
    for (Kel_Obj *p : {objPtr, dbPtr}) {
        Kel_IncrRefCount(p);
        Kel_DecrRefCount(p);
    }
}

TEST(SettersDeathTest, SharedObjectsPanic)
{
    // In this style each death check runs in a freshly started copy of the test program rather
    // than in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Kel_Obj *objPtr = Kel_NewIntObj(1);
    // Two references are what make the object shared. A setter must refuse it, since the other
    // holder would see the value change. The panics happen in child processes, so this process
    // still owns both references and drops them at the end.
    Kel_IncrRefCount(objPtr);
    Kel_IncrRefCount(objPtr);
    EXPECT_DEATH(Kel_SetIntObj(objPtr, 2), "Kel_SetIntObj called with shared object");
    EXPECT_DEATH(Kel_SetLongObj(objPtr, 2), "Kel_SetLongObj called with shared object");
    EXPECT_DEATH(Kel_SetDoubleObj(objPtr, 2.0), "Kel_SetDoubleObj called with shared object");
    EXPECT_DEATH(Kel_SetBooleanObj(objPtr, 1), "Kel_SetBooleanObj called with shared object");
    Kel_DecrRefCount(objPtr);
    Kel_DecrRefCount(objPtr);
}

TEST(Setters, FreeTheOldInternalForm)
{
    // Being static, the counter can be used by a lambda without captures, and only such a lambda
    // converts to the plain function pointer that the type needs.
    static int freed = 0;
    static Kel_ObjType freeingType = {
        "freeing", [](Kel_Obj *) { freed++; }, NULL, NULL, NULL};
    Kel_Obj *objPtr = Kel_NewStringObj("abc", 3);
    // The type is put on the string object by hand, so that the setter finds an old internal form
    // to release. It must call the free procedure exactly once before it installs the integer
    // type.
    objPtr->typePtr = &freeingType;
    Kel_SetIntObj(objPtr, 9);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(objPtr->typePtr, &kelIntType);
    EXPECT_EQ(objPtr->bytes, nullptr);
    EXPECT_STREQ(Kel_GetString(objPtr), "9");
    Kel_IncrRefCount(objPtr);
    Kel_DecrRefCount(objPtr);
}
