/* Tests of the expression compiler: operand and operator code by precedence, the short-circuit
 * and conditional jumps, math-function calls and their errors, stack depths and the flags that
 * describe the expression. */
#include "compileFixture.h"

#include <string>

namespace {

int MathNoop(ClientData, Kel_Interp *, Kel_Value *, Kel_Value *) { return KEL_OK; }

class ExprTest : public CompileTest {
  protected:
    void SetUp() override
    {
        CompileTest::SetUp();
        Kel_ValueType types[2] = {KEL_DOUBLE, KEL_DOUBLE};
        /* Stand-ins for built-in functions (with their row numbers) and a user function. */
        struct {
            const char *name;
            int numArgs;
            int builtinIndex;
        } funcs[] = {{"sin", 1, 5}, {"hypot", 2, 11}, {"rand", 0, 20}, {"f2", 2, -1},
                     {"f0", 0, -1}};
        for (const auto &f : funcs) {
            Kel_CreateMathFunc(interp, f.name, f.numArgs, types, MathNoop, NULL);
            MathFunc *funcPtr =
                (MathFunc *)Kel_GetHashValue(Kel_FindHashEntry(&iPtr->mathFuncTable, f.name));
            funcPtr->builtinFuncIndex = f.builtinIndex;
        }
    }

    /* Compiles an expression alone into env; the caller frees it with Finish. */
    int CompileExpr(const std::string &text)
    {
        KelInitCompileEnv(interp, &env, text.c_str(), (int)text.size());
        envOpen = true;
        return KelCompileExpr(interp, text.c_str(), (int)text.size(), &env);
    }
    void TearDown() override
    {
        if (envOpen) {
            for (int i = 0; i < env.numLiterals; i++) {
                KelReleaseLiteral(interp, env.literals[i].objPtr);
            }
            KelFreeCompileEnv(&env);
        }
        CompileTest::TearDown();
    }

    CompileEnv env;
    bool envOpen = false;
};

struct ExprCase {
    const char *expr;
    const char *code;
    int depth;
};

void PrintTo(const ExprCase &c, std::ostream *os) { *os << c.expr; }

class ExprCode : public ExprTest, public ::testing::WithParamInterface<ExprCase> {};

TEST_P(ExprCode, InstructionsAndDepth)
{
    const ExprCase &c = GetParam();
    ByteCode *codePtr = Compile(std::string("expr {") + c.expr + "}");
    ASSERT_NE(nullptr, codePtr) << Result();
    EXPECT_EQ(std::string(c.code) + "; done", Disasm(codePtr));
    EXPECT_EQ(c.depth, codePtr->maxStackDepth);
}

const ExprCase exprCases[] = {
    /* A lone operand becomes a number when it looks like one. */
    {"010", "push1 \"010\"; tryCvtToNumeric", 1},
    {"1 + 010", "push1 \"1\"; push1 \"010\"; add", 2},
    {"-5", "push1 \"5\"; uminus", 1},
    {"+$x", "push1 \"x\"; loadScalarStk; uplus", 1},
    {"5 - 3", "push1 \"5\"; push1 \"3\"; sub", 2},
    {"1-2-3", "push1 \"1\"; push1 \"2\"; sub; push1 \"3\"; sub", 2},
    {"1+2*3", "push1 \"1\"; push1 \"2\"; push1 \"3\"; mult; add", 3},
    {"(1+2)*3", "push1 \"1\"; push1 \"2\"; add; push1 \"3\"; mult", 2},
    {"((1))", "push1 \"1\"; tryCvtToNumeric", 1},
    {"!$x", "push1 \"x\"; loadScalarStk; not", 1},
    {"~1", "push1 \"1\"; bitnot", 1},
    {"- -1", "push1 \"1\"; uminus; uminus", 1},
    {"1 << 2 >> 3 % 4 / 5",
     "push1 \"1\"; push1 \"2\"; lshift; push1 \"3\"; push1 \"4\"; mod; push1 \"5\"; div; rshift",
     3},
    {"$x&$y|$z^1", "push1 \"x\"; loadScalarStk; push1 \"y\"; loadScalarStk; bitand; push1 \"z\"; "
                   "loadScalarStk; push1 \"1\"; bitxor; bitor",
     3},
    {"1 < 2 <= 3 > 4 >= 5 != 6 == 7",
     "push1 \"1\"; push1 \"2\"; lt; push1 \"3\"; le; push1 \"4\"; gt; push1 \"5\"; ge; "
     "push1 \"6\"; neq; push1 \"7\"; eq",
     2},
    {"1 == 2 < 3", "push1 \"1\"; push1 \"2\"; push1 \"3\"; lt; eq", 3},
    {"\"a$b\"", "push1 \"a\"; push1 \"b\"; loadScalarStk; concat1 2; tryCvtToNumeric", 2},
    {"{a b}", "push1 \"a b\"; tryCvtToNumeric", 1},
    {"\"\"", "push1 \"\"; tryCvtToNumeric", 1},
    {"[puts] + 1", "push1 \"puts\"; invokeStk1 1; push1 \"1\"; add", 2},
    {"$a($i)", "push1 \"a\"; push1 \"i\"; loadScalarStk; loadArrayStk; tryCvtToNumeric", 2},
    {"0 && [error x]", "push1 \"0\"; jumpTrue1 ->8; push1 \"0\"; jump1 ->10; push1 \"1\"; dup; "
                       "jumpFalse1 ->20; push1 \"error\"; push1 \"x\"; invokeStk1 2; land",
     3},
    {"1 || [error x]", "push1 \"1\"; jumpTrue1 ->8; push1 \"0\"; jump1 ->10; push1 \"1\"; dup; "
                       "jumpTrue1 ->20; push1 \"error\"; push1 \"x\"; invokeStk1 2; lor",
     3},
    {"1 ? 010 : 2", "push1 \"1\"; jumpFalse1 ->9; push1 \"010\"; tryCvtToNumeric; jump1 ->12; "
                    "push1 \"2\"; tryCvtToNumeric",
     1},
    {"$a ? $b+1 : $c", "push1 \"a\"; loadScalarStk; jumpFalse1 ->13; push1 \"b\"; loadScalarStk; "
                       "push1 \"1\"; add; jump1 ->17; push1 \"c\"; loadScalarStk; tryCvtToNumeric",
     2},
    /* The conditional groups to the right. */
    {"$a ? 1 : $c ? 2 : 3",
     "push1 \"a\"; loadScalarStk; jumpFalse1 ->10; push1 \"1\"; tryCvtToNumeric; jump1 ->23; "
     "push1 \"c\"; loadScalarStk; jumpFalse1 ->20; push1 \"2\"; tryCvtToNumeric; jump1 ->23; "
     "push1 \"3\"; tryCvtToNumeric",
     1},
    {"sin(1)", "push1 \"1\"; callBuiltinFunc1 5; tryCvtToNumeric", 1},
    {"sin(1) + 1", "push1 \"1\"; callBuiltinFunc1 5; push1 \"1\"; add", 2},
    {"hypot(1, 2 * 3)", "push1 \"1\"; push1 \"2\"; push1 \"3\"; mult; callBuiltinFunc1 11", 3},
    {"f2(1, 2)", "push1 \"f2\"; push1 \"1\"; push1 \"2\"; callFunc1 3; tryCvtToNumeric", 3},
    {"rand()", "callBuiltinFunc1 20; tryCvtToNumeric", 1},
    {"f0()", "push1 \"f0\"; callFunc1 1; tryCvtToNumeric", 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExprCode, ::testing::ValuesIn(exprCases));

struct ExprErrorCase {
    const char *expr;
    const char *message;
};

void PrintTo(const ExprErrorCase &c, std::ostream *os) { *os << c.expr; }

class ExprErrors : public ExprTest, public ::testing::WithParamInterface<ExprErrorCase> {};

TEST_P(ExprErrors, Message)
{
    const ExprErrorCase &c = GetParam();
    EXPECT_EQ(KEL_ERROR, CompileExpr(c.expr));
    EXPECT_EQ(c.message, Result());
}

const ExprErrorCase exprErrorCases[] = {
    {"sin(1, 2)", "too many arguments for math function"},
    {"sin()", "too few arguments for math function"},
    {"rand(1)", "too many arguments for math function"},
    {"hypot(1)", "too few arguments for math function"},
    {"foo(1)", "unknown math function \"foo\""},
    {"1 + foo(1)", "unknown math function \"foo\""},
    {"1 +", "syntax error in expression \"1 +\""},
    {"", "syntax error in expression \"\""},
    {"a", "syntax error in expression \"a\""},
    {"09", "\"09\" is an invalid octal number"},
    {"1 + [set]", "wrong # args: should be \"set varName ?newValue?\""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExprErrors, ::testing::ValuesIn(exprErrorCases));

TEST_F(ExprTest, FlagsDescribeTheExpression)
{
    struct {
        const char *expr;
        int justVarRef;
        int comparison;
    } cases[] = {
        {"$x", 1, 0},        {"$a(1)", 1, 0},     {"1", 0, 0},         {"[puts]", 0, 0},
        {"$x == 1", 0, 1},   {"$x < $y", 0, 1},   {"($x == 1)", 0, 1}, {"$x + 1", 0, 0},
        {"($x == 1) + 1", 0, 0}, {"$x && $y", 0, 0}, {"sin($x)", 0, 0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(KEL_OK, CompileExpr(c.expr)) << c.expr;
        EXPECT_EQ(c.justVarRef, env.exprIsJustVarRef) << c.expr;
        EXPECT_EQ(c.comparison, env.exprIsComparison) << c.expr;
        for (int i = 0; i < env.numLiterals; i++) {
            KelReleaseLiteral(interp, env.literals[i].objPtr);
        }
        KelFreeCompileEnv(&env);
        envOpen = false;
    }
}

TEST_F(ExprTest, ExprWordsKeepTheFlagsOnlyForOneSimpleWord)
{
    ASSERT_EQ(KEL_OK, CompileExpr("1"));
    /* Simple word: the expression's own flags. */
    Kel_Parse parse;
    const char *script = "expr {$v}";
    ASSERT_EQ(KEL_OK, Kel_ParseCommand(interp, script, -1, 0, &parse));
    env.exprIsJustVarRef = 0;
    env.exprIsComparison = 1;
    EXPECT_EQ(KEL_OK, KelCompileExprWords(interp, parse.tokenPtr + 2, 1, &env));
    EXPECT_EQ(1, env.exprIsJustVarRef);
    EXPECT_EQ(0, env.exprIsComparison);
    Kel_FreeParse(&parse);

    /* Several words: the flags are restored. */
    const char *script2 = "expr $v == 1";
    ASSERT_EQ(KEL_OK, Kel_ParseCommand(interp, script2, -1, 0, &parse));
    env.exprIsJustVarRef = 0;
    env.exprIsComparison = 1;
    EXPECT_EQ(KEL_OK, KelCompileExprWords(interp, parse.tokenPtr + 2, 3, &env));
    EXPECT_EQ(0, env.exprIsJustVarRef);
    EXPECT_EQ(1, env.exprIsComparison);
    EXPECT_EQ(5, env.maxStackDepth);
    Kel_FreeParse(&parse);
}

TEST_F(ExprTest, LocalVariablesInsideAProcedure)
{
    InProc({"x"});
    ByteCode *codePtr = Compile("expr {$x + $y}");
    ASSERT_NE(nullptr, codePtr);
    EXPECT_EQ("loadScalar1 0; push1 \"y\"; loadScalarStk; add; done", Disasm(codePtr));
}

TEST_F(ExprTest, LongOperandsWidenTheShortCircuitJump)
{
    std::string script = "expr {$a && [";
    for (int i = 0; i < 25; i++) {
        script += "puts a;";
    }
    script += "]}";
    ByteCode *codePtr = Compile(script);
    ASSERT_NE(nullptr, codePtr);
    /* The jumpFalse at 12 passes the 25 commands (25*6 + 24 pops) and the land. */
    EXPECT_EQ(INST_JUMP_FALSE4, codePtr->codeStart[12]);
    EXPECT_EQ(12 + 5 + 174 + 1, 12 + KelGetInt4AtPtr(codePtr->codeStart + 13));
    EXPECT_EQ(INST_LAND, codePtr->codeStart[12 + 5 + 174]);
    EXPECT_EQ(INST_DONE, codePtr->codeStart[12 + 5 + 175]);
}

TEST_F(ExprTest, LongConditionalBranchesWiden)
{
    std::string body;
    for (int i = 0; i < 25; i++) {
        body += "puts a;";
    }
    ByteCode *codePtr = Compile("expr {$c ? [" + body + "] : [" + body + "]}");
    ASSERT_NE(nullptr, codePtr);
    std::string code = Disasm(codePtr, true);
    /* test (3); jumpFalse4 at 3 to the else part; then part (174) + tryCvt; jump4 past it. */
    EXPECT_EQ(INST_JUMP_FALSE4, codePtr->codeStart[3]);
    EXPECT_EQ(INST_JUMP4, codePtr->codeStart[183]);
    EXPECT_EQ(188, 3 + KelGetInt4AtPtr(codePtr->codeStart + 4)) << code;
    EXPECT_EQ(188 + 175, 183 + KelGetInt4AtPtr(codePtr->codeStart + 184)) << code;
    EXPECT_EQ(INST_DONE, codePtr->codeStart[188 + 175]);
}

TEST_F(ExprTest, OperatorTableIsRebuiltAfterFinalisation)
{
    KelFinalizeCompilation();
    EXPECT_EQ("push1 \"1\"; push1 \"2\"; mult; done", Code("expr {1*2}"));
}

} // namespace
