// Tests of the operator instructions run by the engine: integer wrap-around, shifts, division
// and remainder toward minus infinity, int/double promotion, comparisons, logical and unary
// operators, numeric conversion and the messages for bad operands.
#include "execFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One row of a table. The rows are brace-initialized by position, so a field added or moved here
// shifts the meaning of every table below. A null `right` means a single push before the operator,
// and `result` holds the expected message when `code` is 1.
struct OpCase {
    const char *name;
    unsigned int op;
    const char *left;  // value description, see MakeValue
    const char *right; // NULL for a unary operator
    int code;
    const char *result;
    const char *errorCode; // NULL: not checked
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `OpCase`. Without it a failing case would be printed as raw bytes.
void PrintTo(const OpCase &c, std::ostream *os) { *os << c.name; }

// Holds no state of its own. Each `INSTANTIATE_TEST_SUITE_P` below feeds another table through the
// same `Run` body.
class Operators : public ::testing::TestWithParam<OpCase> {};

// Assembles the smallest program for the row (push, perhaps a second push, the operator, done) and
// executes it directly, so no script or expression parsing takes part in the outcome.
TEST_P(Operators, Run)
{
    const OpCase &c = GetParam();
    // A new interpreter for each row keeps the result and error code of one case from being seen
    // by the next.
    LiveInterp interp;
    CodeBuilder code;
    code.Push(c.left);
    // The left operand goes first, so it lies below the right one on the stack. For subtraction,
    // division and shifts this order decides the answer.
    if (c.right != nullptr) {
        code.Push(c.right);
    }
    code.Op(c.op).Op(INST_DONE);
    int result = code.Run(interp);
    EXPECT_EQ(result, c.code);
    // The result is compared as text, so "6" and "6.0" are different outcomes even though the
    // numbers are equal.
    EXPECT_EQ(interp.Result(), c.result);
    if (c.errorCode != nullptr) {
        EXPECT_EQ(ErrorCode(interp), c.errorCode);
    }
    // -1 is the empty stack. It is checked for the failing rows too, so an operator that reports
    // an error must still leave no operands behind.
    EXPECT_EQ(interp.iPtr()->execEnvPtr->stackTop, -1);
}

// Error codes are lists of three elements. The last one contains blanks and is therefore in
// braces, and the comparison covers those braces as well.
const char *const DIVZERO = "ARITH DIVZERO {divide by zero}";
const char *const IOVERFLOW = "ARITH IOVERFLOW {integer value too large to represent}";

// Integers wrap at 32 bits: 65536 * 65536 is 2^32 and gives 0. Quotients round down, so 7 / -2 is
// -4, and the remainder takes the divisor's sign: 7 - (-2 * -4) = -1. In the same way 5 modulo
// -2147483648 has quotient -1 and leaves 5 - 2147483648 = -2147483643. The most negative integer
// divided by -1 needs care in the engine, since the plain C++ division overflows and is undefined.
// One double operand makes the operation a double one, except for the remainder, which refuses it.
const OpCase arithmeticCases[] = {
    {"add wraps at the top", INST_ADD, "2147483647", "1", 0, "-2147483648", nullptr},
    {"sub wraps at the bottom", INST_SUB, "-2147483648", "1", 0, "2147483647", nullptr},
    {"mult wraps to zero", INST_MULT, "65536", "65536", 0, "0", nullptr},
    {"mult wraps negative", INST_MULT, "2147483647", "2", 0, "-2", nullptr},
    {"mult of typed ints", INST_MULT, "i:-6", "i:7", 0, "-42", nullptr},
    {"div positive by negative", INST_DIV, "7", "-2", 0, "-4", nullptr},
    {"div negative by positive", INST_DIV, "-7", "2", 0, "-4", nullptr},
    {"div positive", INST_DIV, "7", "2", 0, "3", nullptr},
    {"div both negative", INST_DIV, "-7", "-2", 0, "3", nullptr},
    {"div exact negative", INST_DIV, "-8", "2", 0, "-4", nullptr},
    {"div most negative by -1 wraps", INST_DIV, "-2147483648", "-1", 0, "-2147483648", nullptr},
    {"div by zero", INST_DIV, "1", "0", 1, "divide by zero", DIVZERO},
    {"div double by integer zero", INST_DIV, "1.0", "0", 1, "divide by zero", DIVZERO},
    {"div by double zero", INST_DIV, "1", "0.0", 1, "divide by zero", DIVZERO},
    {"mod positive by negative", INST_MOD, "7", "-2", 0, "-1", nullptr},
    {"mod negative by positive", INST_MOD, "-7", "2", 0, "1", nullptr},
    {"mod positive", INST_MOD, "7", "2", 0, "1", nullptr},
    {"mod both negative", INST_MOD, "-7", "-2", 0, "-1", nullptr},
    {"mod exact", INST_MOD, "-8", "2", 0, "0", nullptr},
    {"mod most negative by -1", INST_MOD, "-2147483648", "-1", 0, "0", nullptr},
    {"mod by the most negative", INST_MOD, "5", "-2147483648", 0, "-2147483643", nullptr},
    {"mod by zero", INST_MOD, "5", "0", 1, "divide by zero", DIVZERO},
    {"mod of a double", INST_MOD, "5.5", "2", 1,
     "can't use floating-point value as operand of \"%\"", nullptr},
    {"add int and double", INST_ADD, "1", "2.5", 0, "3.5", nullptr},
    {"add double and int", INST_ADD, "1.5", "1", 0, "2.5", nullptr},
    {"sub of doubles", INST_SUB, "d:0.5", "d:2", 0, "-1.5", nullptr},
    {"mult of typed double and int", INST_MULT, "d:1.5", "i:3", 0, "4.5", nullptr},
    {"double text that reads as an integer", INST_MULT, "ds:3", "i:2", 0, "6", nullptr},
    {"double text with a point", INST_MULT, "ds:3.0", "i:2", 0, "6.0", nullptr},
    {"double text compares by its double", INST_EQ, "ds:3", "3.0", 0, "1", nullptr},
    {"div of typed doubles by zero", INST_DIV, "d:1.5", "d:0", 1, "divide by zero", DIVZERO},
    {"add of typed doubles overflows", INST_ADD, "d:1e308", "d:1e308", 1,
     "floating-point value too large to represent", nullptr},
    {"div of doubles", INST_DIV, "7.0", "2", 0, "3.5", nullptr},
    {"hex and octal operands", INST_ADD, "0x10", "010", 0, "24", nullptr},
    {"blanks around operands", INST_ADD, " 3 ", "4", 0, "7", nullptr},
    {"double overflow", INST_MULT, "1e308", "10", 1,
     "floating-point value too large to represent",
     "ARITH OVERFLOW {floating-point value too large to represent}"},
    {"non-numeric right operand", INST_ADD, "1", "x", 1,
     "can't use non-numeric string as operand of \"+\"", nullptr},
    {"non-numeric left operand", INST_SUB, "abc", "1", 1,
     "can't use non-numeric string as operand of \"-\"", nullptr},
    {"empty operand", INST_ADD, "1", "", 1, "can't use empty string as operand of \"+\"",
     nullptr},
    {"invalid octal operand", INST_ADD, "08", "1", 1,
     "can't use invalid octal number as operand of \"+\"", nullptr},
    {"integer too large", INST_MULT, "99999999999", "1", 1,
     "can't use integer value too large to represent as operand of \"*\"", IOVERFLOW},
    {"left operand reported first", INST_DIV, "x", "y", 1,
     "can't use non-numeric string as operand of \"/\"", nullptr},
};

// GoogleTest accepts only letters, digits and underscores in a case name and rejects duplicates,
// so the descriptive names, which have blanks, go through `CaseName` together with the row index.
INSTANTIATE_TEST_SUITE_P(Arithmetic, Operators, ::testing::ValuesIn(arithmeticCases),
                         [](const auto &info) { return CaseName(info.param.name, info.index); });

// Only the low five bits of a shift count matter: 33 acts as 1, -1 as 31, 40 as 8 and -31 as 1.
// Shifting 3 left by 31 loses its upper bit and moves the lower one into the sign. Right shifts
// copy the sign, so -1 stays -1. With 12 as 1100 and 10 as 1010, the bit operators give 1000, 1110
// and 0110. A double is refused even when its value is whole, as with 2.0.
const OpCase integerCases[] = {
    {"shift left by 33 is by 1", INST_LSHIFT, "1", "33", 0, "2", nullptr},
    {"shift left into the sign", INST_LSHIFT, "1", "31", 0, "-2147483648", nullptr},
    {"shift left by -1 is by 31", INST_LSHIFT, "1", "-1", 0, "-2147483648", nullptr},
    {"shift out every bit", INST_LSHIFT, "3", "31", 0, "-2147483648", nullptr},
    {"shift right keeps the sign", INST_RSHIFT, "-8", "1", 0, "-4", nullptr},
    {"shift right of -1 stays -1", INST_RSHIFT, "-1", "40", 0, "-1", nullptr},
    {"shift right by -31 is by 1", INST_RSHIFT, "8", "-31", 0, "4", nullptr},
    {"shift right of the most negative", INST_RSHIFT, "-2147483648", "31", 0, "-1", nullptr},
    {"shift right positive", INST_RSHIFT, "2147483647", "30", 0, "1", nullptr},
    {"bit and", INST_BITAND, "12", "10", 0, "8", nullptr},
    {"bit or", INST_BITOR, "12", "10", 0, "14", nullptr},
    {"bit xor", INST_BITXOR, "12", "10", 0, "6", nullptr},
    {"bit and of negative", INST_BITAND, "-1", "0x7fffffff", 0, "2147483647", nullptr},
    {"bit or with a double", INST_BITOR, "1", "1.5", 1,
     "can't use floating-point value as operand of \"|\"", nullptr},
    {"bit xor with a word", INST_BITXOR, "yes", "1", 1,
     "can't use non-numeric string as operand of \"^\"", nullptr},
    {"bit and with empty", INST_BITAND, "", "1", 1, "can't use empty string as operand of \"&\"",
     nullptr},
    {"shift by a double", INST_LSHIFT, "1", "2.0", 1,
     "can't use floating-point value as operand of \"<<\"", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Integer, Operators, ::testing::ValuesIn(integerCases),
                         [](const auto &info) { return CaseName(info.param.name, info.index); });

// Two operands that both read as numbers are compared by value, otherwise their texts are
// compared. So 2 is less than 10, but "2" is not less than "10x", because '2' sorts after '1'.
// Text that is no number is not an error here, unlike in arithmetic, and neither is an integer too
// large to represent. The row with byte 0xc3 (195) against 'z' (122) would turn round if bytes
// were compared as signed.
const OpCase comparisonCases[] = {
    {"strings compared as strings", INST_LT, "abc", "abd", 0, "1", nullptr},
    {"10 equals 10.0", INST_EQ, "10", "10.0", 0, "1", nullptr},
    {"empty against 0 compares strings", INST_EQ, "", "0", 0, "0", nullptr},
    {"empty against empty", INST_EQ, "", "", 0, "1", nullptr},
    {"numbers compare numerically", INST_LT, "2", "10", 0, "1", nullptr},
    {"a number against a word compares strings", INST_LT, "2", "10x", 0, "0", nullptr},
    {"hex equals decimal", INST_EQ, "0x10", "16", 0, "1", nullptr},
    {"double against int", INST_GE, "1.5", "1", 0, "1", nullptr},
    {"typed int against string", INST_EQ, "i:7", "7", 0, "1", nullptr},
    {"not equal words", INST_NEQ, "a", "b", 0, "1", nullptr},
    {"not equal same", INST_NEQ, "a", "a", 0, "0", nullptr},
    {"greater by first byte", INST_GT, "b", "abc", 0, "1", nullptr},
    {"prefix is less", INST_LT, "ab", "abc", 0, "1", nullptr},
    {"bytes compare unsigned", INST_GT, "\xc3\xa9", "z", 0, "1", nullptr},
    {"le equal", INST_LE, "3", "3", 0, "1", nullptr},
    {"le greater", INST_LE, "4", "3", 0, "0", nullptr},
    {"ge less", INST_GE, "-4", "3", 0, "0", nullptr},
    {"gt of most negative", INST_GT, "-2147483648", "2147483647", 0, "0", nullptr},
    {"too large integer compares as string", INST_LT, "99999999999", "2", 0, "0", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Comparison, Operators, ::testing::ValuesIn(comparisonCases),
                         [](const auto &info) { return CaseName(info.param.name, info.index); });

// Both operands are already on the stack when the operator runs, so there is no short-circuit at
// this level: a bad left operand of "||" fails although the right one is true. Words such as "yes"
// and "no" count as truth values here, while the bitwise and arithmetic operators refuse them.
const OpCase logicalCases[] = {
    {"or of falses", INST_LOR, "0", "0", 0, "0", nullptr},
    {"or with a word", INST_LOR, "0", "yes", 0, "1", nullptr},
    {"and of true words", INST_LAND, "true", "1", 0, "1", nullptr},
    {"and with false word", INST_LAND, "1", "no", 0, "0", nullptr},
    {"and of doubles", INST_LAND, "1.5", "2", 0, "1", nullptr},
    {"and with double zero", INST_LAND, "0.0", "1", 0, "0", nullptr},
    {"and of typed values", INST_LAND, "d:0.5", "b:1", 0, "1", nullptr},
    {"or with a bad operand", INST_LOR, "x", "1", 1,
     "can't use non-numeric string as operand of \"||\"", nullptr},
    {"and with an empty operand", INST_LAND, "1", "", 1,
     "can't use empty string as operand of \"&&\"", nullptr},
    {"or with too large integer", INST_LOR, "99999999999", "0", 1,
     "can't use integer value too large to represent as operand of \"||\"", IOVERFLOW},
};

INSTANTIATE_TEST_SUITE_P(Logical, Operators, ::testing::ValuesIn(logicalCases),
                         [](const auto &info) { return CaseName(info.param.name, info.index); });

// Minus takes a typed boolean as 1 but refuses the text "true", which logical not accepts. Bitwise
// not gives -x - 1, so 5 becomes -6 and 0xff becomes -256. `INST_TRY_CVT_TO_NUMERIC` rewrites what
// it can read ("010" to "8", "1e3" to "1000.0") and passes other text through without an error,
// including the invalid octal "09".
const OpCase unaryCases[] = {
    {"minus of the most negative wraps", INST_UMINUS, "-2147483648", nullptr, 0, "-2147483648",
     nullptr},
    {"minus of int", INST_UMINUS, "5", nullptr, 0, "-5", nullptr},
    {"minus of typed int", INST_UMINUS, "i:-5", nullptr, 0, "5", nullptr},
    {"minus of double", INST_UMINUS, "2.5", nullptr, 0, "-2.5", nullptr},
    {"minus of boolean", INST_UMINUS, "b:1", nullptr, 0, "-1", nullptr},
    {"minus of word", INST_UMINUS, "abc", nullptr, 1,
     "can't use non-numeric string as operand of \"-\"", nullptr},
    {"minus of true is an error", INST_UMINUS, "true", nullptr, 1,
     "can't use non-numeric string as operand of \"-\"", nullptr},
    {"plus gives canonical hex", INST_UPLUS, "0x10", nullptr, 0, "16", nullptr},
    {"plus gives canonical double", INST_UPLUS, "1.50", nullptr, 0, "1.5", nullptr},
    {"plus of empty", INST_UPLUS, "", nullptr, 1, "can't use empty string as operand of \"+\"",
     nullptr},
    {"not of true", INST_LNOT, "true", nullptr, 0, "0", nullptr},
    {"not of no", INST_LNOT, "no", nullptr, 0, "1", nullptr},
    {"not of zero", INST_LNOT, "0", nullptr, 0, "1", nullptr},
    {"not of double zero", INST_LNOT, "0.0", nullptr, 0, "1", nullptr},
    {"not of double", INST_LNOT, "d:0.25", nullptr, 0, "0", nullptr},
    {"not of boolean", INST_LNOT, "b:1", nullptr, 0, "0", nullptr},
    {"not of word", INST_LNOT, "x", nullptr, 1, "can't use non-numeric string as operand of \"!\"",
     nullptr},
    {"bitnot", INST_BITNOT, "5", nullptr, 0, "-6", nullptr},
    {"bitnot of hex", INST_BITNOT, "0xff", nullptr, 0, "-256", nullptr},
    {"bitnot of double", INST_BITNOT, "1.5", nullptr, 1,
     "can't use floating-point value as operand of \"~\"", nullptr},
    {"convert hex", INST_TRY_CVT_TO_NUMERIC, "0x10", nullptr, 0, "16", nullptr},
    {"convert octal", INST_TRY_CVT_TO_NUMERIC, "010", nullptr, 0, "8", nullptr},
    {"convert exponent", INST_TRY_CVT_TO_NUMERIC, "1e3", nullptr, 0, "1000.0", nullptr},
    {"convert keeps word", INST_TRY_CVT_TO_NUMERIC, "abc", nullptr, 0, "abc", nullptr},
    {"convert keeps empty", INST_TRY_CVT_TO_NUMERIC, "", nullptr, 0, "", nullptr},
    {"convert keeps bad octal", INST_TRY_CVT_TO_NUMERIC, "09", nullptr, 0, "09", nullptr},
    {"convert boolean", INST_TRY_CVT_TO_NUMERIC, "b:1", nullptr, 0, "1", nullptr},
    {"convert trims blanks", INST_TRY_CVT_TO_NUMERIC, " 5 ", nullptr, 0, "5", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Unary, Operators, ::testing::ValuesIn(unaryCases),
                         [](const auto &info) { return CaseName(info.param.name, info.index); });

// An unshared left operand is reused for the result; the value is right either way.
TEST(OperatorResults, UnsharedOperandsGiveTheSameValues)
{
    LiveInterp interp;
    CodeBuilder code;
    // The stack grows to 40, 40, 2. The first add makes 42 of the upper two and the second adds
    // the remaining 40, giving 82. If the duplicated slots share one value and the first add wrote
    // its sum into it, the lower slot would read 42 as well and the result would be 84.
    code.Push("40").Op(INST_DUP).Push("2").Op(INST_ADD).Op(INST_ADD).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "82");
}

TEST(OperatorResults, ConvertingAnUnsharedValueDropsItsText)
{
    LiveInterp interp;
    CodeBuilder code;
    // The duplicate lets both forms be seen at once: the lower slot must keep its text "0x1F"
    // while the converted top reads "31". A conversion that changed the value under both slots
    // would give "3131". The operand 2 is the number of values to join.
    code.Push("0x1F").Op(INST_DUP).Op(INST_TRY_CVT_TO_NUMERIC).Op(INST_CONCAT1).U1(2).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_OK);
    EXPECT_EQ(interp.Result(), "0x1F31");
}

TEST(OperatorResults, ConvertingAnInfiniteDoubleFails)
{
    LiveInterp interp;
    CodeBuilder code;
    // The infinity is pushed as a ready-made double value. Unlike text that is no number, which
    // the same instruction passes through, it must end in an error.
    code.Push(Kel_NewDoubleObj(HUGE_VAL)).Op(INST_TRY_CVT_TO_NUMERIC).Op(INST_DONE);
    EXPECT_EQ(code.Run(interp), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "floating-point value too large to represent");
}

// A comparison followed by a conditional jump jumps by its result, on the fast path for
// integers and on the general one for strings.
TEST(OperatorResults, ComparisonFeedingAJump)
{
    // The rows mix jumps on true and on false, in the one-byte and four-byte forms, so both the
    // sense of the test and the offset width are covered. A false comparison followed by a jump on
    // false is "taken", as for 3 >= 4.
    struct Case {
        unsigned int cmp;
        const char *left, *right;
        unsigned int jump;
        const char *expected;
    } cases[] = {
        {INST_LT, "i:1", "i:2", INST_JUMP_TRUE1, "taken"},
        {INST_LT, "i:2", "i:1", INST_JUMP_TRUE1, "not taken"},
        {INST_EQ, "i:3", "i:3", INST_JUMP_FALSE1, "not taken"},
        {INST_GE, "i:3", "i:4", INST_JUMP_FALSE4, "taken"},
        {INST_LE, "i:3", "i:4", INST_JUMP_TRUE4, "taken"},
        {INST_NEQ, "abc", "abc", INST_JUMP_FALSE1, "taken"},
        {INST_GT, "b", "a", INST_JUMP_TRUE1, "taken"},
        {INST_LT, "d:1.5", "i:2", INST_JUMP_TRUE1, "taken"},
        {INST_EQ, "d:2", "i:2", INST_JUMP_FALSE1, "not taken"},
        {INST_GT, "2.5", "d:2.25", INST_JUMP_FALSE4, "not taken"},
    };
    for (const Case &c : cases) {
        // Every row gets its own interpreter, since all of them run inside a single test.
        LiveInterp interp;
        CodeBuilder code;
        code.Push(c.left).Push(c.right).Op(c.cmp);
        // The instruction chosen fixes the width of its operand. A mismatch would make the engine
        // read the following bytes as part of the offset.
        bool wide = (c.jump == INST_JUMP_FALSE4 || c.jump == INST_JUMP_TRUE4);
        // The jump skips "push; done" behind it.
        if (wide) {
            // The offset counts from the jump's own opcode: 5 bytes for the jump (opcode and
            // four-byte offset), then 2 for the push and 1 for done. The target is the second
            // push, 8 bytes on. A push of another size would make this number wrong.
            code.Op(c.jump).S4(5 + 3);
        } else {
            // The short jump takes 2 bytes, so the target lies 2 + 3 = 5 bytes on.
            code.Op(c.jump).S1(2 + 3);
        }
        // Each path ends with its own done, so exactly one of the two texts becomes the result.
        code.Push("not taken").Op(INST_DONE);
        code.Push("taken").Op(INST_DONE);
        EXPECT_EQ(code.Run(interp), KEL_OK);
        // The operands are added to the failure message because the loop gives no separate test
        // name to each row.
        EXPECT_EQ(interp.Result(), c.expected) << c.left << " " << c.right;
        // The comparison and the jump together must use up both operands, whichever path handled
        // them.
        EXPECT_EQ(interp.iPtr()->execEnvPtr->stackTop, -1);
    }
}

} // namespace
