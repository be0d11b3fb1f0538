/* Tests of the expression parser: token trees for precedence, the conditional, unary
 * operators, function calls, numbers, strings and commands, and its errors. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "parseRender.h"

#include <string>
#include <vector>

namespace {

// An expression and its expected tokens, in the notation of the command tests with two more
// letters: E is a sub-expression and O an operator or function name. The operator comes first
// inside its sub-expression and the operands follow. Counts include all descendants: in `1+2*3`
// the operator is 1 token, the operand 1 takes 2 and the product 6, which makes E9.
struct ExprCase {
    std::string expr;
    std::string tokens;
};

void PrintTo(const ExprCase &c, std::ostream *os) { *os << c.expr; }

class ExprTrees : public ::testing::TestWithParam<ExprCase> {};

TEST_P(ExprTrees, Tokens) {
    const ExprCase &c = GetParam();
    Kel_Parse parse;
    // The length is passed along, so the parser is bound by the count and not by a NUL.
    ASSERT_EQ(KEL_OK, Kel_ParseExpr(NULL, c.expr.data(), (int)c.expr.size(), &parse));
    EXPECT_EQ(c.tokens, RenderTokens(parse));
    EXPECT_EQ(KEL_PARSE_SUCCESS, parse.errorType);
    EXPECT_EQ(0, parse.incomplete);
    Kel_FreeParse(&parse);
}

// Parentheses leave no token, so `((7))` gives the same tree as 7, and they show only in the
// grouping. Subtraction groups to the left, the conditional to the right: `1?2:3?4:5` has the
// operator, two operands of 2 tokens each and a nested conditional of 8, which makes E13. A quoted
// or braced operand gets a word token only when it has several parts. 4294967295 is the largest
// integer here that passes; one more is an error below. 08.5 passes as a floating-point number
// although 09 is refused as octal.
const ExprCase exprCases[] = {
    {"1+2*3", "E9'1+2*3' O0'+' E1'1' T0'1' E5'2*3' O0'*' E1'2' T0'2' E1'3' T0'3'"},
    {"1-2-3", "E9'1-2-3' O0'-' E5'1-2' O0'-' E1'1' T0'1' E1'2' T0'2' E1'3' T0'3'"},
    {"(1+2)*3", "E9'(1+2)*3' O0'*' E5'1+2' O0'+' E1'1' T0'1' E1'2' T0'2' E1'3' T0'3'"},
    {"((7))", "E1'7' T0'7'"},
    {"1?2:3?4:5", "E13'1?2:3?4:5' O0'?' E1'1' T0'1' E1'2' T0'2' E7'3?4:5' O0'?' E1'3' T0'3' "
                  "E1'4' T0'4' E1'5' T0'5'"},
    {"1||2?3:4", "E11'1||2?3:4' O0'?' E5'1||2' O0'||' E1'1' T0'1' E1'2' T0'2' E1'3' T0'3' "
                 "E1'4' T0'4'"},
    {"-5", "E3'-5' O0'-' E1'5' T0'5'"},
    {"!~1", "E5'!~1' O0'!' E3'~1' O0'~' E1'1' T0'1'"},
    {"- +1", "E5'- +1' O0'-' E3'+1' O0'+' E1'1' T0'1'"},
    {"2*-3", "E7'2*-3' O0'*' E1'2' T0'2' E3'-3' O0'-' E1'3' T0'3'"},
    {"sin(1)", "E3'sin(1)' O0'sin' E1'1' T0'1'"},
    {"rand()", "E1'rand()' O0'rand'"},
    {"pow(2, 3)", "E5'pow(2, 3)' O0'pow' E1'2' T0'2' E1'3' T0'3'"},
    {"max_2(1+1)", "E7'max_2(1+1)' O0'max_2' E5'1+1' O0'+' E1'1' T0'1' E1'1' T0'1'"},
    {"$a", "E2'$a' V1'$a' T0'a'"},
    {"$a(1)", "E3'$a(1)' V2'$a(1)' T0'a' T0'1'"},
    {"$a+$b", "E7'$a+$b' O0'+' E2'$a' V1'$a' T0'a' E2'$b' V1'$b' T0'b'"},
    {"$ + 1", "E5'$ + 1' O0'+' E1'$' T0'$' E1'1' T0'1'"},
    {"\"ab\"", "E1'\"ab\"' T0'ab'"},
    {"\"a$b\"", "E4'\"a$b\"' W3'\"a$b\"' T0'a' V1'$b' T0'b'"},
    {"{a b}", "E1'{a b}' T0'a b'"},
    {"{a\\\nb}", "E4'{a\\\nb}' W3'{a\\\nb}' T0'a' B0'\\\n' T0'b'"},
    {"[foo 1]", "E1'[foo 1]' C0'[foo 1]'"},
    {"[a [b]]+1", "E5'[a [b]]+1' O0'+' E1'[a [b]]' C0'[a [b]]' E1'1' T0'1'"},
    {"1 +\\\n 2", "E5'1 +\\\n 2' O0'+' E1'1' T0'1' E1'2' T0'2'"},
    {"  1\n", "E1'1' T0'1'"},
    {"0x1F", "E1'0x1F' T0'0x1F'"},
    {"1.5e3", "E1'1.5e3' T0'1.5e3'"},
    {".5", "E1'.5' T0'.5'"},
    {"12.", "E1'12.' T0'12.'"},
    {"1e-5", "E1'1e-5' T0'1e-5'"},
    {"017", "E1'017' T0'017'"},
    {"08.5", "E1'08.5' T0'08.5'"},
    {"2147483648", "E1'2147483648' T0'2147483648'"},
    {"4294967295", "E1'4294967295' T0'4294967295'"},
    {"0xFFFFFFFF", "E1'0xFFFFFFFF' T0'0xFFFFFFFF'"},
    {"nan", "E1'nan' T0'nan'"},
    {"1-2", "E5'1-2' O0'-' E1'1' T0'1' E1'2' T0'2'"},
};

INSTANTIATE_TEST_SUITE_P(Parser, ExprTrees, ::testing::ValuesIn(exprCases));

/* Every binary operator gives a sub-expression, the operator and its two operands. */
TEST(ExprParser, BinaryOperators) {
    const char *ops[] = {"*", "/", "%", "+", "-", "<<", ">>", "<", ">", "<=", ">=",
                         "==", "!=", "&", "^", "|", "&&", "||"};
    for (const char *op : ops) {
        std::string expr = std::string("1 ") + op + " 2";
        Kel_Parse parse;
        ASSERT_EQ(KEL_OK, Kel_ParseExpr(NULL, expr.c_str(), -1, &parse)) << expr;
        // Five components: the operator and two operands of two tokens each.
        EXPECT_EQ("E5'" + expr + "' O0'" + op + "' E1'1' T0'1' E1'2' T0'2'",
                  RenderTokens(parse));
        Kel_FreeParse(&parse);
    }
}

/* Each level binds tighter than the one before it, whichever side it stands on. */
TEST(ExprParser, PrecedenceLevels) {
    // One operator from each level, from the loosest to the tightest. Those that share a level,
    // such as `==` and `!=`, are represented by one of them.
    const char *levels[] = {"||", "&&", "|", "^", "&", "==", "<", "<<", "+", "*"};
    // Each pass compares neighbouring levels, so ten levels give nine passes and the index stops
    // one before the last.
    for (size_t i = 0; i + 1 < sizeof(levels) / sizeof(levels[0]); i++) {
        std::string low = levels[i];
        std::string high = levels[i + 1];
        Kel_Parse parse;

        // The tighter operator stands on the right, so the loose one takes the plain 1 and a
        // nested group: `1||2&&3` has `2&&3` as its second operand.
        std::string expr = "1" + low + "2" + high + "3";
        ASSERT_EQ(KEL_OK, Kel_ParseExpr(NULL, expr.c_str(), -1, &parse)) << expr;
        EXPECT_EQ("E9'" + expr + "' O0'" + low + "' E1'1' T0'1' E5'2" + high + "3' O0'" + high +
                      "' E1'2' T0'2' E1'3' T0'3'",
                  RenderTokens(parse));
        Kel_FreeParse(&parse);

        // The same two operators swapped: the loose one must still be the outermost, now with the
        // group as its first operand, as in `1&&2||3`.
        expr = "1" + high + "2" + low + "3";
        ASSERT_EQ(KEL_OK, Kel_ParseExpr(NULL, expr.c_str(), -1, &parse)) << expr;
        EXPECT_EQ("E9'" + expr + "' O0'" + low + "' E5'1" + high + "2' O0'" + high +
                      "' E1'1' T0'1' E1'2' T0'2' E1'3' T0'3'",
                  RenderTokens(parse));
        Kel_FreeParse(&parse);
    }
}

TEST(ExprParser, LongExpressionsGrowTheTokenArray) {
    std::string expr = "1";
    for (int i = 0; i < 40; i++) {
        expr += "+1";
    }
    Kel_Parse parse;
    ASSERT_EQ(KEL_OK, Kel_ParseExpr(NULL, expr.c_str(), -1, &parse));
    // The first 1 takes two tokens. Each `+1` adds four: a new enclosing sub-expression, the
    // operator and the two tokens of its operand. That makes 162.
    EXPECT_EQ(2 + 40 * 4, parse.numTokens);
    // Addition groups to the left, so every further operator encloses all that came before it. The
    // token at index 0 has to end up as the outermost one, covering the full text and counting all
    // the other tokens.
    EXPECT_EQ(KEL_TOKEN_SUB_EXPR, parse.tokenPtr[0].type);
    EXPECT_EQ((int)expr.size(), parse.tokenPtr[0].size);
    EXPECT_EQ(parse.numTokens - 1, parse.tokenPtr[0].numComponents);
    EXPECT_NE(parse.staticTokens, parse.tokenPtr);
    Kel_FreeParse(&parse);
}

TEST(ExprParser, CountedTextIsLeftUnchanged) {
    std::string buf = "1+2*3";
    Kel_Parse parse;
    // Three bytes hold `1+2`. If the parser saw the `*3` behind them, the product would become the
    // second operand.
    ASSERT_EQ(KEL_OK, Kel_ParseExpr(NULL, buf.data(), 3, &parse));
    EXPECT_EQ("E5'1+2' O0'+' E1'1' T0'1' E1'2' T0'2'", RenderTokens(parse));
    EXPECT_EQ("1+2*3", buf);
    Kel_FreeParse(&parse);

    buf = "12345";
    // The cut falls inside a run of digits, so the number scan itself has to stop at the count.
    ASSERT_EQ(KEL_OK, Kel_ParseExpr(NULL, buf.data(), 2, &parse));
    EXPECT_EQ("E1'12' T0'12'", RenderTokens(parse));
    EXPECT_EQ("12345", buf);
    Kel_FreeParse(&parse);

    buf = "1+*";
    // The buffer must stay unchanged on the error path too.
    ASSERT_EQ(KEL_ERROR, Kel_ParseExpr(NULL, buf.data(), 3, &parse));
    EXPECT_EQ("1+*", buf);
}

// An expression that fails to parse. The meaning of term depends on the error: the place where
// parsing got stuck for a syntax error, the first digit for a bad number, the opening character
// for a missing closing one. Only the last kind sets incomplete, and an open parenthesis is not
// among them: `(1` is a plain syntax error with incomplete 0.
struct ExprErrorCase {
    std::string expr;
    int errorType;
    int term;
    int incomplete;
    const char *message;
};

void PrintTo(const ExprErrorCase &c, std::ostream *os) { *os << c.expr; }

class ExprErrors : public ::testing::TestWithParam<ExprErrorCase> {};

TEST_P(ExprErrors, TypeAndTerm) {
    const ExprErrorCase &c = GetParam();
    Kel_Parse parse;
    ASSERT_EQ(KEL_ERROR, Kel_ParseExpr(NULL, c.expr.data(), (int)c.expr.size(), &parse));
    EXPECT_EQ(c.errorType, parse.errorType);
    EXPECT_EQ(c.term, (int)(parse.term - c.expr.data()));
    EXPECT_EQ(c.incomplete, parse.incomplete);
    // As with commands, a failed parse has already given up any allocated token array.
    EXPECT_EQ(parse.staticTokens, parse.tokenPtr);
}

// A name without an opening parenthesis after it is an error at the byte where the parenthesis was
// expected: 3 for `foo`, at the end of the text, and 4 for `sin 1`, past the blank. Syntax errors
// quote the whole expression, while a bad octal number quotes only itself: `1 + 0779` names 0779
// and points to offset 4. For `[set a {]` the inner brace at 7 is reported, not the bracket at 0.
const ExprErrorCase exprErrorCases[] = {
    {"1+", KEL_PARSE_SYNTAX, 2, 0, "syntax error in expression \"1+\""},
    {"", KEL_PARSE_SYNTAX, 0, 0, "syntax error in expression \"\""},
    {"1 2", KEL_PARSE_SYNTAX, 2, 0, "syntax error in expression \"1 2\""},
    {"5abc", KEL_PARSE_SYNTAX, 1, 0, "syntax error in expression \"5abc\""},
    {"sin 1", KEL_PARSE_SYNTAX, 4, 0, "syntax error in expression \"sin 1\""},
    {"foo", KEL_PARSE_SYNTAX, 3, 0, "syntax error in expression \"foo\""},
    {"(1", KEL_PARSE_SYNTAX, 2, 0, "syntax error in expression \"(1\""},
    {"()", KEL_PARSE_SYNTAX, 1, 0, "syntax error in expression \"()\""},
    {")", KEL_PARSE_SYNTAX, 0, 0, "syntax error in expression \")\""},
    {"1?2", KEL_PARSE_SYNTAX, 3, 0, "syntax error in expression \"1?2\""},
    {"1 = 2", KEL_PARSE_SYNTAX, 2, 0, "syntax error in expression \"1 = 2\""},
    {"1 @ 2", KEL_PARSE_SYNTAX, 2, 0, "syntax error in expression \"1 @ 2\""},
    {"f(1,)", KEL_PARSE_SYNTAX, 4, 0, "syntax error in expression \"f(1,)\""},
    {"f(1 2)", KEL_PARSE_SYNTAX, 4, 0, "syntax error in expression \"f(1 2)\""},
    {"f(1", KEL_PARSE_SYNTAX, 3, 0, "syntax error in expression \"f(1\""},
    {"1,2", KEL_PARSE_SYNTAX, 1, 0, "syntax error in expression \"1,2\""},
    {"\\x", KEL_PARSE_SYNTAX, 0, 0, "syntax error in expression \"\\x\""},
    {"09", KEL_PARSE_BAD_NUMBER, 0, 0, "\"09\" is an invalid octal number"},
    {"1 + 0779", KEL_PARSE_BAD_NUMBER, 4, 0, "\"0779\" is an invalid octal number"},
    {"4294967296", KEL_PARSE_BAD_NUMBER, 0, 0, "integer value too large to represent"},
    {"0x100000000", KEL_PARSE_BAD_NUMBER, 0, 0, "integer value too large to represent"},
    {"99999999999999999999", KEL_PARSE_BAD_NUMBER, 0, 0, "integer value too large to represent"},
    {"1e999", KEL_PARSE_BAD_NUMBER, 0, 0, "floating-point value too large to represent"},
    {"1e-400", KEL_PARSE_BAD_NUMBER, 0, 0, "floating-point value too small to represent"},
    {"[foo", KEL_PARSE_MISSING_BRACKET, 0, 1, "missing close-bracket"},
    {"[a [b]", KEL_PARSE_MISSING_BRACKET, 0, 1, "missing close-bracket"},
    {"[set a {]", KEL_PARSE_MISSING_BRACE, 7, 1, "missing close-brace"},
    {"\"abc", KEL_PARSE_MISSING_QUOTE, 0, 1, "missing \""},
    {"{abc", KEL_PARSE_MISSING_BRACE, 0, 1, "missing close-brace"},
    {"$a(", KEL_PARSE_MISSING_PAREN, 2, 1, "missing )"},
    {"${a", KEL_PARSE_MISSING_VAR_BRACE, 1, 1, "missing close-brace for variable name"},
    {"\"a\"b", KEL_PARSE_SYNTAX, 3, 0, "syntax error in expression \"\"a\"b\""},
};

// Also runs MessageInTheResult, which is defined further down; GoogleTest combines tests and rows
// only once all of them are registered.
INSTANTIATE_TEST_SUITE_P(Parser, ExprErrors, ::testing::ValuesIn(exprErrorCases));

} // namespace

namespace {

/* Every prefix of these expressions is parsed as a counted text whose next byte is not a NUL:
 * the parse must succeed or fail cleanly, stay inside the text and leave the bytes unchanged. */
TEST(ExprParser, EveryPrefixOfTrickyExpressions) {
    // The literal is split after `\x81` because the letter a is a hexadecimal digit and would
    // otherwise be taken into the escape.
    const char *exprs[] = {
        "1+2*(3-$a(x[y]))/sin(0x1F, 2.5e3) ? \"a$b\" : {c\\\nd} || !~-4 <= 077",
        "$x == [f {a}] && (1.5e-3 != .5) | 2 ^ 3 & 4 << 5 >> 6 % 7 >= 8 < 9 > 10",
        "\xc5\x81" "a(1) + nan - 12. * \"\\x41\" + ${v w}",
    };
    for (const char *expr : exprs) {
        size_t len = strlen(expr);
        for (size_t n = 0; n <= len; n++) {
            std::vector<char> buf(expr, expr + len);
            // A digit is what a number scan would swallow if it ran past the count, for instance
            // after the 10 that ends the second expression.
            buf.push_back('9');
            const std::vector<char> before = buf;
            Kel_Parse parse;
            // Many prefixes break off in the middle of an operand or operator, so a failure is
            // accepted here. The bounds are checked only for the ones that parse.
            if (Kel_ParseExpr(NULL, buf.data(), (int)n, &parse) == KEL_OK) {
                for (int i = 0; i < parse.numTokens; i++) {
                    const Kel_Token &t = parse.tokenPtr[i];
                    ASSERT_GE(t.start, buf.data());
                    ASSERT_LE(t.start + t.size, buf.data() + n);
                }
                Kel_FreeParse(&parse);
            }
            // Checked after failures as well as successes.
            EXPECT_EQ(before, buf) << expr << " (" << n << " bytes)";
        }
    }
}

} // namespace

namespace {

/* An interpreter created for one test and deleted at its end. */
class ScopedInterp {
public:
    ScopedInterp() : interp_(Kel_CreateInterp()) {}
    // Runs on early returns too, so a failing ASSERT in a test still deletes the interpreter.
    ~ScopedInterp() { Kel_DeleteInterp(interp_); }
    // A copy would make two destructors delete the same interpreter.
    ScopedInterp(const ScopedInterp &) = delete;
    ScopedInterp &operator=(const ScopedInterp &) = delete;
    Kel_Interp *get() { return interp_; }
    // Returns a copy, which stays valid when the interpreter's result changes later.
    std::string result() { return Kel_GetStringResult(interp_); }

private:
    Kel_Interp *interp_;
};

TEST_P(ExprErrors, MessageInTheResult) {
    const ExprErrorCase &c = GetParam();
    ScopedInterp interp;
    // The earlier result shows that the message replaces it.
    Kel_SetResult(interp.get(), (char *)"old result", KEL_STATIC);
    Kel_Parse parse;
    ASSERT_EQ(KEL_ERROR, Kel_ParseExpr(interp.get(), c.expr.data(), (int)c.expr.size(), &parse));
    EXPECT_EQ(c.message, interp.result());
    EXPECT_EQ(c.errorType, parse.errorType);
}

TEST(ExprParser, BadNumbersSetErrorCode) {
    // The error code is a list of three elements, whose last is braced because the message
    // contains blanks. 1e-310 lies below the smallest normal double, about 2.2e-308, and counts as
    // underflow although a subnormal value could still hold it roughly; 1e-400 is too small even
    // for that.
    const struct {
        const char *expr;
        const char *errorCode;
    } cases[] = {
        {"4294967296", "ARITH IOVERFLOW {integer value too large to represent}"},
        {"1e999", "ARITH OVERFLOW {floating-point value too large to represent}"},
        {"1e-400", "ARITH UNDERFLOW {floating-point value too small to represent}"},
        {"1e-310", "ARITH UNDERFLOW {floating-point value too small to represent}"},
    };
    for (const auto &c : cases) {
        ScopedInterp interp;
        Kel_Parse parse;
        ASSERT_EQ(KEL_ERROR, Kel_ParseExpr(interp.get(), c.expr, -1, &parse)) << c.expr;
        EXPECT_EQ(KEL_PARSE_BAD_NUMBER, parse.errorType) << c.expr;
        // The code is stored in a global variable of the interpreter, not in the parse record, so
        // it can be checked only when an interpreter was passed.
        const char *code = Kel_GetVar2(interp.get(), "errorCode", NULL, KEL_GLOBAL_ONLY);
        ASSERT_NE(nullptr, code) << c.expr;
        EXPECT_STREQ(c.errorCode, code) << c.expr;
    }
}

TEST(ExprParser, SyntaxErrorQuotesAtMostSixtyBytes) {
    std::string expr;
    // 35 rounds of two bytes give 70 bytes ending in an operator, so the missing operand is
    // noticed at the very end.
    for (int i = 0; i < 35; i++) {
        expr += "1+";
    }
    ScopedInterp interp;
    Kel_Parse parse;
    ASSERT_EQ(KEL_ERROR, Kel_ParseExpr(interp.get(), expr.c_str(), -1, &parse));
    EXPECT_EQ("syntax error in expression \"" + expr.substr(0, 60) + "\"", interp.result());
    // The limit of 60 shortens the quotation only; term still gives the true offset of 70.
    EXPECT_EQ(70, (int)(parse.term - expr.c_str()));
}

} // namespace
