/* Tests of the script parser: token trees of commands, comments and terminators, the errors
 * with their flags and messages, the standalone word parsers and command completeness. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestInterp.h"
#include "parseRender.h"

#include <string>
#include <vector>

namespace {

// One script with the record expected from parsing its first command. A token is written as a kind
// letter, its component count and its source text in quotes. S is a word holding a single text
// token and W any other word; T is text, B a backslash sequence, C a bracketed command and V a
// variable. Tokens stand in source order, each parent before its components.
struct CommandCase {
    std::string script;
    // With 1 the script is the inside of a bracketed command, so an unquoted `]` ends it; with 0
    // that character is ordinary text.
    int nested;
    const char *tokens;
    int numWords;
    // The span includes the terminator: for `a; b` it is `a;`.
    std::string command;
    // Covers all comment lines in front of the command, with their newlines.
    std::string comment;
    int incomplete;
};

// The size is ignored when start is NULL, so a record without a comment compares equal to the
// empty string in the tables. Building a std::string from a null pointer would not be valid.
std::string Span(const char *start, int size) {
    return start == NULL ? std::string() : std::string(start, (size_t)size);
}

// GoogleTest finds this by argument-dependent lookup and prints the script of a failing case
// instead of the raw bytes of the struct.
void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.script; }

class CommandTrees : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTrees, TokensWordsAndSpans) {
    const CommandCase &c = GetParam();
    Kel_Parse parse;
    // No interpreter is passed, so everything checked comes from the record. The spans and tokens
    // point into c.script, which has to stay alive until the checks are done.
    ASSERT_EQ(KEL_OK,
              Kel_ParseCommand(NULL, c.script.data(), (int)c.script.size(), c.nested, &parse));
    EXPECT_EQ(c.tokens, RenderTokens(parse));
    EXPECT_EQ(c.numWords, parse.numWords);
    EXPECT_EQ(c.command, Span(parse.commandStart, parse.commandSize));
    EXPECT_EQ(c.comment, Span(parse.commentStart, parse.commentSize));
    EXPECT_EQ(c.incomplete, parse.incomplete);
    EXPECT_EQ(KEL_PARSE_SUCCESS, parse.errorType);
    // The token array may have moved out of the record into allocated storage, which this call
    // releases.
    Kel_FreeParse(&parse);
}

// Component counts include all descendants. In `$a(x$i)` the inner `$i` takes two tokens, so with
// the name a and the text x the outer variable counts 4 and the word 5. A backslash-newline
// separates words outside braces, but inside them it is a token of its own and turns the word from
// S into W. A script that ends in a backslash-newline parses without an error and still sets
// incomplete, because the command could go on; so does an unfinished comment in a nested script.
const CommandCase commandCases[] = {
    {"set a {b c}", 0, "S1'set' T0'set' S1'a' T0'a' S1'{b c}' T0'b c'", 3, "set a {b c}", "", 0},
    {"puts \"a $b c\"", 0, "S1'puts' T0'puts' W4'\"a $b c\"' T0'a ' V1'$b' T0'b' T0' c'", 2,
     "puts \"a $b c\"", "", 0},
    {"set x [expr 1]", 0, "S1'set' T0'set' S1'x' T0'x' W1'[expr 1]' C0'[expr 1]'", 3,
     "set x [expr 1]", "", 0},
    {"$a(x$i)", 0, "W5'$a(x$i)' V4'$a(x$i)' T0'a' T0'x' V1'$i' T0'i'", 1, "$a(x$i)", "", 0},
    {"$a([b])", 0, "W3'$a([b])' V2'$a([b])' T0'a' C0'[b]'", 1, "$a([b])", "", 0},
    {"${a b}c", 0, "W3'${a b}c' V1'${a b}' T0'a b' T0'c'", 1, "${a b}c", "", 0},
    {"$a:b", 0, "W3'$a:b' V1'$a' T0'a' T0':b'", 1, "$a:b", "", 0},
    {"$a::b:::c", 0, "W2'$a::b:::c' V1'$a::b:::c' T0'a::b:::c'", 1, "$a::b:::c", "", 0},
    {"$\xc5\x81" "b", 0, "W2'$\xc5\x81" "b' V1'$\xc5\x81" "b' T0'\xc5\x81" "b'", 1,
     "$\xc5\x81" "b", "", 0},
    {"$\xc3\xa9", 0, "W2'$\xc3\xa9' T0'$' T0'\xc3\xa9'", 1, "$\xc3\xa9", "", 0},
    {"$", 0, "S1'$' T0'$'", 1, "$", "", 0},
    {"$ a", 0, "S1'$' T0'$' S1'a' T0'a'", 2, "$ a", "", 0},
    {"a$", 0, "W2'a$' T0'a' T0'$'", 1, "a$", "", 0},
    {"a\\tb", 0, "W3'a\\tb' T0'a' B0'\\t' T0'b'", 1, "a\\tb", "", 0},
    {"a\\\nb", 0, "S1'a' T0'a' S1'b' T0'b'", 2, "a\\\nb", "", 0},
    {"a \\\n  b", 0, "S1'a' T0'a' S1'b' T0'b'", 2, "a \\\n  b", "", 0},
    {"# c1\n# c2\nset a 1", 0, "S1'set' T0'set' S1'a' T0'a' S1'1' T0'1'", 3, "set a 1",
     "# c1\n# c2\n", 0},
    {"# c \\\n still\nx", 0, "S1'x' T0'x'", 1, "x", "# c \\\n still\n", 0},
    {"# only a comment", 0, "", 0, "", "# only a comment", 0},
    {"# open comment", 1, "", 0, "", "# open comment", 1},
    {"a # b", 0, "S1'a' T0'a' S1'#' T0'#' S1'b' T0'b'", 3, "a # b", "", 0},
    {"a; b", 0, "S1'a' T0'a'", 1, "a;", "", 0},
    {"a\nb", 0, "S1'a' T0'a'", 1, "a\n", "", 0},
    {"\n\n  a", 0, "S1'a' T0'a'", 1, "a", "", 0},
    {"a b] c", 1, "S1'a' T0'a' S1'b' T0'b'", 2, "a b]", "", 0},
    {"a b] c", 0, "S1'a' T0'a' S1'b]' T0'b]' S1'c' T0'c'", 3, "a b] c", "", 0},
    {"a \"x]\"] c", 1, "S1'a' T0'a' S1'\"x]\"' T0'x]'", 2, "a \"x]\"]", "", 0},
    {"{}", 0, "S1'{}' T0''", 1, "{}", "", 0},
    {"\"\"", 0, "S1'\"\"' T0''", 1, "\"\"", "", 0},
    {"{a {b} \\}}", 0, "S1'{a {b} \\}}' T0'a {b} \\}'", 1, "{a {b} \\}}", "", 0},
    {"{a $b [c]}", 0, "S1'{a $b [c]}' T0'a $b [c]'", 1, "{a $b [c]}", "", 0},
    {"{a\\\nb}", 0, "W3'{a\\\nb}' T0'a' B0'\\\n' T0'b'", 1, "{a\\\nb}", "", 0},
    {"{a\\\n}", 0, "W2'{a\\\n}' T0'a' B0'\\\n'", 1, "{a\\\n}", "", 0},
    {"{\\\n}", 0, "W1'{\\\n}' B0'\\\n'", 1, "{\\\n}", "", 0},
    {"x\"y\"", 0, "S1'x\"y\"' T0'x\"y\"'", 1, "x\"y\"", "", 0},
    {"\"a\nb;c]\"", 1, "S1'\"a\nb;c]\"' T0'a\nb;c]'", 1, "\"a\nb;c]\"", "", 0},
    {"[a [b]]x", 0, "W2'[a [b]]x' C0'[a [b]]' T0'x'", 1, "[a [b]]x", "", 0},
    {"[a\n b;c]", 0, "W1'[a\n b;c]' C0'[a\n b;c]'", 1, "[a\n b;c]", "", 0},
    {"[]", 0, "W1'[]' C0'[]'", 1, "[]", "", 0},
    {"  \t", 0, "", 0, "", "", 0},
    {"", 0, "", 0, "", "", 0},
    {"a \\\n", 0, "S1'a' T0'a'", 1, "a \\\n", "", 1},
    {"a\\\n", 0, "S1'a' T0'a'", 1, "a\\\n", "", 1},
};

// Each row becomes a test of its own, so a failing row does not keep the others from running.
INSTANTIATE_TEST_SUITE_P(Parser, CommandTrees, ::testing::ValuesIn(commandCases));

/* The embedded NUL case above renders its text token with the NUL byte; check it directly. */
TEST(CommandParser, EmbeddedNulIsOneByteText) {
    // The explicit length is needed: built from the literal alone, the string would end at the NUL
    // and hold just `a`.
    std::string script("a\0b", 3);
    Kel_Parse parse;
    ASSERT_EQ(KEL_OK, Kel_ParseCommand(NULL, script.data(), 3, 0, &parse));
    // One word token and three text tokens, for `a`, the NUL and `b`, so index 2 is the NUL.
    ASSERT_EQ(4, parse.numTokens);
    EXPECT_EQ(KEL_TOKEN_WORD, parse.tokenPtr[0].type);
    EXPECT_EQ(3, parse.tokenPtr[0].size);
    EXPECT_EQ(KEL_TOKEN_TEXT, parse.tokenPtr[2].type);
    EXPECT_EQ(1, parse.tokenPtr[2].size);
    EXPECT_EQ('\0', parse.tokenPtr[2].start[0]);
    Kel_FreeParse(&parse);
}

TEST(CommandParser, TermMarksTheTerminator) {
    struct {
        const char *script;
        int nested;
        // Offset of the terminator itself, not of the byte after it as with the command span: 3
        // for the `;` in `a b;c`. When the text runs out first, it is the length of the text. In
        // `a [b] c]` the bracket at 4 closes the inner command, so the terminator is the one at 7.
        int term;
    } cases[] = {
        {"a b;c", 0, 3}, {"a b\nc", 0, 3}, {"a b", 0, 3}, {"a [b] c]", 1, 7}, {"", 0, 0},
        {"a {b}", 0, 5},
    };
    for (const auto &c : cases) {
        Kel_Parse parse;
        ASSERT_EQ(KEL_OK, Kel_ParseCommand(NULL, c.script, -1, c.nested, &parse)) << c.script;
        EXPECT_EQ(c.term, (int)(parse.term - c.script)) << c.script;
        // Both sides are pointers, so this compares addresses: the record refers to the caller's
        // text and not to a copy.
        EXPECT_EQ(c.script, parse.string);
        Kel_FreeParse(&parse);
    }
}

TEST(CommandParser, ParsesScriptCommandByCommand) {
    const char *script = "set a 1; set b {x\ny}\n# note\nputs $a\n";
    std::vector<std::string> commands;
    std::vector<int> words;
    const char *p = script;
    const char *end = script + strlen(script);
    while (p < end) {
        Kel_Parse parse;
        ASSERT_EQ(KEL_OK, Kel_ParseCommand(NULL, p, (int)(end - p), 0, &parse));
        commands.push_back(Span(parse.commandStart, parse.commandSize));
        words.push_back(parse.numWords);
        // The next command starts after this span, counted from commandStart because that already
        // lies past leading blanks and comments. The span takes in the terminator, so the second
        // round starts at the blank after `set a 1;`. The `# note` line is skipped in the round
        // that returns `puts $a`, which gives three commands and not four.
        p = parse.commandStart + parse.commandSize;
        Kel_FreeParse(&parse);
    }
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<std::string>{"set a 1;", "set b {x\ny}\n", "puts $a\n"}), commands);
    EXPECT_EQ((std::vector<int>{3, 3, 2}), words);
}

TEST(CommandParser, CountedTextStopsAtCountAndIsLeftUnchanged) {
    std::string buf = "set a {b}XYZ";
    Kel_Parse parse;
    // Nine bytes end right after `{b}`. If the parser looked at the X that follows, it would
    // report extra characters after the close-brace.
    ASSERT_EQ(KEL_OK, Kel_ParseCommand(NULL, buf.data(), 9, 0, &parse));
    EXPECT_EQ("S1'set' T0'set' S1'a' T0'a' S1'{b}' T0'b'", RenderTokens(parse));
    EXPECT_EQ("set a {b}XYZ", buf);
    Kel_FreeParse(&parse);

    buf = "set a {bXYZ}";
    // Eight bytes end after `{b`, so the closing brace further on in the buffer must not be found.
    // A failed parse leaves no allocated tokens, as TypeTermAndFlags checks, so the record is
    // reused without being freed.
    ASSERT_EQ(KEL_ERROR, Kel_ParseCommand(NULL, buf.data(), 8, 0, &parse));
    EXPECT_EQ(KEL_PARSE_MISSING_BRACE, parse.errorType);
    EXPECT_EQ("set a {bXYZ}", buf);

    buf = "x \\x41ff";
    // Six bytes end after `\x41`. The two letters f that follow are hexadecimal digits too, so the
    // scan of the escape has to obey the count.
    ASSERT_EQ(KEL_OK, Kel_ParseCommand(NULL, buf.data(), 6, 0, &parse));
    EXPECT_EQ("S1'x' T0'x' W1'\\x41' B0'\\x41'", RenderTokens(parse));
    EXPECT_EQ("x \\x41ff", buf);
    Kel_FreeParse(&parse);
}

TEST(CommandParser, GrowsTheTokenArrayBeyondTheRecord) {
    std::string script;
    for (int i = 0; i < 30; i++) {
        script += "w" + std::to_string(i) + " ";
    }
    Kel_Parse parse;
    ASSERT_EQ(KEL_OK, Kel_ParseCommand(NULL, script.c_str(), -1, 0, &parse));
    EXPECT_EQ(30, parse.numWords);
    // Every word gives a word token and a text token, so 30 words give 60.
    EXPECT_EQ(60, parse.numTokens);
    // Pins the exact capacity after growing, so a change to the initial size or to the growth step
    // can show up here.
    EXPECT_EQ(80, parse.tokensAvailable);
    EXPECT_NE(parse.staticTokens, parse.tokenPtr);
    // The last of the 60 tokens is the text of w29, which shows that tokens added after the array
    // moved are in place.
    EXPECT_EQ(std::string("w29"), Span(parse.tokenPtr[59].start, parse.tokenPtr[59].size));
    Kel_FreeParse(&parse);
    // Freeing points the record back at its built-in array, so it can be used for the parses
    // below.
    EXPECT_EQ(parse.staticTokens, parse.tokenPtr);

    /* Growth in the middle of a braced word and of an array index. */
    std::string braced = "{";
    std::string index = "$a(";
    // Each round adds two tokens to either string: a text and a backslash-newline to the braced
    // word, a variable and its name to the index. Fifteen rounds give 30.
    for (int i = 0; i < 15; i++) {
        braced += "a\\\n";
        index += "$b";
    }
    braced += "}";
    index += ")";
    ASSERT_EQ(KEL_OK, Kel_ParseCommand(NULL, braced.c_str(), -1, 0, &parse));
    EXPECT_EQ(31, parse.numTokens);
    // The count belongs to a word token that was created before the array grew. A parser that kept
    // a pointer to it across the move would write the count into the old storage.
    EXPECT_EQ(30, parse.tokenPtr[0].numComponents);
    EXPECT_EQ(KEL_TOKEN_BS, parse.tokenPtr[30].type);
    Kel_FreeParse(&parse);
    ASSERT_EQ(KEL_OK, Kel_ParseCommand(NULL, index.c_str(), -1, 0, &parse));
    // The word, the variable and the array name, then the 30 tokens of the index.
    EXPECT_EQ(1 + 1 + 1 + 30, parse.numTokens);
    // The array name and the 30 index tokens; the count leaves out the variable token itself.
    EXPECT_EQ(31, parse.tokenPtr[1].numComponents);
    EXPECT_EQ((int)index.size(), parse.tokenPtr[1].size);
    Kel_FreeParse(&parse);
}

// One script that fails to parse. For a missing closing character, term is the offset of the
// opening one and incomplete is 1, since more text could complete the script. For extra
// characters, term is the offset of the first of them and incomplete is 0, since more text would
// not help.
struct ErrorCase {
    std::string script;
    int nested;
    int errorType;
    int term;
    int incomplete;
    const char *message;
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.script; }

class CommandErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CommandErrors, TypeTermAndFlags) {
    const ErrorCase &c = GetParam();
    Kel_Parse parse;
    ASSERT_EQ(KEL_ERROR,
              Kel_ParseCommand(NULL, c.script.data(), (int)c.script.size(), c.nested, &parse));
    EXPECT_EQ(c.errorType, parse.errorType);
    EXPECT_EQ(c.term, (int)(parse.term - c.script.data()));
    EXPECT_EQ(c.incomplete, parse.incomplete);
    // A failed parse has already released its tokens, so callers need not call Kel_FreeParse after
    // an error.
    EXPECT_EQ(parse.staticTokens, parse.tokenPtr);
    // On failure the command span stops at term, whereas after a success it takes in the
    // terminator.
    EXPECT_EQ(parse.term, parse.commandStart + parse.commandSize);
}

TEST_P(CommandErrors, MessageInTheResult) {
    const ErrorCase &c = GetParam();
    TestInterp ti;
    // An earlier result is put in place so that the comparison shows the message replaces it and
    // is not appended. The cast drops the const of the literal for the char pointer parameter.
    Kel_SetResult(ti.interp(), (char *)"old result", KEL_STATIC);
    Kel_Parse parse;
    ASSERT_EQ(KEL_ERROR, Kel_ParseCommand(ti.interp(), c.script.data(), (int)c.script.size(),
                                          c.nested, &parse));
    EXPECT_EQ(c.message, ti.result());
    EXPECT_EQ(c.errorType, parse.errorType);
}

// The innermost open construct is the one reported: in `set x [a {b]` the brace at 9 hides the
// bracket, so the error is the missing brace and not the bracket at 6. The NUL row carries an
// explicit length of 4, so the NUL counts as an extra character. The hint about a comment is
// expected where the `#` begins a line inside the braces, but not for `{a#{`, where it follows a
// letter.
const ErrorCase errorCases[] = {
    {"\"a\"b", 0, KEL_PARSE_QUOTE_EXTRA, 3, 0, "extra characters after close-quote"},
    {"set x {a}b", 0, KEL_PARSE_BRACE_EXTRA, 9, 0, "extra characters after close-brace"},
    {std::string("{a}\0", 4), 0, KEL_PARSE_BRACE_EXTRA, 3, 0,
     "extra characters after close-brace"},
    {"set x {a", 0, KEL_PARSE_MISSING_BRACE, 6, 1, "missing close-brace"},
    {"set x {a {b}", 0, KEL_PARSE_MISSING_BRACE, 6, 1, "missing close-brace"},
    {"set x {a\\}", 0, KEL_PARSE_MISSING_BRACE, 6, 1, "missing close-brace"},
    {"set x {a#{", 0, KEL_PARSE_MISSING_BRACE, 6, 1, "missing close-brace"},
    {"set x {\n  # {\n", 0, KEL_PARSE_MISSING_BRACE, 6, 1,
     "missing close-brace: possible unbalanced brace in comment"},
    {"proc p {} {\n  # {\n  x\n", 0, KEL_PARSE_MISSING_BRACE, 10, 1,
     "missing close-brace: possible unbalanced brace in comment"},
    {"set x [a", 0, KEL_PARSE_MISSING_BRACKET, 6, 1, "missing close-bracket"},
    {"set x [a [b]", 0, KEL_PARSE_MISSING_BRACKET, 6, 1, "missing close-bracket"},
    {"x [", 0, KEL_PARSE_MISSING_BRACKET, 2, 1, "missing close-bracket"},
    {"set x $a(b", 0, KEL_PARSE_MISSING_PAREN, 8, 1, "missing )"},
    {"set x \"a", 0, KEL_PARSE_MISSING_QUOTE, 6, 1, "missing \""},
    {"set x ${a", 0, KEL_PARSE_MISSING_VAR_BRACE, 7, 1, "missing close-brace for variable name"},
    {"set x [a {b]", 0, KEL_PARSE_MISSING_BRACE, 9, 1, "missing close-brace"},
    {"set x [a \"b]\"c]", 0, KEL_PARSE_QUOTE_EXTRA, 13, 0, "extra characters after close-quote"},
    {"x \"a[b\"", 0, KEL_PARSE_MISSING_BRACKET, 4, 1, "missing close-bracket"},
};

// The rows feed both tests of the fixture, once without an interpreter and once with one.
INSTANTIATE_TEST_SUITE_P(Parser, CommandErrors, ::testing::ValuesIn(errorCases));

struct VarCase {
    std::string text;
    // A count of -1 takes the text up to its NUL; 4 for `$abcdef` cuts the name down to abc.
    int numBytes;
    const char *tokens;
};

TEST(VarNameParser, StandaloneReferences) {
    // A dollar sign that no name follows is plain text and gives no variable token, while an empty
    // name in `${}` or `$(x)` is accepted and gives an empty text token. An index, even an empty
    // one, adds at least one token after the name.
    const VarCase cases[] = {
        {"$abc+", -1, "V1'$abc' T0'abc'"},
        {"$abcdef", 4, "V1'$abc' T0'abc'"},
        {"$", -1, "T0'$'"},
        {"$+", -1, "T0'$'"},
        {"${x y}z", -1, "V1'${x y}' T0'x y'"},
        {"${}", -1, "V1'${}' T0''"},
        {"$a(b c)", -1, "V2'$a(b c)' T0'a' T0'b c'"},
        {"$(x)", -1, "V2'$(x)' T0'' T0'x'"},
        {"$a()", -1, "V2'$a()' T0'a' T0''"},
        {"$a(\\))", -1, "V2'$a(\\))' T0'a' B0'\\)'"},
        {"$::x", -1, "V1'$::x' T0'::x'"},
    };
    for (const auto &c : cases) {
        // The final 0 starts a fresh record instead of appending to the one passed in.
        Kel_Parse parse;
        ASSERT_EQ(KEL_OK, Kel_ParseVarName(NULL, c.text.c_str(), c.numBytes, &parse, 0))
            << c.text;
        EXPECT_EQ(c.tokens, RenderTokens(parse)) << c.text;
        Kel_FreeParse(&parse);
    }
}

TEST(VarNameParser, Errors) {
    // The counts of 4 cut off the closing character, so those rows fail just as the texts without
    // one do. The offset is that of the opening parenthesis or brace, not of the dollar sign.
    const struct {
        const char *text;
        int numBytes;
        int errorType;
        int term;
    } cases[] = {
        {"$a(b", -1, KEL_PARSE_MISSING_PAREN, 2},
        {"$a(b)", 4, KEL_PARSE_MISSING_PAREN, 2},
        {"${ab", -1, KEL_PARSE_MISSING_VAR_BRACE, 1},
        {"${ab}", 4, KEL_PARSE_MISSING_VAR_BRACE, 1},
    };
    for (const auto &c : cases) {
        Kel_Parse parse;
        ASSERT_EQ(KEL_ERROR, Kel_ParseVarName(NULL, c.text, c.numBytes, &parse, 0)) << c.text;
        EXPECT_EQ(c.errorType, parse.errorType) << c.text;
        EXPECT_EQ(c.term, (int)(parse.term - c.text)) << c.text;
        EXPECT_EQ(1, parse.incomplete) << c.text;
    }
}

TEST(WordParsers, BracesAndQuotesReportTheirEnd) {
    const char *braced = "{a {b} c} rest";
    const char *termPtr = NULL;
    Kel_Parse parse;
    ASSERT_EQ(KEL_OK, Kel_ParseBraces(NULL, braced, -1, &parse, 0, &termPtr));
    EXPECT_EQ("T0'a {b} c'", RenderTokens(parse));
    // The end pointer lies just past the closing brace: the outer one is at 8, so the offset is 9.
    // The inner pair at 3 and 5 stays part of the text.
    EXPECT_EQ(9, (int)(termPtr - braced));

    /* Append mode keeps the tokens already in the record. */
    const char *var = "$b";
    // The record was deliberately not freed after the braces, so its token is still there. From
    // here on its tokens point into two different strings.
    ASSERT_EQ(KEL_OK, Kel_ParseVarName(NULL, var, -1, &parse, 1));
    EXPECT_EQ("T0'a {b} c' V1'$b' T0'b'", RenderTokens(parse));
    Kel_FreeParse(&parse);

    const char *quoted = "\"a$b\"x";
    // Append is 0 again, which starts the record afresh; whatever it held had to be freed first.
    ASSERT_EQ(KEL_OK, Kel_ParseQuotedString(NULL, quoted, -1, &parse, 0, &termPtr));
    EXPECT_EQ("T0'a' V1'$b' T0'b'", RenderTokens(parse));
    EXPECT_EQ(5, (int)(termPtr - quoted));
    Kel_FreeParse(&parse);

    // Three bytes leave out the closing quote here and the closing brace below.
    ASSERT_EQ(KEL_ERROR, Kel_ParseQuotedString(NULL, "\"ab\"", 3, &parse, 0, &termPtr));
    EXPECT_EQ(KEL_PARSE_MISSING_QUOTE, parse.errorType);
    ASSERT_EQ(KEL_ERROR, Kel_ParseBraces(NULL, "{ab}", 3, &parse, 0, &termPtr));
    EXPECT_EQ(KEL_PARSE_MISSING_BRACE, parse.errorType);
}

TEST(WordParsers, BracesFindEveryBraceAndBackslashWhereverItFalls) {
    /* A nested brace pair, a backslash-newline or an escaped brace at every offset of a long
     * braced word, so that each lands on every place of an eight-byte stretch. */
    struct Special {
        const char *text;
        const char *tokens; /* the tokens after the leading text, before the trailing one */
    };
    // A nested pair and an escaped brace stay inside the surrounding text token. The
    // backslash-newline splits it, which its non-empty second field signals to the token count
    // below.
    const Special specials[] = {{"{x}", ""}, {"\\}", ""}, {"\\\n", "BS"}};
    for (const Special &special : specials) {
        for (int k = 0; k < 20; k++) {
            // The leading run moves the special sequence through offsets 0 to 19, while the
            // trailing run varies from 0 to 8 bytes, so that the closing brace shifts as well.
            std::string body = std::string(k, 'a') + special.text + std::string(k % 9, 'b');
            std::string word = "{" + body + "} rest";
            const char *termPtr = NULL;
            Kel_Parse parse;
            ASSERT_EQ(KEL_OK, Kel_ParseBraces(NULL, word.c_str(), -1, &parse, 0, &termPtr))
                << word;
            // The body and its two braces.
            EXPECT_EQ((int)body.size() + 2, (int)(termPtr - word.c_str())) << word;
            int covered = 0;
            for (int i = 0; i < parse.numTokens; i++) {
                // No token here has components, so the sizes must add up to the body exactly; a
                // smaller sum means lost bytes and a larger one an overlap.
                covered += parse.tokenPtr[i].size;
            }
            EXPECT_EQ((int)body.size(), covered) << word;
            // Without a split there is one text token. Otherwise the backslash-newline counts 1,
            // plus 1 for each run that is not empty: k of 0 gives 1, k of 9 gives 2 because the
            // trailing run is empty, and k of 10 gives 3.
            EXPECT_EQ(std::string(special.tokens).empty() ? 1 : (k > 0) + 1 + (k % 9 > 0),
                      parse.numTokens)
                << word;
            Kel_FreeParse(&parse);
            /* Cut short before the closing brace, it is missing. */
            EXPECT_EQ(KEL_ERROR, Kel_ParseBraces(NULL, word.c_str(), (int)body.size() + 1, &parse,
                                                 0, &termPtr))
                << word;
        }
    }
}

TEST(CommandComplete, CompleteAndIncompleteScripts) {
    // The whole script counts, not just its first command: `set a {b}` followed by `set c {` is
    // incomplete. A script with an error that more text cannot mend, such as `set a {b}c`, counts
    // as complete.
    const struct {
        const char *script;
        int complete;
    } cases[] = {
        {"set a 1", 1},
        {"", 1},
        {"set a 1\n", 1},
        {"a; b", 1},
        {"set a {b}c", 1},
        {"# comment", 1},
        {"set a {", 0},
        {"set a {b\n", 0},
        {"set a [foo", 0},
        {"puts [\n", 0},
        {"set a \"x", 0},
        {"set a \\\n", 0},
        {"set a $b(c", 0},
        {"set a ${b", 0},
        {"# comment \\\n", 0},
        {"set a {b}\nset c {", 0},
        {"set a {b}\nset c d", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.complete, Kel_CommandComplete(c.script)) << c.script;
        // The object form has to agree with the string form. The reference taken here is what lets
        // the later decrement release the object.
        Kel_Obj *objPtr = Kel_NewStringObj(c.script, -1);
        Kel_IncrRefCount(objPtr);
        EXPECT_EQ(c.complete, KelObjCommandComplete(objPtr)) << c.script;
        Kel_DecrRefCount(objPtr);
    }
}

TEST(LocalScalar, NamesThatCanBeLocalScalars) {
    // An opening parenthesis rules a name out only when the name also ends in a closing one, and
    // colons only when they are doubled. Blanks, dollar signs, quotes, open braces and close
    // brackets rule it out too, but a newline or a semicolon does not.
    const struct {
        const char *name;
        int local;
    } cases[] = {
        {"abc", 1}, {"a(b)", 0}, {"a(b", 1}, {"a::b", 0}, {"a:b", 1}, {"a b", 0},
        {"a$b", 0}, {"a\nb", 1}, {"a;b", 1}, {"a]", 0}, {"a\"", 0}, {"a{", 0}, {"::", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.local, KelIsLocalScalar(c.name, (int)strlen(c.name))) << c.name;
    }
}

} // namespace

namespace {

/* Every prefix of these scripts is parsed as a counted text whose next byte is not a NUL: the
 * parse must succeed or fail cleanly, stay inside the text and leave the bytes unchanged. */
TEST(CommandParser, EveryPrefixOfTrickyScripts) {
    const char *scripts[] = {
        "set a {b {c} \\} d}\nputs \"x $y(z[w]) \\x41\"; # c \\\n d\n",
        "a [b [c \"d]\" {e]}] f] ${g h}$i::j(k\\\n) \\u00e9\\\n  l",
        "proc p {x} {\n  # {\n  return [expr {$x+1}]\n}\n",
        "\xc5\x81$\xc5\x81(\xe4\xb8\xad)\\\xe4\xb8\xad {\xe4\xb8\xad}",
    };
    for (const char *script : scripts) {
        size_t len = strlen(script);
        for (size_t n = 0; n <= len; n++) {
            std::vector<char> buf(script, script + len);
            // Only the full-length prefix needs this byte; the shorter ones are followed by the
            // next byte of the script itself.
            buf.push_back('#');
            const std::vector<char> before = buf;
            Kel_Parse parse;
            const char *p = buf.data();
            const char *end = buf.data() + n;
            while (p < end) {
                // An error ends this prefix, since many of the cuts leave a word open. A failed
                // parse holds no tokens, so nothing is freed.
                if (Kel_ParseCommand(NULL, p, (int)(end - p), 0, &parse) != KEL_OK) {
                    break;
                }
                for (int i = 0; i < parse.numTokens; i++) {
                    const Kel_Token &t = parse.tokenPtr[i];
                    ASSERT_GE(t.start, p);
                    ASSERT_LE(t.start + t.size, end);
                }
                // Without progress here the loop would never end.
                ASSERT_GT(parse.commandStart + parse.commandSize, p);
                p = parse.commandStart + parse.commandSize;
                Kel_FreeParse(&parse);
            }
            EXPECT_EQ(before, buf) << script << " (" << n << " bytes)";
            // Kel_CommandComplete takes no count, so it gets a copy that ends in a NUL at the cut.
            // Its answer is not compared with anything; the call only has to return.
            std::string prefix(script, n);
            Kel_CommandComplete(prefix.c_str());
        }
    }
}

} // namespace
