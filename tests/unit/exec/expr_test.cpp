// Tests of expressions compiled and run end to end: Kel_ExprObj and the forms that give a
// long, double, boolean or string, with operators, math functions, conversions and errors.
#include "execFixture.h"

#include <gtest/gtest.h>

namespace {

// Expression text is compiled and run by the engine, and the tests check the value, return code,
// message and errorCode that come out. Eval covers Kel_ExprObj and returns one string, the value's
// text on success and the interpreter's message on failure, so a table row needs a single expected
// text for both. The later tests call the long, double, boolean and string forms directly, because
// those differ in conversions and in where the answer lands. Googletest builds a fresh fixture for
// each test, so variables, the random seed and registered functions don't carry over from one to
// the next.
class Expr : public ::testing::Test {
  protected:
    // Evaluates the expression; the value's string, or the error message.
    std::string Eval(const char *expression, int *codePtr = nullptr)
    {
        // The expression object needs a reference of its own during the call, because the compiled
        // code is cached inside it and would go away with it.
        Kel_Obj *exprPtr = Kel_NewStringObj(expression, -1);
        Kel_IncrRefCount(exprPtr);
        Kel_Obj *valuePtr = nullptr;
        int code = Kel_ExprObj(interp, exprPtr, &valuePtr);
        Kel_DecrRefCount(exprPtr);
        if (codePtr != nullptr) {
            *codePtr = code;
        }
        // On failure valuePtr holds nothing to release, so this return has to come before the
        // value is read.
        if (code != KEL_OK) {
            return interp.Result();
        }
        // The text is copied before the release, since Kel_GetString points into the value object
        // and the caller owns the reference that Kel_ExprObj returned.
        std::string s = Kel_GetString(valuePtr);
        Kel_DecrRefCount(valuePtr);
        return s;
    }

    LiveInterp interp;
};

// One table row; result is the value's text when code is 0 and the error message when it is 1.
struct ExprCase {
    const char *expression;
    int code;
    const char *result;
    const char *errorCode; // NULL: not checked
};

// Googletest finds this by argument-dependent lookup and shows the expression in failure output
// instead of the raw bytes of the struct.
void PrintTo(const ExprCase &c, std::ostream *os) { *os << c.expression; }

// The parameter comes in through WithParamInterface because Expr already derives from
// ::testing::Test; TestWithParam would add a second Test base.
class ExprCases : public Expr, public ::testing::WithParamInterface<ExprCase> {};

TEST_P(ExprCases, Value)
{
    const ExprCase &c = GetParam();
    // The variables cover the operand kinds the rows need: a word, a numeric string, an empty
    // string, and "08", which starts like an octal number but has a digit octal doesn't allow.
    Kel_SetVar(interp, "x", "abc", 0);
    Kel_SetVar(interp, "n", "12", 0);
    Kel_SetVar(interp, "e", "", 0);
    Kel_SetVar(interp, "oct", "08", 0);
    int code;
    EXPECT_EQ(Eval(c.expression, &code), c.result);
    EXPECT_EQ(code, c.code);
    if (c.errorCode != nullptr) {
        EXPECT_EQ(ErrorCode(interp), c.errorCode);
    }
    // A stackTop of -1 is the empty evaluation stack. Failing rows reach this check too, so
    // operands pushed before an error must have been popped.
    EXPECT_EQ(interp.iPtr()->execEnvPtr->stackTop, -1);
}

// The errorCode value is a three-element list; the message is in braces because it contains
// spaces.
const char *const DIVZERO = "ARITH DIVZERO {divide by zero}";

// Integer division rounds down and the remainder takes the divisor's sign: 7 / -2 is -3.5, so -4,
// and 7 - (-4 * -2) leaves -1. Integer results wrap at 32 bits, so 65536 * 65536 gives 0, and 1 <<
// 33 shifts by 33 mod 32 = 1. Strings that both look numeric compare as numbers, while "" doesn't,
// so "" == 0 is false. In 5 & 3 | 8 ^ 1 the order is &, then ^, then |: 1 | 9 = 9. The [error x]
// rows would fail if the right side were run.
const ExprCase exprCases[] = {
    {"7 / -2", 0, "-4", nullptr},
    {"7 % -2", 0, "-1", nullptr},
    {"-7 % 2", 0, "1", nullptr},
    {"-7 / 2", 0, "-4", nullptr},
    {"1 << 33", 0, "2", nullptr},
    {"-8 >> 1", 0, "-4", nullptr},
    {"2147483647 + 1", 0, "-2147483648", nullptr},
    {"-2147483648 - 1", 0, "2147483647", nullptr},
    {"-(-2147483648)", 0, "-2147483648", nullptr},
    {"-2147483648 / -1", 0, "-2147483648", nullptr},
    {"65536 * 65536", 0, "0", nullptr},
    {"1.0 / 0", 1, "divide by zero", DIVZERO},
    {"1 % 0", 1, "divide by zero", DIVZERO},
    {"\"abc\" < \"abd\"", 0, "1", nullptr},
    {"\"10\" == \"10.0\"", 0, "1", nullptr},
    {"\"\" == 0", 0, "0", nullptr},
    {"$x == \"abc\"", 0, "1", nullptr},
    {"$n + 1", 0, "13", nullptr},
    {"$n * 1.5", 0, "18.0", nullptr},
    {"1 + $x", 1, "can't use non-numeric string as operand of \"+\"", nullptr},
    {"1 + $e", 1, "can't use empty string as operand of \"+\"", nullptr},
    {"$oct + 1", 1, "can't use invalid octal number as operand of \"+\"", nullptr},
    {"!\"true\"", 0, "0", nullptr},
    {"!\"no\"", 0, "1", nullptr},
    {"~5", 0, "-6", nullptr},
    {"+0x10", 0, "16", nullptr},
    {"010", 0, "8", nullptr},
    {"1 + 010", 0, "9", nullptr},
    {"0x10", 0, "16", nullptr},
    {"$x", 0, "abc", nullptr},
    {"1 ? 010 : 2", 0, "8", nullptr},
    {"0 ? 1 : \"word\"", 0, "word", nullptr},
    {"0 && [error x]", 0, "0", nullptr},
    {"1 || [error x]", 0, "1", nullptr},
    {"3 && 0.5", 0, "1", nullptr},
    {"0 || \"yes\"", 0, "1", nullptr},
    {"(1 + 2) * 3 - 4 / 2", 0, "7", nullptr},
    {"3 > 2 && 2 > 1", 0, "1", nullptr},
    {"5 & 3 | 8 ^ 1", 0, "9", nullptr},
    {"1 + 2.5", 0, "3.5", nullptr},
    {"1e308 * 10", 1, "floating-point value too large to represent",
     "ARITH OVERFLOW {floating-point value too large to represent}"},
    {"0", 0, "0", nullptr},
    {"1", 0, "1", nullptr},
    {"!0", 0, "1", nullptr},
    {"!1", 0, "0", nullptr},
    {"abs(-2147483648)", 1, "integer value too large to represent",
     "ARITH IOVERFLOW {integer value too large to represent}"},
    {"int(2147483647.0)", 0, "2147483647", nullptr},
    {"int(2147483647.5)", 1, "integer value too large to represent", nullptr},
    {"int(-3.7)", 0, "-3", nullptr},
    {"round(2.5)", 0, "3", nullptr},
    {"round(-2.5)", 0, "-3", nullptr},
    {"round(2147483647.5)", 1, "integer value too large to represent", nullptr},
    {"sqrt(-1)", 1, "domain error: argument not in valid range",
     "ARITH DOMAIN {domain error: argument not in valid range}"},
    {"exp(1000)", 1, "floating-point value too large to represent", nullptr},
    {"sqrt(16) + pow(2, 3)", 0, "12.0", nullptr},
    {"hypot(3, 2 * 2)", 0, "5.0", nullptr},
    {"double(7) / 2", 0, "3.5", nullptr},
    {"sin(\"abc\")", 1, "argument to math function didn't have numeric value", nullptr},
    {"sqrt(\"09\")", 1, "argument to math function was an invalid octal number", nullptr},
    {"sin(1, 2)", 1, "too many arguments for math function", nullptr},
    {"foo(1)", 1, "unknown math function \"foo\"", nullptr},
    {"srand(1.5)", 1, "can't use floating-point value as argument to srand", nullptr},
    {"1 +", 1, "syntax error in expression \"1 +\"", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Expressions, ExprCases, ::testing::ValuesIn(exprCases),
                         [](const auto &info) {
                             // Googletest accepts only unique names made of letters, digits and
                             // underscores, so an expression such as "1 % 0" can't serve as a name
                             // as it stands.
                             return CaseName(info.param.expression, info.index);
                         });

TEST_F(Expr, SrandThenRandIsRepeatable)
{
    // The values print with 12 significant digits.
    EXPECT_NEAR(std::stod(Eval("srand(1)")), 16807.0 / 2147483647.0, 1e-16);
    // The second value is compared as text with its repeat, then as a number with 16807 * 16807 =
    // 282475249 over the modulus. Its tolerance is wider than that for srand because 12 digits of
    // 0.1315... leave an error of up to 5e-13.
    std::string first = Eval("rand()");
    Eval("srand(1)");
    EXPECT_EQ(Eval("rand()"), first);
    EXPECT_NEAR(std::stod(first), 282475249.0 / 2147483647.0, 1e-12);
}

TEST_F(Expr, CompiledOnceAndRunFromTheCache)
{
    // The expression reads v on each run, so the cached code must still give 2, 4 and 6 as the
    // variable changes.
    Kel_Obj *exprPtr = Kel_NewStringObj("$v * 2", -1);
    Kel_IncrRefCount(exprPtr);
    for (int i = 1; i <= 3; i++) {
        Kel_SetVar(interp, "v", std::to_string(i).c_str(), 0);
        long value = 0;
        ASSERT_EQ(Kel_ExprLongObj(interp, exprPtr, &value), KEL_OK);
        EXPECT_EQ(value, 2 * i);
        // The compiled code has become the object's internal representation, which is what the
        // next round can reuse.
        EXPECT_EQ(exprPtr->typePtr, &kelByteCodeType);
    }
    ByteCode *codePtr = (ByteCode *)exprPtr->internalRep.otherValuePtr;
    // A new compile epoch makes the cached code stale: it is compiled again.
    interp.iPtr()->compileEpoch++;
    long value = 0;
    ASSERT_EQ(Kel_ExprLongObj(interp, exprPtr, &value), KEL_OK);
    // v is still 3 from the last round of the loop.
    EXPECT_EQ(value, 6);
    // Stale code would still carry the old epoch, so equal epochs show that the object now holds
    // newly compiled code.
    EXPECT_EQ(((ByteCode *)exprPtr->internalRep.otherValuePtr)->compileEpoch,
              interp.iPtr()->compileEpoch);
    (void)codePtr;
    Kel_DecrRefCount(exprPtr);
}

TEST_F(Expr, ResultOfTheInterpreterIsKept)
{
    // Kel_ExprObj hands its value back through a pointer, so a result set earlier must survive the
    // evaluation.
    Kel_SetResult(interp, (char *)"before", KEL_VOLATILE);
    (void)Kel_GetObjResult(interp);
    EXPECT_EQ(Eval("3 + 4"), "7");
    EXPECT_EQ(interp.Result(), "before");
}

TEST_F(Expr, LongDoubleAndBooleanForms)
{
    // Doubles are truncated toward zero for the long form, so -3.7 gives -3. Words such as "yes"
    // are accepted by the boolean form only, and an empty expression counts as 0 in all three
    // forms.
    struct Case {
        const char *expression;
        int longCode;
        long longValue;
        int doubleCode;
        double doubleValue;
        int boolCode;
        int boolValue;
    } cases[] = {
        {"3.7", 0, 3, 0, 3.7, 0, 1},
        {"-3.7", 0, -3, 0, -3.7, 0, 1},
        {"2 * 21", 0, 42, 0, 42.0, 0, 1},
        {"0.0", 0, 0, 0, 0.0, 0, 0},
        {"\"yes\"", 1, 0, 1, 0, 0, 1},
        {"\"off\"", 1, 0, 1, 0, 0, 0},
        {"", 0, 0, 0, 0.0, 0, 0},
        {"1 / 0", 1, 0, 1, 0, 1, 0},
    };
    for (const Case &c : cases) {
        // -99 is no row's expected value, so a call that reports success without storing anything
        // is noticed.
        long l = -99;
        double d = -99;
        int b = -99;
        EXPECT_EQ(Kel_ExprLong(interp, c.expression, &l), c.longCode) << c.expression;
        if (c.longCode == KEL_OK) {
            EXPECT_EQ(l, c.longValue) << c.expression;
        }
        EXPECT_EQ(Kel_ExprDouble(interp, c.expression, &d), c.doubleCode) << c.expression;
        if (c.doubleCode == KEL_OK) {
            EXPECT_DOUBLE_EQ(d, c.doubleValue) << c.expression;
        }
        EXPECT_EQ(Kel_ExprBoolean(interp, c.expression, &b), c.boolCode) << c.expression;
        if (c.boolCode == KEL_OK) {
            EXPECT_EQ(b, c.boolValue) << c.expression;
        }
    }
    long l;
    // The loop compares codes only; these calls check the messages, one from converting the value
    // and one from the evaluation itself.
    EXPECT_EQ(Kel_ExprLong(interp, "\"yes\"", &l), KEL_ERROR);
    EXPECT_STREQ(interp.get()->result, "expression didn't have numeric value");
    EXPECT_EQ(Kel_ExprLong(interp, "1 / 0", &l), KEL_ERROR);
    EXPECT_STREQ(interp.get()->result, "divide by zero");
}

TEST_F(Expr, ObjectForms)
{
    // A longValue of -1 marks the row whose long and double forms must fail, so a row that is
    // expected to succeed can't use -1 as its value.
    struct Case {
        const char *expression;
        long longValue;
        double doubleValue;
        int boolValue;
    } cases[] = {
        {"-3.7", -3, -3.7, 1},
        {"7", 7, 7.0, 1},
        {"0", 0, 0.0, 0},
        {"\"true\"", -1, -1, 1},
    };
    for (const Case &c : cases) {
        Kel_Obj *exprPtr = Kel_NewStringObj(c.expression, -1);
        Kel_IncrRefCount(exprPtr);
        long l = -1;
        double d = -1;
        int b = -1;
        int longCode = Kel_ExprLongObj(interp, exprPtr, &l);
        // The message is saved here because the next failing call replaces the interpreter's
        // result.
        std::string longMessage = interp.Result();
        int doubleCode = Kel_ExprDoubleObj(interp, exprPtr, &d);
        EXPECT_EQ(Kel_ExprBooleanObj(interp, exprPtr, &b), KEL_OK);
        if (c.longValue != -1) {
            EXPECT_EQ(longCode, KEL_OK);
            EXPECT_EQ(l, c.longValue) << c.expression;
            EXPECT_EQ(doubleCode, KEL_OK);
            EXPECT_DOUBLE_EQ(d, c.doubleValue) << c.expression;
        } else {
            EXPECT_EQ(longCode, KEL_ERROR);
            EXPECT_EQ(longMessage, "expected integer but got \"true\"");
            EXPECT_EQ(doubleCode, KEL_ERROR);
            // This is still the message of the double form: the boolean call made in between
            // succeeds and must leave the result alone.
            EXPECT_EQ(interp.Result(), "expected floating-point number but got \"true\"");
        }
        EXPECT_EQ(b, c.boolValue) << c.expression;
        Kel_DecrRefCount(exprPtr);
    }
}

TEST_F(Expr, StringForm)
{
    // This form has no output pointer: the value or the error message is left in the interpreter's
    // string result. An empty expression gives "0" rather than a syntax error.
    struct Case {
        const char *expression;
        int code;
        const char *result;
    } cases[] = {
        {"", 0, "0"},
        {"6 * 7", 0, "42"},
        {"1 / 4.0", 0, "0.25"},
        {"2.0 * 3", 0, "6.0"},
        {"\"a\" == \"a\" ? \"same\" : \"other\"", 0, "same"},
        {"1 +", 1, "syntax error in expression \"1 +\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Kel_ExprString(interp, c.expression), c.code) << c.expression;
        EXPECT_STREQ(interp.get()->result, c.result) << c.expression;
    }
}

// An expression that runs a command which redefines nothing still sees commands and variables.
TEST_F(Expr, CommandSubstitutionInsideAnExpression)
{
    Kel_SetVar(interp, "a", "5", 0);
    EXPECT_EQ(Eval("[set a] * [set a]"), "25");
    // The left operand runs first, so $a already reads 3 and the sum is 6; reading $a before the
    // command would give 3 + 5 = 8.
    EXPECT_EQ(Eval("[set a 3] + $a"), "6");
}

// Functions registered by name are called through their records.
int SumProc(ClientData, Kel_Interp *, Kel_Value *args, Kel_Value *resultPtr)
{
    // The type tag tells the engine which member of the result to read. The arguments need no such
    // check here, since both are declared KEL_INT and arrive converted.
    resultPtr->type = KEL_INT;
    resultPtr->intValue = args[0].intValue + args[1].intValue;
    return KEL_OK;
}

TEST_F(Expr, UserMathFunction)
{
    Kel_ValueType types[] = {KEL_INT, KEL_INT};
    Kel_CreateMathFunc(interp, "sum", 2, types, SumProc, nullptr);
    EXPECT_EQ(Eval("sum(40, 2)"), "42");
    // 1.9 is truncated to 1 before the call, giving (1 + 2) * 2 = 6.
    EXPECT_EQ(Eval("sum(1.9, 2) * 2"), "6");
    EXPECT_EQ(Eval("sum(1)"), "too few arguments for math function");
}

} // namespace
