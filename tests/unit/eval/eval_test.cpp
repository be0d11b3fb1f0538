/* Tests of script evaluation: completion codes, substitution of words, the end offset of a
 * script, the string and object forms of the entry points, and frames and deleted
 * interpreters. */
#include "evalFixture.h"

#include <cstdarg>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One row feeds three parameterized tests. The code and result are what the text path gives; the
// two value-path tests work out their own expectations from the code, so a new row needs no extra
// columns.
struct CodeCase {
    const char *script;
    int code;
    const char *result;
};

// GoogleTest finds this function by argument-dependent lookup and shows the script as the
// parameter in failure messages, where it would otherwise print the raw bytes of the struct.
void PrintTo(const CodeCase &c, std::ostream *os) { *os << c.script; }

// Scripts without a command give ok and an empty result, and empty commands between semicolons
// leave the last real result in place. 7 and -2 stand for codes outside the named ones.
const CodeCase codeCases[] = {
    {"", KEL_OK, ""},
    {"   \n  # only a comment\n", KEL_OK, ""},
    {"test_echo a b", KEL_OK, "a b"},
    {"test_code 0 fine", KEL_OK, "fine"},
    {"test_code 1 bad", KEL_ERROR, "bad"},
    {"test_code 2 back", KEL_RETURN, "back"},
    {"test_code 3", KEL_BREAK, ""},
    {"test_code 4", KEL_CONTINUE, ""},
    {"test_code 7 seven", 7, "seven"},
    {"test_code -2 neg", -2, "neg"},
    /* A code other than ok ends the script: the rest is not evaluated. */
    {"test_code 3 first; test_echo second", KEL_BREAK, "first"},
    {"test_echo one\ntest_echo two", KEL_OK, "two"},
    {"test_echo one; ; ;test_echo two;", KEL_OK, "two"},
    {"missing x", KEL_ERROR, "invalid command name \"missing\""},
    {"test_echo [missing]", KEL_ERROR, "invalid command name \"missing\""},
    {"test_echo \"a", KEL_ERROR, "missing \""},
    {"test_echo {a", KEL_ERROR, "missing close-brace"},
    {"test_echo [a", KEL_ERROR, "missing close-bracket"},
    {"test_echo {a}b", KEL_ERROR, "extra characters after close-brace"},
};

class CompletionCodes : public EvalTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CompletionCodes, ThroughEvalEx)
{
    const CodeCase &c = GetParam();
    EXPECT_EQ(Eval(c.script), c.code);
    EXPECT_EQ(Result(), c.result);
}

/* Kel_EvalEx returns every code as it is; only a script value's evaluation at top level
 * turns the codes that must not leave it into errors. */
TEST_P(CompletionCodes, ThroughEvalObjExAtTopLevel)
{
    // The expected values are derived from the row's text-path code: ok and error pass through,
    // return becomes ok, and everything else becomes an error with a message of its own.
    const CodeCase &c = GetParam();
    int code = EvalObj(c.script);
    switch (c.code) {
    case KEL_OK:
    case KEL_ERROR:
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(Result(), c.result);
        break;
    case KEL_RETURN:
        /* No return was asked for: the final code is ok. */
        EXPECT_EQ(code, KEL_OK);
        EXPECT_EQ(Result(), c.result);
        break;
    case KEL_BREAK:
        // The message replaces the command's own result. For "test_code 3 first; test_echo second"
        // the text path leaves "first", while here that word is gone.
        EXPECT_EQ(code, KEL_ERROR);
        EXPECT_EQ(Result(), "invoked \"break\" outside of a loop");
        break;
    case KEL_CONTINUE:
        EXPECT_EQ(code, KEL_ERROR);
        EXPECT_EQ(Result(), "invoked \"continue\" outside of a loop");
        break;
    // Reached by the rows with 7 and -2. The number goes into the message, as in "command returned
    // bad code: 7", and the result "seven" is lost.
    default:
        EXPECT_EQ(code, KEL_ERROR);
        EXPECT_EQ(Result(), "command returned bad code: " + std::to_string(c.code));
    }
}

TEST_P(CompletionCodes, AllowedExceptionsReachTopLevel)
{
    const CodeCase &c = GetParam();
    // Must come before the evaluation it is meant for. With it, 3, 4, 7 and -2 leave the top level
    // with their results untouched, but return is still turned into ok.
    Kel_AllowExceptions(interp);
    int code = EvalObj(c.script);
    EXPECT_EQ(code, c.code == KEL_RETURN ? KEL_OK : c.code);
    EXPECT_EQ(Result(), c.result);
    /* The permission served one evaluation. */
    if (c.code == KEL_BREAK) {
        EXPECT_EQ(EvalObj(c.script), KEL_ERROR);
    }
}

INSTANTIATE_TEST_SUITE_P(Eval, CompletionCodes, ::testing::ValuesIn(codeCases));

TEST_F(EvalTest, CodesPassThroughNestedLevels)
{
    /* Below the top level nothing is converted. */
    EXPECT_EQ(EvalObj("test_eval {test_code 3 inner}"), KEL_ERROR);
    EXPECT_EQ(Result(), "invoked \"break\" outside of a loop");
    // The text path converts nothing at top level, so it shows what test_eval handed up: code 3
    // with the result "inner". Had the nested level converted the break, this would be an error.
    EXPECT_EQ(Eval("test_eval {test_code 3 inner}"), KEL_BREAK);
    EXPECT_EQ(Result(), "inner");
    EXPECT_EQ(Eval("test_eval {test_code 9 x}"), 9);
}

// No code is stored because each of these scripts must succeed; failing substitutions have a test
// of their own.
struct SubstCase {
    const char *script;
    const char *result;
};

void PrintTo(const SubstCase &c, std::ostream *os) { *os << c.script; }

const SubstCase substCases[] = {
    {"test_echo plain", "plain"},
    {"test_echo {a [b] $c \\n}", "a [b] $c \\n"},
    {"test_echo {a\\\nb}", "a b"},
    {"test_echo a\\ b", "a b"},
    {"test_echo \\x41\\u00e9\\t|", "A\xc3\xa9\t|"},
    {"test_echo \\101\\n", "A\n"},
    {"test_echo \"q [test_echo x y] $v\"", "q x y value"},
    {"test_echo [test_echo a][test_echo b]", "ab"},
    {"test_echo pre[test_echo mid]post", "premidpost"},
    {"test_echo $v$v", "valuevalue"},
    {"test_echo ${v}x", "valuex"},
    {"test_echo $a(k)", "element"},
    {"test_echo $a($k)", "element"},
    {"test_echo $a([test_echo k])", "element"},
    {"test_echo $", "$"},
    {"test_echo a$ $.", "a$ $."},
    {"test_echo [test_list {a b} c]", "{a b} c"},
    {"test_echo [test_echo [test_echo [test_echo deep]]]", "deep"},
    {"test_echo []", ""},
    {"test_echo \"\"", ""},
    {"test_strcmd a {b c} \"\"", "4|a|b c|"},
    {"test_echo a;test_echo b\\;c", "b;c"},
};

class Substitution : public EvalTest, public ::testing::WithParamInterface<SubstCase> {};

TEST_P(Substitution, WordValues)
{
    // The rows read v, k and a(k), and each row starts with a new interpreter, so the variables
    // are set here every time.
    ASSERT_EQ(Eval("test_set v value; test_set k k; test_set a(k) element"), KEL_OK)
        << Result();
    const SubstCase &c = GetParam();
    ASSERT_EQ(Eval(c.script), KEL_OK) << Result();
    EXPECT_EQ(Result(), c.result);
}

INSTANTIATE_TEST_SUITE_P(Eval, Substitution, ::testing::ValuesIn(substCases));

TEST_F(EvalTest, FailedSubstitutionsReportTheirError)
{
    EXPECT_EQ(Eval("test_echo $nosuch"), KEL_ERROR);
    EXPECT_EQ(Result(), "can't read \"nosuch\": no such variable");
    // The array a does not exist here either, yet the error names the command: the index is
    // substituted before the variable is looked up.
    EXPECT_EQ(Eval("test_echo $a([missing])"), KEL_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"missing\"");
    /* A variable name longer than the copy kept on the stack. */
    std::string name(100, 'n');
    ASSERT_EQ(Eval("test_set " + name + " long"), KEL_OK);
    ASSERT_EQ(Eval("test_echo $" + name), KEL_OK);
    EXPECT_EQ(Result(), "long");
}

TEST_F(EvalTest, WordsBeyondTheStackVector)
{
    // The command name and 30 arguments make 31 words, so the expected text runs from "31|w0" to
    // "|w29".
    std::string script = "test_strcmd";
    std::string expected = "31";
    for (int i = 0; i < 30; i++) {
        script += " w" + std::to_string(i);
        expected += "|w" + std::to_string(i);
    }
    ASSERT_EQ(Eval(script), KEL_OK);
    EXPECT_EQ(Result(), expected);
    // Runs the same long command while an outer command is still collecting its words. The nested
    // result must come back as one unchanged word.
    ASSERT_EQ(Eval("test_echo [" + script + "]"), KEL_OK);
    EXPECT_EQ(Result(), expected);
}

TEST_F(EvalTest, CountedTextStopsAtItsCount)
{
    // "test_echo one" is 13 bytes long, so the count ends just before the semicolon, and the
    // second command must not run.
    const char *script = "test_echo one; test_echo two";
    ASSERT_EQ(Kel_EvalEx(interp, script, 13, 0), KEL_OK);
    EXPECT_EQ(Result(), "one");
    EXPECT_EQ(iPtr->termOffset, 13);
    /* A backslash sequence cut by the count reads only what is inside it. */
    const char *escape = "test_echo \\x41";
    // The text has 14 bytes. A count of 13 leaves \x4, which is the byte 04; reading one digit too
    // many would give 41, an "A".
    ASSERT_EQ(Kel_EvalEx(interp, escape, 13, 0), KEL_OK);
    EXPECT_EQ(Result(), "\x04");
}

TEST_F(EvalTest, ReadOnlyTextIsNeverWritten)
{
    // Ends in an unfinished hex escape on purpose: looking for a second digit would read past the
    // text.
    const std::string text = "test_echo [test_echo a] {b} \"c\" \\x4";
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    char *base = (char *)mmap(NULL, 2 * page, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    // The text is placed so that its last byte is the last byte of the first page. Any read beyond
    // the end then hits the second page and faults at once.
    char *start = base + page - text.size();
    memcpy(start, text.data(), text.size());
    // Protection has to follow the copy. From here on a write to the text faults, even one that
    // puts the old byte back.
    mprotect(base, page, PROT_READ);
    mprotect(base + page, page, PROT_NONE);

    ASSERT_EQ(Kel_EvalEx(interp, start, (int)text.size(), 0), KEL_OK) << Result();
    EXPECT_EQ(Result(), "a b c \x04");
    Kel_Obj *objPtr = Kel_NewStringObj(start, (int)text.size());
    Kel_IncrRefCount(objPtr);
    EXPECT_EQ(Kel_EvalObjEx(interp, objPtr, 0), KEL_OK);
    Kel_DecrRefCount(objPtr);
    munmap(base, 2 * page);
}

TEST_F(EvalTest, DeepBracketsFailCleanly)
{
    // Nesting this deep must come back as an ordinary error instead of using up the C stack. The
    // first script never closes its brackets; the next one is balanced, so the depth alone is at
    // fault.
    std::string open(100000, '[');
    EXPECT_EQ(Eval(open), KEL_ERROR);
    EXPECT_EQ(Result(), "too many nested substitutions");
    std::string closed = std::string(100000, '[') + "test_echo x" + std::string(100000, ']');
    EXPECT_EQ(Eval("test_echo " + closed), KEL_ERROR);
    EXPECT_EQ(Result(), "too many nested substitutions");
    EXPECT_EQ(EvalObj(closed), KEL_ERROR);

    /* Nesting within the limit evaluates. */
    std::string fine = "x";
    // Each turn wraps the text once more: two turns give "[test_echo [test_echo x]]". The loop
    // ends with one level fewer than KEL_MAX_PARSE_DEPTH.
    for (int i = 0; i < KEL_MAX_PARSE_DEPTH - 1; i++) {
        fine = "[test_echo " + fine + "]";
    }
    ASSERT_EQ(Eval("test_echo " + fine), KEL_OK) << Result();
    EXPECT_EQ(Result(), "x");
}

TEST_F(EvalTest, TermOffsetOfBracketedScripts)
{
    /* With the bracket flag the script ends at the "]" that closes it. */
    const char *script = "test_echo a; test_echo b] test_echo c";
    // The flag serves one evaluation. The check below that evalFlags is 0 afterwards shows it was
    // consumed, which is why it is set again for the next script.
    iPtr->evalFlags |= KEL_BRACKET_TERM;
    ASSERT_EQ(Kel_EvalEx(interp, script, -1, 0), KEL_OK);
    EXPECT_EQ(Result(), "b");
    // "test_echo a; test_echo b" takes bytes 0 to 23, so 24 is the index of the bracket itself,
    // not of the byte after it.
    EXPECT_EQ(iPtr->termOffset, 24);
    EXPECT_EQ(iPtr->evalFlags, 0);

    /* A failing command: the offset still points at the closing bracket. */
    const char *failing = "test_code 1 x; test_echo [b]] rest";
    iPtr->evalFlags |= KEL_BRACKET_TERM;
    EXPECT_EQ(Kel_EvalEx(interp, failing, -1, 0), KEL_ERROR);
    // The first "]", at index 27, closes the nested [b]; the script's own bracket is at 28. The
    // rest must therefore still be parsed after the first command fails, though it is not run.
    EXPECT_EQ(iPtr->termOffset, 28);

    /* Without the flag the whole text is the script. */
    ASSERT_EQ(Eval("test_echo a; test_echo b"), KEL_OK);
    EXPECT_EQ(iPtr->termOffset, 24);
    EXPECT_EQ(Eval("test_echo a; test_code 3; test_echo b"), KEL_BREAK);
    // The break comes from the second command, whose semicolon is at index 24. The offset stops
    // just past that terminator, not at the end of the text.
    EXPECT_EQ(iPtr->termOffset, 25);
}

TEST_F(EvalTest, EvalCopiesTheResultIntoTheStringResult)
{
    ASSERT_EQ(Kel_Eval(interp, "test_echo hello world"), KEL_OK);
    // Reads the string field directly. Result() goes through the object result and would not show
    // whether the copy was made.
    EXPECT_STREQ(interp->result, "hello world");
    // The pieces are joined without separators, so the blanks must be passed along. The cast on
    // the closing NULL matters because a variadic call does not convert it to a pointer.
    ASSERT_EQ(Kel_VarEval(interp, "test_echo ", "a", " ", "b", (char *)NULL), KEL_OK);
    EXPECT_STREQ(interp->result, "a b");
    EXPECT_EQ(Kel_Eval(interp, "test_code 1 oops"), KEL_ERROR);
    EXPECT_STREQ(interp->result, "oops");
}

TEST_F(EvalTest, GlobalEvaluationLeavesTheFrameAlone)
{
    Kel_CallFrame frame;
    ASSERT_EQ(Kel_PushCallFrame(interp, &frame, Kel_GetGlobalNamespace(interp), 1), KEL_OK);
    // Remembered to check at the end that each global evaluation put the pushed frame back.
    CallFrame *framePtr = iPtr->varFramePtr;
    ASSERT_EQ(Eval("test_set local 1"), KEL_OK);
    // Var() looks at global variables only, so a variable set in the pushed frame reads as unset.
    EXPECT_EQ(Var("local"), "<unset>");

    ASSERT_EQ(Eval("test_set g1 1", KEL_EVAL_GLOBAL), KEL_OK);
    ASSERT_EQ(EvalObj("test_set g2 2", KEL_EVAL_GLOBAL), KEL_OK);
    ASSERT_EQ(Kel_GlobalEval(interp, "test_set g3 3"), KEL_OK);
    Kel_Obj *words[] = {Kel_NewStringObj("test_set", -1), Kel_NewStringObj("g4", -1),
                        Kel_NewStringObj("4", -1)};
    // The test holds its own reference to each word, so the words outlive the call and are
    // released afterwards.
    for (Kel_Obj *w : words) {
        Kel_IncrRefCount(w);
    }
    ASSERT_EQ(Kel_EvalObjv(interp, 3, words, KEL_EVAL_GLOBAL), KEL_OK);
    for (Kel_Obj *w : words) {
        Kel_DecrRefCount(w);
    }
    EXPECT_EQ(iPtr->varFramePtr, framePtr);
    EXPECT_EQ(Var("g1") + Var("g2") + Var("g3") + Var("g4"), "1234");
    // The frame lives on this function's stack, so it must be popped before the function returns
    // and TearDown deletes the interpreter.
    Kel_PopCallFrame(interp);
}

TEST_F(EvalTest, DirectEvaluationOfValues)
{
    /* A pure list is one command whose words are its elements, spaces and all. */
    Kel_Obj *words[] = {Kel_NewStringObj("test_strcmd", -1), Kel_NewStringObj("a b", -1),
                        Kel_NewStringObj("[c]", -1)};
    // Built from elements, the list has no string form yet. Its elements become the words without
    // substitution, so "[c]" is passed on and not run as a command.
    Kel_Obj *listPtr = Kel_NewListObj(3, words);
    Kel_IncrRefCount(listPtr);
    ASSERT_EQ(Kel_EvalObjEx(interp, listPtr, KEL_EVAL_DIRECT), KEL_OK) << Result();
    EXPECT_EQ(Result(), "3|a b|[c]");
    Kel_DecrRefCount(listPtr);

    /* A list that has a string form is a script like any other. */
    Kel_Obj *scriptPtr = Kel_NewStringObj("test_echo [test_echo z]", -1);
    Kel_IncrRefCount(scriptPtr);
    int length;
    // Asking for the length makes the value a list while it keeps its string. Taken as list
    // elements it would echo "[test_echo z]"; run as a script it gives "z".
    ASSERT_EQ(Kel_ListObjLength(interp, scriptPtr, &length), KEL_OK);
    ASSERT_EQ(Kel_EvalObjEx(interp, scriptPtr, KEL_EVAL_DIRECT), KEL_OK);
    EXPECT_EQ(Result(), "z");
    Kel_DecrRefCount(scriptPtr);

    /* The direct path turns no code into an error. */
    EXPECT_EQ(EvalObj("test_code 3", KEL_EVAL_DIRECT), KEL_BREAK);
    // The interpreter flag has the same effect as passing KEL_EVAL_DIRECT, here with a call that
    // passes no flags.
    iPtr->flags |= USE_EVAL_DIRECT;
    EXPECT_EQ(EvalObj("test_code 3"), KEL_BREAK);
    iPtr->flags &= ~USE_EVAL_DIRECT;
}

TEST_F(EvalTest, EvalObjvWords)
{
    Kel_Obj *words[] = {Kel_NewStringObj("test_echo", -1), Kel_NewStringObj("$x", -1),
                        Kel_NewStringObj("[y]", -1)};
    for (Kel_Obj *w : words) {
        Kel_IncrRefCount(w);
    }
    ASSERT_EQ(Kel_EvalObjv(interp, 3, words, 0), KEL_OK);
    // The words are taken as finished values: neither the variable nor the bracketed command is
    // substituted.
    EXPECT_EQ(Result(), "$x [y]");
    // Zero words count as success and clear the result left by the call before.
    EXPECT_EQ(Kel_EvalObjv(interp, 0, words, 0), KEL_OK);
    EXPECT_EQ(Result(), "");
    for (Kel_Obj *w : words) {
        Kel_DecrRefCount(w);
    }
}

// Deletes the interpreter that is running it and still reports ok, so the error the test sees must
// come from the evaluator refusing the next command.
int DeleteSelf(ClientData, Kel_Interp *interp, int, Kel_Obj *const[])
{
    Kel_DeleteInterp(interp);
    return KEL_OK;
}

TEST_F(EvalTest, DeletedInterpreterRefusesEvaluation)
{
    // Keeps the interpreter's memory valid past its deletion, since the result and errorCode are
    // read afterwards. The matching release must come after the last use.
    Kel_Preserve((ClientData)interp);
    Kel_CreateObjCommand(interp, "die", DeleteSelf, NULL, NULL);
    EXPECT_EQ(Eval("die; test_echo after"), KEL_ERROR);
    EXPECT_EQ(Result(), "attempt to call eval in deleted interpreter");
    EXPECT_EQ(Var("errorCode"), "CORE IDELETE {attempt to call eval in deleted interpreter}");
    EXPECT_EQ(EvalObj("test_echo x"), KEL_ERROR);
    EXPECT_EQ(Result(), "attempt to call eval in deleted interpreter");
    Kel_Release((ClientData)interp);
    /* Deleted already; keep TearDown from deleting it again. */
    interp = Kel_CreateInterp();
}

TEST_F(EvalTest, VersionNumbers)
{
    int major = 0, minor = 0, patch = 0, type = 0;
    Kel_GetVersion(&major, &minor, &patch, &type);
    EXPECT_EQ(major, 8);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(patch, 5);
    EXPECT_EQ(type, 2);
    // Each output pointer may be null; this call only has to return.
    Kel_GetVersion(NULL, NULL, NULL, NULL);
}

} // namespace
