// Tests of the math functions: every built-in one with its domain and range errors, integer
// overflow of abs, int and round, rand and srand from a seed, functions registered by name and
// the count of math functions in progress.
#include "execFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Short bytecode sequences built with CodeBuilder call the math functions directly, without the
// expression compiler. CallBuiltin selects a built-in function by its row in builtinFuncTable,
// while CallByName pushes a name that the engine looks up among the interpreter's registered
// functions. Both leave the value or the error message in the interpreter's result, where
// ResultDouble or the text comparison picks it up. Tables of cases cover values and errors, and
// the last tests register small callbacks to observe argument conversion, failure handling and the
// in-progress count.
int BuiltinIndex(const char *name)
{
    for (int i = 0; builtinFuncTable[i].name != nullptr; i++) {
        if (std::strcmp(builtinFuncTable[i].name, name) == 0) {
            return i;
        }
    }
    // CallBuiltin would encode -1 as the byte 255, so the names given to it have to be in the
    // table.
    return -1;
}

// Runs name(args...) through "callBuiltinFunc1".
int CallBuiltin(Kel_Interp *interp, const char *name, std::vector<const char *> args)
{
    CodeBuilder code;
    for (const char *arg : args) {
        // The text goes through MakeValue: "0x10" is pushed as a plain string that the engine has
        // to convert, while "d:0.5" becomes a double object with no string form.
        code.Push(arg);
    }
    // The operand holds only the table row, not an argument count, so the caller must push as many
    // values as the function takes.
    code.Op(INST_CALL_BUILTIN_FUNC1).U1((unsigned int)BuiltinIndex(name)).Op(INST_DONE);
    return code.Run(interp);
}

double ResultDouble(Kel_Interp *interp)
{
    double d = -1;
    // The number is read from the result object rather than from its printed text, because 12
    // printed digits would be too few for the EXPECT_DOUBLE_EQ checks.
    EXPECT_EQ(Kel_GetDoubleFromObj(nullptr, Kel_GetObjResult(interp), &d), KEL_OK);
    return d;
}

TEST(BuiltinTable, NamesArgumentCountsAndOrder)
{
    // The row number is the operand of the built-in call instruction, so the order matters as much
    // as the names: moving a row would make the same bytecode call another function.
    const char *names[] = {"acos",  "asin", "atan",  "atan2", "ceil", "cos",  "cosh",
                           "exp",   "floor", "fmod", "hypot", "log",  "log10", "pow",
                           "sin",   "sinh", "sqrt",  "tan",   "tanh", "abs",  "double",
                           "int",   "rand", "round", "srand"};
    // This has to stop the test on a mismatch, since the loop below uses NUM_BUILTIN_FUNCS to
    // index the local array.
    ASSERT_EQ(sizeof(names) / sizeof(names[0]), (size_t)NUM_BUILTIN_FUNCS);
    for (int i = 0; i < NUM_BUILTIN_FUNCS; i++) {
        EXPECT_STREQ(builtinFuncTable[i].name, names[i]);
    }
    // BuiltinIndex depends on this null name to end its search.
    EXPECT_EQ(builtinFuncTable[NUM_BUILTIN_FUNCS].name, nullptr);
    EXPECT_EQ(builtinFuncTable[BuiltinIndex("atan2")].numArgs, 2);
    EXPECT_EQ(builtinFuncTable[BuiltinIndex("rand")].numArgs, 0);
    EXPECT_EQ(builtinFuncTable[BuiltinIndex("srand")].argTypes[0], KEL_INT);
    // KEL_EITHER lets abs keep the kind of its argument: "-5" gives the integer 5 and "-2.5" the
    // double 2.5.
    EXPECT_EQ(builtinFuncTable[BuiltinIndex("abs")].argTypes[0], KEL_EITHER);
}

// Interpreter creation registers each row by name with its row as built-in index.
TEST(BuiltinTable, RegisteredInEveryInterpreter)
{
    LiveInterp interp;
    for (int i = 0; i < NUM_BUILTIN_FUNCS; i++) {
        Kel_HashEntry *hPtr =
            Kel_FindHashEntry(&interp.iPtr()->mathFuncTable, builtinFuncTable[i].name);
        // A missing entry must end the test here, because the next line reads through the pointer.
        ASSERT_NE(hPtr, nullptr) << builtinFuncTable[i].name;
        MathFunc *mathFuncPtr = (MathFunc *)Kel_GetHashValue(hPtr);
        // The stored index ties the name to its table row, so a lookup by name leads to the same
        // built-in function as a direct call.
        EXPECT_EQ(mathFuncPtr->builtinFuncIndex, i);
        EXPECT_EQ(mathFuncPtr->numArgs, builtinFuncTable[i].numArgs);
    }
}

// One call whose result must be a double object; the arguments are MakeValue descriptions.
struct DoubleCase {
    const char *func;
    std::vector<const char *> args;
    double expected;
};

class DoubleFuncs : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleFuncs, Value)
{
    const DoubleCase &c = GetParam();
    LiveInterp interp;
    ASSERT_EQ(CallBuiltin(interp, c.func, c.args), KEL_OK) << interp.Result();
    // The type is checked as well as the value, so a function that returned the integer 3 for
    // double("3") would fail even though the numbers are equal.
    EXPECT_EQ(Kel_GetObjResult(interp)->typePtr, &kelDoubleType);
    EXPECT_DOUBLE_EQ(ResultDouble(interp), c.expected);
}

// The two-argument rows also fix the argument order: fmod of 7 and 3 is 1, where the reverse would
// be 3, and pow of 2 and 10 is 1024, where the reverse would be 100. The "0x10" row shows that a
// hexadecimal string is converted first, to 16, before the root is taken.
const DoubleCase doubleCases[] = {
    {"acos", {"1"}, 0.0},
    {"asin", {"1"}, std::asin(1.0)},
    {"atan", {"1"}, std::atan(1.0)},
    {"atan2", {"1", "1"}, std::atan2(1.0, 1.0)},
    {"ceil", {"1.2"}, 2.0},
    {"cos", {"0"}, 1.0},
    {"cosh", {"0"}, 1.0},
    {"exp", {"1"}, std::exp(1.0)},
    {"floor", {"-1.5"}, -2.0},
    {"fmod", {"7", "3"}, 1.0},
    {"hypot", {"3", "4"}, 5.0},
    {"log", {"1"}, 0.0},
    {"log10", {"1000"}, 3.0},
    {"pow", {"2", "10"}, 1024.0},
    {"sin", {"0"}, 0.0},
    {"sinh", {"0"}, 0.0},
    {"sqrt", {"4"}, 2.0},
    {"tan", {"0"}, 0.0},
    {"tanh", {"0"}, 0.0},
    {"sqrt", {"0x10"}, 4.0},
    {"abs", {"-2.5"}, 2.5},
    {"double", {"3"}, 3.0},
    {"double", {"d:0.5"}, 0.5},
};

INSTANTIATE_TEST_SUITE_P(Builtin, DoubleFuncs, ::testing::ValuesIn(doubleCases),
                         [](const auto &info) {
                             // sqrt and double occur twice in the table, so the index is needed to
                             // keep the test names unique.
                             return std::string(info.param.func) + "_" +
                                    std::to_string(info.index);
                         });

// One call checked by its text; result is the value when code is 0 and the error message when it
// is 1.
struct ResultCase {
    const char *name;
    const char *func;
    std::vector<const char *> args;
    int code;
    const char *result;
    const char *errorCode; // NULL: not checked
};

// Failure output shows the case's name instead of a dump of the struct's bytes.
void PrintTo(const ResultCase &c, std::ostream *os) { *os << c.name; }

class ResultFuncs : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ResultFuncs, Result)
{
    const ResultCase &c = GetParam();
    LiveInterp interp;
    EXPECT_EQ(CallBuiltin(interp, c.func, c.args), c.code);
    EXPECT_EQ(interp.Result(), c.result);
    if (c.errorCode != nullptr) {
        EXPECT_EQ(ErrorCode(interp), c.errorCode);
    }
    // The arguments are on the stack before they are checked, so a rejected call has to remove
    // them as well; -1 means nothing is left.
    EXPECT_EQ(interp.iPtr()->execEnvPtr->stackTop, -1);
}

// Each constant is the whole errorCode list: the class, the kind, and the message that also
// appears as the result.
const char *const DOMAIN = "ARITH DOMAIN {domain error: argument not in valid range}";
const char *const OVERFLOW = "ARITH OVERFLOW {floating-point value too large to represent}";
const char *const UNDERFLOW = "ARITH UNDERFLOW {floating-point value too small to represent}";
const char *const IOVERFLOW = "ARITH IOVERFLOW {integer value too large to represent}";

// int checks the range before it truncates, so 2147483647.5 is an error although cutting off the
// fraction would fit. round takes halves away from zero: 2147483647.4 becomes 2147483647, while
// 2147483647.5 would need 2147483648 and fails. At the lower end -2147483648.4 still fits and
// -2147483648.5 doesn't. abs of -2147483648 fails because 32 bits have no positive counterpart. An
// infinite result, as from log of 0, is reported as overflow, and exp of -1000, which shrinks to
// 0, as underflow.
const ResultCase resultCases[] = {
    {"sqrt of a negative", "sqrt", {"-1"}, 1, "domain error: argument not in valid range", DOMAIN},
    {"acos beyond 1", "acos", {"2"}, 1, "domain error: argument not in valid range", DOMAIN},
    {"log of a negative", "log", {"-1"}, 1, "domain error: argument not in valid range", DOMAIN},
    {"log of zero", "log", {"0"}, 1, "floating-point value too large to represent", OVERFLOW},
    {"exp overflow", "exp", {"1000"}, 1, "floating-point value too large to represent", OVERFLOW},
    {"exp underflow", "exp", {"-1000"}, 1, "floating-point value too small to represent",
     UNDERFLOW},
    {"pow overflow", "pow", {"10", "400"}, 1, "floating-point value too large to represent",
     OVERFLOW},
    {"pow of a negative base", "pow", {"-8", "0.5"}, 1, "domain error: argument not in valid range",
     DOMAIN},
    {"fmod by zero", "fmod", {"1", "0"}, 1, "domain error: argument not in valid range", DOMAIN},
    {"cosh overflow", "cosh", {"1000"}, 1, "floating-point value too large to represent",
     OVERFLOW},
    {"abs of an int", "abs", {"-5"}, 0, "5", nullptr},
    {"abs of zero", "abs", {"0"}, 0, "0", nullptr},
    {"abs of the most negative", "abs", {"-2147483648"}, 1, "integer value too large to represent",
     IOVERFLOW},
    {"int of the largest", "int", {"2147483647.0"}, 0, "2147483647", nullptr},
    {"int beyond the largest", "int", {"2147483647.5"}, 1, "integer value too large to represent",
     IOVERFLOW},
    {"int truncates toward zero", "int", {"-3.7"}, 0, "-3", nullptr},
    {"int of the most negative", "int", {"-2147483648.0"}, 0, "-2147483648", nullptr},
    {"int below the most negative", "int", {"-2147483649.0"}, 1,
     "integer value too large to represent", IOVERFLOW},
    {"int of an int", "int", {"0x10"}, 0, "16", nullptr},
    {"round half up", "round", {"2.5"}, 0, "3", nullptr},
    {"round half down", "round", {"-2.5"}, 0, "-3", nullptr},
    {"round small", "round", {"2.4"}, 0, "2", nullptr},
    {"round of the largest half", "round", {"2147483647.5"}, 1,
     "integer value too large to represent", IOVERFLOW},
    {"round just below the largest half", "round", {"2147483647.4"}, 0, "2147483647", nullptr},
    {"round of the lowest half", "round", {"-2147483648.5"}, 1,
     "integer value too large to represent", IOVERFLOW},
    {"round just above the lowest half", "round", {"-2147483648.4"}, 0, "-2147483648", nullptr},
    {"round of an int", "round", {"7"}, 0, "7", nullptr},
    {"non-numeric argument", "sin", {"abc"}, 1,
     "argument to math function didn't have numeric value", nullptr},
    {"empty argument", "abs", {""}, 1, "argument to math function didn't have numeric value",
     nullptr},
    {"bad octal argument", "sqrt", {"09"}, 1,
     "argument to math function was an invalid octal number", nullptr},
    {"second argument checked", "pow", {"2", "x"}, 1,
     "argument to math function didn't have numeric value", nullptr},
    {"srand of a double", "srand", {"1.5"}, 1,
     "can't use floating-point value as argument to srand", nullptr},
    {"srand of a word", "srand", {"x"}, 1, "argument to math function didn't have numeric value",
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Builtin, ResultFuncs, ::testing::ValuesIn(resultCases),
                         [](const auto &info) { return CaseName(info.param.name, info.index); });

// The generator's next seed, as 16807 * seed mod (2^31 - 1).
long NextSeed(long seed) { return (16807L * seed) % 2147483647L; }

TEST(Rand, SrandStartsAKnownSequence)
{
    LiveInterp interp;
    ASSERT_EQ(CallBuiltin(interp, "srand", {"1"}), KEL_OK);
    // srand already advances the generator and returns the first value, so seed 1 gives 16807 over
    // the modulus.
    EXPECT_DOUBLE_EQ(ResultDouble(interp), 16807.0 / 2147483647.0);
    // The generator's state after srand is 16807, so the first rand must give 16807 * 16807 =
    // 282475249 over the modulus.
    long seed = 16807;
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(CallBuiltin(interp, "rand", {}), KEL_OK);
        seed = NextSeed(seed);
        EXPECT_DOUBLE_EQ(ResultDouble(interp), (double)seed / 2147483647.0);
    }
    EXPECT_TRUE(interp.iPtr()->flags & RAND_SEED_INITIALIZED);
}

TEST(Rand, SameSeedSameSequenceInAnotherInterpreter)
{
    std::vector<double> first, second;
    // Each sequence gets its own interpreter, destroyed before the next one is created, so the
    // seed is all that the two runs have in common.
    for (std::vector<double> *seq : {&first, &second}) {
        LiveInterp interp;
        ASSERT_EQ(CallBuiltin(interp, "srand", {"12345"}), KEL_OK);
        seq->push_back(ResultDouble(interp));
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(CallBuiltin(interp, "rand", {}), KEL_OK);
            seq->push_back(ResultDouble(interp));
        }
    }
    // Exact equality is right here, because both runs carry out the same arithmetic on the same
    // seeds.
    EXPECT_EQ(first, second);
}

// Seeds that would make the generator stick are replaced; the high bit is dropped.
TEST(Rand, StuckSeedsAreReplaced)
{
    // 0 and 0x7fffffff, the modulus itself, would both give 0 forever, so they are XORed with
    // 123459876. With the high bit dropped, -1 becomes 0x7fffffff and is replaced in the same way,
    // while -2147483647 is 0x80000001 and becomes 1, which is used as it is.
    struct Case {
        const char *seed;
        long effective;
    } cases[] = {
        {"0", 123459876},
        {"0x7fffffff", 0x7fffffff ^ 123459876},
        {"-1", 0x7fffffff ^ 123459876},
        {"-2147483647", 1},
    };
    for (const Case &c : cases) {
        LiveInterp interp;
        ASSERT_EQ(CallBuiltin(interp, "srand", {c.seed}), KEL_OK);
        EXPECT_DOUBLE_EQ(ResultDouble(interp), (double)NextSeed(c.effective) / 2147483647.0)
            << c.seed;
    }
}

TEST(Rand, UnseededValuesLieBetweenZeroAndOne)
{
    LiveInterp interp;
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(CallBuiltin(interp, "rand", {}), KEL_OK);
        double d = ResultDouble(interp);
        // Both bounds are exclusive: a working seed lies between 1 and 2147483646, so the quotient
        // reaches neither 0 nor 1.
        EXPECT_GT(d, 0.0);
        EXPECT_LT(d, 1.0);
    }
    // No srand was called, so rand itself must have chosen a seed and set the flag.
    EXPECT_TRUE(interp.iPtr()->flags & RAND_SEED_INITIALIZED);
}

// ------------------------------------------------------------ functions registered by name

int seenInProgress = -1;

// Multiplies its argument by the factor registered as client data and returns the same kind of
// number it was given, which makes a KEL_EITHER declaration visible in the result.
int ScaleProc(ClientData clientData, Kel_Interp *, Kel_Value *args, Kel_Value *resultPtr)
{
    // The count has to be taken inside the call, as it is back to 0 once the call returns.
    seenInProgress = KelMathInProgress();
    long factor = (long)(intptr_t)clientData;
    if (args[0].type == KEL_INT) {
        resultPtr->type = KEL_INT;
        resultPtr->intValue = args[0].intValue * factor;
    } else {
        resultPtr->type = KEL_DOUBLE;
        resultPtr->doubleValue = args[0].doubleValue * (double)factor;
    }
    return KEL_OK;
}

int DescribeProc(ClientData, Kel_Interp *, Kel_Value *args, Kel_Value *resultPtr)
{
    // 10 * type of the first argument + type of the second, as an integer.
    resultPtr->type = KEL_INT;
    // The argument types are packed into one number so that a single result shows both. The
    // expected 1 is 10 * 0 + 1, an integer followed by a double; the reverse order would give 10.
    resultPtr->intValue = 10 * (long)args[0].type + (long)args[1].type;
    return KEL_OK;
}

int FailProc(ClientData, Kel_Interp *interp, Kel_Value *, Kel_Value *)
{
    // The engine must pass this message on unchanged. KEL_STATIC suits a string literal, which
    // lives as long as the program.
    Kel_SetResult(interp, (char *)"user function failed", KEL_STATIC);
    return KEL_ERROR;
}

int NanProc(ClientData, Kel_Interp *, Kel_Value *, Kel_Value *resultPtr)
{
    resultPtr->type = KEL_DOUBLE;
    // The callback reports success, so the error has to come from the engine's check of the
    // returned value.
    resultPtr->doubleValue = std::nan("");
    return KEL_OK;
}

int CallByName(Kel_Interp *interp, const char *name, std::vector<const char *> args)
{
    CodeBuilder code;
    // The name is pushed first and so lies below the arguments on the stack.
    code.Push(name);
    for (const char *arg : args) {
        code.Push(arg);
    }
    // The operand counts the name as a word too, so two arguments give 3.
    code.Op(INST_CALL_FUNC1).U1((unsigned int)args.size() + 1).Op(INST_DONE);
    return code.Run(interp);
}

TEST(NamedFunctions, ArgumentsConvertedToTheDeclaredTypes)
{
    LiveInterp interp;
    Kel_ValueType eitherType[] = {KEL_EITHER};
    // The factor travels in the client data pointer itself, as a number cast to ClientData that
    // ScaleProc casts back.
    Kel_CreateMathFunc(interp, "triple", 1, eitherType, ScaleProc, (ClientData)3);
    Kel_ValueType types[] = {KEL_INT, KEL_DOUBLE};
    Kel_CreateMathFunc(interp, "describe", 2, types, DescribeProc, nullptr);

    struct Case {
        const char *func;
        std::vector<const char *> args;
        const char *result;
    } cases[] = {
        {"triple", {"14"}, "42"},
        {"triple", {"1.5"}, "4.5"},
        {"triple", {"0x10"}, "48"},
        {"describe", {"3.7", "2"}, "1"}, // double truncated to int, int widened to double
        {"describe", {"3", "2.5"}, "1"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(CallByName(interp, c.func, c.args), KEL_OK) << interp.Result();
        EXPECT_EQ(interp.Result(), c.result) << c.func;
    }
}

TEST(NamedFunctions, DoubleArgumentTruncatedForAnIntegerParameter)
{
    LiveInterp interp;
    Kel_ValueType intType[] = {KEL_INT};
    Kel_CreateMathFunc(interp, "twice", 1, intType, ScaleProc, (ClientData)2);
    ASSERT_EQ(CallByName(interp, "twice", {"-3.7"}), KEL_OK);
    // -3.7 becomes -3 before the call, hence -6; rounding down would give -8, and truncating after
    // the multiplication -7.
    EXPECT_EQ(interp.Result(), "-6");
}

TEST(NamedFunctions, InProgressCountedAroundTheCall)
{
    LiveInterp interp;
    Kel_ValueType intType[] = {KEL_INT};
    Kel_CreateMathFunc(interp, "twice", 1, intType, ScaleProc, (ClientData)2);
    // The variable is shared by the tests in this file and other callbacks may have set it, so it
    // is reset to a value the count can't have.
    seenInProgress = -1;
    EXPECT_EQ(KelMathInProgress(), 0);
    ASSERT_EQ(CallByName(interp, "twice", {"1"}), KEL_OK);
    // Raised by the engine and again around the procedure itself.
    EXPECT_EQ(seenInProgress, 2);
    EXPECT_EQ(KelMathInProgress(), 0);
}

TEST(NamedFunctions, Failures)
{
    LiveInterp interp;
    Kel_ValueType intType[] = {KEL_INT};
    Kel_CreateMathFunc(interp, "fails", 1, intType, FailProc, nullptr);
    // With an argument count of 0 the type array has no entry that matters.
    Kel_CreateMathFunc(interp, "nan", 0, intType, NanProc, nullptr);

    EXPECT_EQ(CallByName(interp, "nosuch", {"1"}), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "unknown math function \"nosuch\"");
    EXPECT_EQ(CallByName(interp, "fails", {"1"}), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "user function failed");
    // The bad argument is refused before FailProc runs, which is why the conversion message
    // appears and not the callback's own.
    EXPECT_EQ(CallByName(interp, "fails", {"abc"}), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "argument to math function didn't have numeric value");
    EXPECT_EQ(CallByName(interp, "nan", {}), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "domain error: argument not in valid range");
    // The four failures above end at different stages: lookup, inside the callback, argument
    // conversion and the result check. Whatever stage a call reaches, it must restore the count
    // and empty the stack.
    EXPECT_EQ(KelMathInProgress(), 0);
    EXPECT_EQ(interp.iPtr()->execEnvPtr->stackTop, -1);
}

} // namespace
