// Qo_ParseArgv over a table of every argument type: values, prefixes, leftovers, the rest
// row, the help text and the errors.
#include "qoFixture.h"

#include <cstring>
#include <vector>

// The static member needs exactly one definition in the linked program; all tests derived from
// QoTest share it, including those in other source files.
Kel_Interp *QoTest::interp_ = NULL;

namespace {

// Destinations written by Qo_ParseArgv. They live at file scope because the static table stores
// their addresses, and their values carry over from one test to the next.
int intValue;
double floatValue;
const char *stringValue;
const char *symbolValue;
Qo_Uid uidValue;
int constValue;
int restIndex;
std::string funcSeen;

// The return value tells the parser whether the argument was used up: with "-func v w" it is 1 and
// only w is kept. At the end of the list arg is null, and 0 says nothing was taken.
int FuncProc(char *, char *key, char *arg) {
    funcSeen = std::string(key) + "=" + (arg ? arg : "(none)");
    return arg != NULL;
}

/* Takes one argument and moves the others down, as a general function must. */
int GenFuncProc(char *, Kel_Interp *, char *, int argc, const char **argv) {
    // For v and w this leaves w in the first place and returns 1, so the parser goes on with w
    // alone.
    for (int i = 0; i + 1 < argc; i++) {
        argv[i] = argv[i + 1];
    }
    return argc - 1;
}

// The fourth field is usually the address to write to. "-const" takes the value to store from the
// third field, and the function rows keep their function pointer there, cast to fit. "-string" and
// "-symbol" share "-s", so that prefix is ambiguous while "-st" and "-sy" are not. The QO_ARGV_END
// row stops the search.
Qo_ArgvInfo table[] = {
    {"-int", QO_ARGV_INT, NULL, (char *)&intValue, "An integer"},
    {"-float", QO_ARGV_FLOAT, NULL, (char *)&floatValue, "A real"},
    {"-string", QO_ARGV_STRING, NULL, (char *)&stringValue, "A string"},
    {"-symbol", QO_ARGV_STRING, NULL, (char *)&symbolValue, "Another string"},
    {"-uid", QO_ARGV_UID, NULL, (char *)&uidValue, "A unique string"},
    {"-const", QO_ARGV_CONSTANT, (char *)7, (char *)&constValue, "A constant"},
    {"-func", QO_ARGV_FUNC, (char *)(void *)FuncProc, NULL, "A function"},
    {"-gen", QO_ARGV_GENFUNC, (char *)(void *)GenFuncProc, NULL, "A general function"},
    {"-opt", QO_ARGV_OPTION_VALUE, NULL, (char *)"*foo", "An option value"},
    {"--", QO_ARGV_REST, NULL, (char *)&restIndex, "The rest"},
    {NULL, QO_ARGV_END, NULL, NULL, NULL},
};

struct Case {
    // Includes the program name in front, which the parser skips unless
    // QO_ARGV_DONT_SKIP_FIRST_ARG is set.
    std::vector<const char *> args;
    int flags;
    int code;
    const char *result; /* the error, or the kept arguments joined by blanks */
};

class ArgvTest : public QoTest {};

TEST_F(ArgvTest, Table) {
    // An abbreviation such as "-i" is reported under its full name. "--" disappears and protects
    // what follows, so "-int 3" after it is kept. "-opt" is known to the table, yet it stays in
    // the list with its value. An empty argument is kept too, which gives "prog" plus a blank.
    const Case cases[] = {
        {{"prog", "-int", "0x10", "a"}, 0, KEL_OK, "prog a"},
        {{"-int", "010"}, QO_ARGV_DONT_SKIP_FIRST_ARG, KEL_OK, ""},
        {{"prog", "-i", "abc"}, 0, KEL_ERROR, "expected integer argument for \"-int\" but got \"abc\""},
        {{"prog", "-float", "x"}, 0, KEL_ERROR,
         "expected floating-point argument for \"-float\" but got \"x\""},
        {{"prog", "-string"}, 0, KEL_ERROR, "\"-string\" option requires an additional argument"},
        {{"prog", "-s", "v"}, 0, KEL_ERROR, "ambiguous option \"-s\""},
        {{"prog", "-st", "v", "-sy", "w"}, 0, KEL_OK, "prog"},
        {{"prog", "-str", "v"}, QO_ARGV_NO_ABBREV, KEL_OK, "prog -str v"},
        {{"prog", "-x", "y"}, 0, KEL_OK, "prog -x y"},
        {{"prog", "-x"}, QO_ARGV_NO_LEFTOVERS, KEL_ERROR, "unrecognized argument \"-x\""},
        {{"prog", "", "-const"}, 0, KEL_OK, "prog "},
        {{"prog", "a", "--", "-int", "3"}, 0, KEL_OK, "prog a -int 3"},
        {{"prog", "-func", "v", "w"}, 0, KEL_OK, "prog w"},
        {{"prog", "-gen", "v", "w"}, 0, KEL_OK, "prog w"},
        {{"prog", "-opt", "v"}, 0, KEL_OK, "prog -opt v"},
        {{"prog", "-uid", "u"}, 0, KEL_OK, "prog"},
    };
    for (const Case &c : cases) {
        // Parsing rewrites the array and argc in place, so each case works on a copy. The added
        // null is not counted in argc.
        std::vector<const char *> argv = c.args;
        argv.push_back(NULL);
        int argc = (int)c.args.size();
        Kel_ResetResult(interp());
        int code = Qo_ParseArgv(interp(), NULL, &argc, argv.data(), table, c.flags);
        // Labels a failure with the first word after the program name where there is one.
        std::string label = c.args.size() > 1 ? c.args[1] : c.args[0];
        ASSERT_EQ(c.code, code) << label << ": " << Kel_GetStringResult(interp());
        // A failed parse is judged by its message only; the kept arguments are not examined.
        if (code != KEL_OK) {
            EXPECT_STREQ(c.result, Kel_GetStringResult(interp())) << label;
            continue;
        }
        std::string kept;
        for (int i = 0; i < argc; i++) {
            kept += (i ? " " : "") + std::string(argv[i]);
        }
        EXPECT_EQ(c.result, kept) << label;
        // After the kept arguments have been moved down, the array must end with null at the new
        // argc.
        EXPECT_EQ(NULL, argv[argc]) << label;
    }
}

TEST_F(ArgvTest, ValuesReachTheirDestinations) {
    const char *argv[] = {"-int", "-5", "-float", "2.5", "-st", "s", "-sy", "t", "-uid", "u",
                          "-const", "-func", "f", "--", "x", NULL};
    // Counts all words except the closing null.
    int argc = 15;
    // The earlier table test also calls FuncProc, so its trace is removed first.
    funcSeen.clear();
    ASSERT_EQ(KEL_OK, Qo_ParseArgv(interp(), NULL, &argc, argv, table,
                                   QO_ARGV_DONT_SKIP_FIRST_ARG));
    EXPECT_EQ(-5, intValue);
    EXPECT_EQ(2.5, floatValue);
    EXPECT_STREQ("s", stringValue);
    EXPECT_STREQ("t", symbolValue);
    // Compares pointers: equal text must lead to the same unique string.
    EXPECT_EQ(Qo_GetUid("u"), uidValue);
    EXPECT_EQ(7, constValue);
    EXPECT_EQ("-func=f", funcSeen);
    // The index refers to the kept arguments, not the original positions: everything before "x"
    // was removed, so the rest starts at 0.
    EXPECT_EQ(0, restIndex);
    ASSERT_EQ(1, argc);
    EXPECT_STREQ("x", argv[0]);
}

TEST_F(ArgvTest, HelpListsBothTables) {
    Qo_ArgvInfo small[] = {
        {"-n", QO_ARGV_INT, NULL, (char *)&intValue, "Count"},
        {"-name", QO_ARGV_STRING, NULL, (char *)&stringValue, "Name"},
        {NULL, QO_ARGV_HELP, NULL, NULL, "A line of its own"},
        {NULL, QO_ARGV_END, NULL, NULL, NULL},
    };
    // The help text shows the current contents of the destinations as defaults, strings in quotes
    // and numbers without.
    intValue = 3;
    stringValue = "joe";
    const char *argv[] = {"prog", "-help", NULL};
    int argc = 2;
    // Asking for help counts as an error, with the text as the result. Names are padded to the
    // longest one, so "-n:" gets four blanks and "-name:" one.
    ASSERT_EQ(KEL_ERROR, Qo_ParseArgv(interp(), NULL, &argc, argv, small, 0));
    EXPECT_STREQ("Command-specific options:\n"
                 " -n:    Count\n\t\tDefault value: 3\n"
                 " -name: Name\n\t\tDefault value: \"joe\"\n"
                 "A line of its own\n"
                 "Generic options for all commands:\n"
                 " -help: Print summary of command-line options and abort",
                 Kel_GetStringResult(interp()));
    // Set again because the first call may have changed it through the pointer.
    argc = 2;
    ASSERT_EQ(KEL_ERROR, Qo_ParseArgv(interp(), NULL, &argc, argv, small, QO_ARGV_NO_DEFAULTS));
    EXPECT_EQ(NULL, strstr(Kel_GetStringResult(interp()), "Generic"));
}

TEST_F(ArgvTest, UnknownTypeIsAnError) {
    Qo_ArgvInfo bad[] = {
        {"-b", 99, NULL, NULL, "Bad"},
        {NULL, QO_ARGV_END, NULL, NULL, NULL},
    };
    const char *argv[] = {"prog", "-b", NULL};
    int argc = 2;
    // A type number that the parser does not know must end in an error naming that number, not in
    // a skipped row.
    ASSERT_EQ(KEL_ERROR, Qo_ParseArgv(interp(), NULL, &argc, argv, bad, 0));
    EXPECT_STREQ("bad argument type 99 in Qo_ArgvInfo", Kel_GetStringResult(interp()));
}

} // namespace
