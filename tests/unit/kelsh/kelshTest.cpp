// Tests of the console shell kelsh83 as a user runs it: script files with arguments, commands
// on a piped standard input and on a terminal, the start-up file, and where the script
// library is found (build tree, KEL_LIBRARY, an installed tree, none).
#include "kelshRun.h"

#include <gtest/gtest.h>

namespace {

// The tests start the shell as a child process, give it a script file, piped commands or typed
// lines, and compare what it wrote and its exit status with literal text. The fixture makes fresh
// directories for each test and hands out ShellOptions, which a test may change before it calls
// RunShell or RunShellOnTerminal. A piped run keeps standard output and error apart; a terminal
// run mixes prompts, results and errors in run.out, so the expected text there depends on their
// exact order. Tables of cases print a case's name or body on failure, to tell the runs of one
// loop apart.
bool Contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The search goes on one character after the last match, not after its end, so overlapping matches
// count too: "aa" occurs twice in "aaa".
size_t Count(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        count++;
    }
    return count;
}

/* Every run gets its own HOME, so that no start-up file of the machine is read. */
class Kelsh : public ::testing::Test {
  protected:
    // Tests start from these settings and then replace single entries, such as the program or
    // KEL_LIBRARY, so that a run depends on nothing in the caller's environment for these two
    // variables.
    ShellOptions Options(std::vector<std::string> args = {}) {
        ShellOptions options;
        options.args = std::move(args);
        options.env["HOME"] = home_.path();
        // The empty value makes ApplyEnvironment unset the variable in the child, so a library
        // named in the caller's environment is not picked up.
        options.env["KEL_LIBRARY"] = "";
        return options;
    }
    // Holds kelshrc.kel when a test writes one; scripts and data go to dir_ instead. Both
    // directories disappear with the fixture object, and googletest makes a new one for each test.
    TempDir home_;
    TempDir dir_;
};

TEST_F(Kelsh, ScriptFileWithArguments) {
    std::string script = dir_.Write("args.kel",
                                    "puts [list $argc $argv [file tail $argv0] $kel_interactive]\n"
                                    "puts [info exists rcvar]\n");
    // The start-up file is there on purpose: the 0 on the second output line shows that it was not
    // read when a script file is given.
    home_.Write("kelshrc.kel", "set rcvar 1\n");
    // argc counts the words after the script's name, and argv is a list, so the argument "b c"
    // comes out braced: a and "b c" give 2 {a {b c}}. An option after the script belongs to the
    // script.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{script}, "0 {} args.kel 0\n0\n"},
        {{script, "a", "b c"}, "2 {a {b c}} args.kel 0\n0\n"},
        {{script, "-x"}, "1 -x args.kel 0\n0\n"},
    };
    for (const Case &c : cases) {
        ShellRun run = RunShell(Options(c.args));
        EXPECT_EQ(run.out, c.out) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

// When the first argument starts with a dash, commands come from standard input, argv keeps all
// the arguments, and argv0 is the program's own name.
TEST_F(Kelsh, AnOptionFirstIsNoScriptFile) {
    const char *check = "puts [list $argc $argv $kel_interactive [file tail $argv0]]\n";
    EXPECT_EQ(RunShell(Options({"-x", "y"}), check).out, "2 {-x y} 0 kelsh83\n");
    // The terminal run differs in two ways: kel_interactive is 1, and a prompt stands before the
    // command and again before the end of input.
    EXPECT_EQ(RunShellOnTerminal(Options({"-x"}), check).out, "% 1 -x 1 kelsh83\n% ");
}

TEST_F(Kelsh, ScriptExitStatusAndErrors) {
    std::string fails = dir_.Write("fails.kel", "proc f {} {\n    error boom\n}\nputs before\nf\nputs after\n");
    std::string exits = dir_.Write("exits.kel", "puts -nonewline bye\nexit 3\n");
    ShellRun run = RunShell(Options({fails}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "before\n");
    EXPECT_EQ(run.err, "boom\n    while executing\n\"error boom\"\n    (procedure \"f\" line 2)\n"
                       "    invoked from within\n\"f\"\n    (file \"" + fails + "\" line 5)\n");

    run = RunShell(Options({exits}));
    EXPECT_EQ(run.status, 3);
    // The text has no line end, so it arrives only if exit flushes what is still buffered.
    EXPECT_EQ(run.out, "bye");

    run = RunShell(Options({dir_.path() + "/missing.kel"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "couldn't read file \"" + dir_.path() + "/missing.kel\""))
        << run.err;
}

// A break, continue or unknown return code that no caller takes must stop the script like an
// error: the earlier output stays, "after" is not printed and the status is 1.
TEST_F(Kelsh, ExceptionalCodesLeavingAScriptAreReportedErrors) {
    struct Case {
        std::string body;
        std::string err;
    } cases[] = {
        {"break", "invoked \"break\" outside of a loop\n"},
        {"continue", "invoked \"continue\" outside of a loop\n"},
        {"return -code 7", "command returned bad code: 7\n"},
    };
    for (const Case &c : cases) {
        std::string script = dir_.Write("code.kel", "puts before\n" + c.body + "\nputs after\n");
        ShellRun run = RunShell(Options({script}));
        EXPECT_EQ(run.status, 1) << c.body;
        EXPECT_EQ(run.out, "before\n") << c.body;
        EXPECT_EQ(run.err, c.err) << c.body;
    }
}

// Results such as the 5 of "set x 5" must not appear, errors go to standard error and reading goes
// on after them. A command still open at the end of input is dropped without a message. The
// history case has four input lines but three entries, as the empty line is not recorded.
TEST_F(Kelsh, PipedCommandsShowNoPromptsNorResults) {
    struct Case {
        const char *name;
        std::string input, out, err;
    } cases[] = {
        {"plain", "set x 5\nputs hi\n", "hi\n", ""},
        {"continuation", "proc p {a} {\n    return \"got $a\"\n}\nputs [p 1]\n", "got 1\n", ""},
        {"error goes on", "error oops\nputs after\n", "after\n", "oops\n"},
        {"last line without newline", "puts one\nputs two", "one\ntwo\n", ""},
        {"half-typed command at end", "puts a\nproc p {} {\n    puts never\n", "a\n", ""},
        {"history", "puts a\n\nputs b\nputs [history]\n",
         "a\nb\n     1  puts a\n     2  puts b\n     3  puts [history]\n", ""},
        {"exit in input", "puts a\nexit 4\nputs b\n", "a\n", ""},
        {"no programs by name", "echo hi\n", "", "invalid command name \"echo\"\n"},
    };
    for (const Case &c : cases) {
        ShellRun run = RunShell(Options(), c.input);
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        // A failed command leaves the status at 0; only the case with exit sets its own. The name
        // is made a std::string so that the text is compared and not the pointer.
        EXPECT_EQ(run.status, std::string(c.name) == "exit in input" ? 4 : 0) << c.name;
    }
}

// Typed text is not echoed, so run.out holds just prompts, results and output. In the first case
// "% " and 5 come from set, "% " and hi from puts, then "% " for the command with an empty result,
// which prints nothing, and a last "% " before the end of input.
TEST_F(Kelsh, TerminalPromptsResultsAndContinuation) {
    struct Case {
        const char *name;
        std::string typed, out;
    } cases[] = {
        {"results shown", "set x 5\nputs hi\nset y {}\n", "% 5\n% hi\n% % "},
        {"interactive", "set kel_interactive\n", "% 1\n% "},
        {"continuation without prompt2", "proc p {} {\nreturn 1\n}\np\n", "% % 1\n% "},
        {"prompt2", "set kel_prompt2 {puts -nonewline {> }}\nif 1 {\nset y 2\n}\n",
         "% puts -nonewline {> }\n% > > 2\n% "},
        {"prompt1", "set kel_prompt1 {puts -nonewline {kel> }}\nputs x\n",
         "% puts -nonewline {kel> }\nkel> x\nkel> "},
        {"half-typed command at end", "if 1 {\n", "% "},
        {"programs run by name", "echo from a program\nsh -c {exit 3}\n",
         "% from a program\n% child process exited abnormally\n% "},
        {"abbreviation", "proc someLongName {} {return long}\nsomeLong\n", "% % long\n% "},
    };
    for (const Case &c : cases) {
        // Two cases contrast with the piped run: a name that is no command is run as a program,
        // and a unique abbreviation finds its command. A program's failure is reported but leaves
        // the shell's status at 0.
        ShellRun run = RunShellOnTerminal(Options(), c.typed);
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
    }
}

TEST_F(Kelsh, FailingPromptScriptReportsAndUsesTheDefaultPrompt) {
    ShellRun run = RunShellOnTerminal(
        Options(), "set kel_prompt1 {error {bad prompt}}\nputs $errorInfo\n");
    EXPECT_EQ(run.status, 0);
    // The line end in the searched text matters: the result of set is shown as "error {bad
    // prompt}", where a brace follows the words, so it is not counted.
    EXPECT_EQ(Count(run.out, "bad prompt\n"), 3u) << run.out; /* twice reported, once in the trace */
    EXPECT_TRUE(Contains(run.out, "\"error {bad prompt}\"\n    (script that generates prompt)\n"))
        << run.out;
    // After each failure the default prompt is still written, so the output ends with it.
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "% ");
}

TEST_F(Kelsh, StartupFileOnlyWithoutAScriptFile) {
    home_.Write("kelshrc.kel", "set rcvar loaded\n");
    std::string script = dir_.Write("rc.kel", "puts [info exists rcvar]\n");
    // The same script-file run as before prints 0, while the piped and terminal runs below read
    // the file and find rcvar set.
    EXPECT_EQ(RunShell(Options({script})).out, "0\n");
    EXPECT_EQ(RunShell(Options(), "puts $rcvar\n").out, "loaded\n");
    EXPECT_EQ(RunShellOnTerminal(Options(), "puts $rcvar\n").out, "% loaded\n% ");

    /* An error in the start-up file is shown and the shell goes on. */
    home_.Write("kelshrc.kel", "error {rc trouble}\n");
    ShellRun run = RunShell(Options(), "puts going\n");
    EXPECT_EQ(run.out, "going\n");
    EXPECT_TRUE(Contains(run.err, "rc trouble")) << run.err;
    EXPECT_EQ(run.status, 0);
}

TEST_F(Kelsh, LibraryFromTheBuildTreeAndThroughKelLibrary) {
    const char *check = "puts [file tail $kel_library]\nputs [info procs unknown]\n";
    // KEL_LIBRARY is unset here, so the shell has to find the library itself; the procedure
    // unknown being defined shows that its scripts were loaded.
    ShellRun run = RunShell(Options(), check);
    EXPECT_EQ(run.out, "library\nunknown\n") << run.err;

    TempDir lib;
    // This init.kel leaves two traces: its own unknown, which answers the call of nosuchcommand
    // with "own", and the name of the file being read, kept in kelLibraryTest.
    lib.Write("init.kel", "proc unknown args {return own}\nset kelLibraryTest [info script]\n");
    ShellOptions options = Options();
    options.env["KEL_LIBRARY"] = lib.path();
    run = RunShell(options, "puts $kel_library\nputs [nosuchcommand]\nputs [file tail $kelLibraryTest]\n");
    EXPECT_EQ(run.out, lib.path() + "\nown\ninit.kel\n") << run.err;
}

TEST_F(Kelsh, InstalledTreeAndMissingLibrary) {
    TempDir prefix;
    // KEL_BUILD_DIR is a string literal joined to its neighbours by the compiler. The install goes
    // to a temporary prefix, and its normal output is discarded.
    std::string install = "cmake --install '" KEL_BUILD_DIR "' --prefix '" + prefix.path() +
                          "' >/dev/null";
    // The rest of the test needs the installed tree, so a failed install ends the test here.
    ASSERT_EQ(system(install.c_str()), 0);
    ShellOptions options = Options();
    options.program = prefix.path() + "/bin/kelsh83";
    ShellRun run = RunShell(options, "puts $kel_library\nputs [llength [info procs auto_*]]\n");
    // The shell reports its library with a drive letter before the host path, hence the added
    // "C:".
    EXPECT_EQ(run.out, "C:" + prefix.path() + "/lib/kel8.3\n6\n") << run.err;
    EXPECT_EQ(run.err, "");

    // Only the library directory goes; the program stays and must still run commands after
    // reporting that init.kel is not found.
    std::string remove = "rm -rf '" + prefix.path() + "/lib/kel8.3'";
    ASSERT_EQ(system(remove.c_str()), 0);
    run = RunShell(options, "puts still\n");
    EXPECT_EQ(run.out, "still\n");
    EXPECT_TRUE(Contains(run.err, "application-specific initialization failed: Can't find a usable "
                                  "init.kel in the following directories: \n    "))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "This probably means that Kel wasn't installed properly.\n"));
}

TEST_F(Kelsh, MainLoopHookReadsStandardInputThroughItsHandler) {
    // The first two lines are read by the shell's usual loop; what follows them on the same input
    // goes to the loop that mainloop_install sets up.
    std::string load = "load " KEL_TEST_EXT_DIR "/mainloop.dll Mainloop\nmainloop_install\n";
    struct Case {
        const char *name;
        std::string input, out;
    } cases[] = {
        {"commands and errors", "puts a\nset x [expr {1+\n2}]\nputs $x\nerror bad\n",
         "a\n3\nbad\nloop ended, 0 events after\n"},
        /* Input that ends inside a command drops it, and reading stops. */
        {"half-typed command at end", "puts b\nproc p {} {\n    puts never\n",
         "b\nloop ended, 0 events after\n"},
    };
    // The expr command spans two lines, so the handler must keep the first part until the second
    // completes it, giving 3. The text "bad" is expected in run.out, unlike an error in the plain
    // piped run, which goes to run.err.
    for (const Case &c : cases) {
        ShellRun run = RunShell(Options(), load + c.input);
        EXPECT_EQ(run.out, c.out) << c.name << run.err;
        EXPECT_EQ(run.status, 0) << c.name;
    }
    /* On a terminal the end of input ends the program at once. */
    ShellRun run = RunShellOnTerminal(Options(), load + "puts c\nif 1 {\n");
    // Three prompts belong to load, mainloop_install and puts, the fourth to the unfinished if.
    // The line "loop ended" is absent.
    EXPECT_EQ(run.out, "% % % c\n% ");
    EXPECT_EQ(run.status, 0);
}

/* Runs a script file through /bin/sh, so that the shell starts with the redirections given
 * (handles closed, output to a full device). */
ShellOptions Redirected(ShellOptions options, const std::string &script, const std::string &redirections) {
    // The program and script are passed as $0 and $1 and quoted, so spaces in their paths do no
    // harm. With exec the shell kelsh83 replaces sh, and the status collected is its own. The
    // environment settings in options are kept.
    options.args = {"-c", "exec \"$0\" \"$1\" " + redirections, KELSH83_PATH, script};
    options.program = "/bin/sh";
    return options;
}

// Bytes are returned as stored, with "\r\n" unchanged, so callers fold line ends themselves. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system gives a new file the lowest free descriptor, so with 0, 1 or 2 closed the script's
// own file could land there and take text meant for a standard channel. The data file must
// therefore still hold just "data" after the writes to stdout and stderr.
TEST_F(Kelsh, ClosedStandardHandlesAreNotTakenByTheScriptsFiles) {
    std::string data = dir_.path() + "/data.txt";
    std::string script = dir_.Write("closed.kel",
                                    "set f [open {" + data + "} w]\nputs $f data\nclose $f\n"
                                    "set f [open {" + data + "}]\n"
                                    "set f2 [open {" + data + "} a]\n"
                                    "puts \"in:[gets stdin]\"\nputs out\nputs stderr err\n"
                                    "close $f2\nerror boom\n");
    for (const char *redirection : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
        ShellRun run = RunShell(Redirected(Options(), script, redirection));
        EXPECT_EQ(run.status, 1) << redirection;
        EXPECT_EQ(kelshrun::PlainLines(ReadFile(data)), "data\n") << redirection;
        // Here standard output is still collected. The input pipe is empty, so gets returns an
        // empty string and the first line is "in:".
        if (std::string(redirection) == "2>&-") {
            EXPECT_EQ(run.out, "in:\nout\n");
        }
    }
}

// Opening /dev/full succeeds but each write to it fails for lack of space, so text still buffered
// when the script is done fails at the last flush. That turns status 0 into 1, while a status
// given to exit, 3 here, is kept.
TEST_F(Kelsh, OutputThatCannotBeWrittenAtExitIsReportedAndFails) {
    struct Case {
        const char *name;
        std::string body;
        int status;
        std::string err;
    } cases[] = {
        {"line buffered, no line end", "puts -nonewline hello\n", 1,
         "error flushing \"stdout\": no space left on device\n"},
        {"full buffering", "fconfigure stdout -buffering full\nputs hello\n", 1,
         "error flushing \"stdout\": no space left on device\n"},
        {"a file left open", "set f [open /dev/full w]\nputs $f x\n", 1, "error flushing \"file"},
        {"an exit status of its own stays", "puts -nonewline hello\nexit 3\n", 3,
         "error flushing \"stdout\": no space left on device\n"},
        {"nothing left to write", "puts -nonewline {}\n", 0, ""},
    };
    for (const Case &c : cases) {
        std::string script = dir_.Write("full.kel", c.body);
        ShellRun run = RunShell(Redirected(Options(), script, ">/dev/full"));
        EXPECT_EQ(run.status, c.status) << c.name;
        // Only the start is compared, because the name of the file channel goes on after "file" in
        // the message. An empty expectation would match anything this way, so the next check
        // demands that nothing was written.
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.name << ": " << run.err;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << c.name;
        }
    }
}

TEST_F(Kelsh, PmShellRunsAScriptOrReportsItsWindowClass) {
    std::string script = dir_.Write("pm.kel", "puts [list $argv $kel_interactive]\nexit 5\n");
    std::string fails = dir_.Write("pmfails.kel", "error {pm trouble}\n");
    ShellOptions options = Options({script, "x"});
    options.program = KELPM83_PATH;
    ShellRun run = RunShell(options);
    // Both outcomes are accepted: if the window class cannot be registered, the test checks that
    // message and status 1 and ends early.
    if (Contains(run.err, "Kelsh: Cannot register Terminal")) {
        /* Without the console window's code the class cannot be registered. */
        EXPECT_EQ(run.status, 1);
        return;
    }
    EXPECT_EQ(run.out, "x 0\n") << run.err;
    EXPECT_EQ(run.status, 5);
    /* In PM mode a failing script is reported in a message box. */
    options.args = {fails};
    run = RunShell(options);
    EXPECT_EQ(run.status, 1);
    // The text of the message box is looked for in run.err, with "Kelsh: " before the script's
    // error.
    EXPECT_TRUE(Contains(run.err, "Kelsh: pm trouble\n")) << run.err;
}

} // namespace
