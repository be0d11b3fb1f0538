// Script cases of the namespace command: every sub-command with qualified names, argument
// errors and error information, and evaluation inside namespaces.
#include "scriptCase.h"

namespace {

using varcmds_test::RunCases;
using varcmds_test::ScriptCase;
using varcmds_test::ScriptInterp;

// Sub-command names may be shortened as long as one name fits: "cu" fits current alone, while "c"
// fits children, code and current and is ambiguous. A word that fits none, such as "foo", gets the
// "bad option" wording.
TEST(NamespaceCmd, SubCommandsAndArguments) {
    // A row holds a script, its completion code and its result text, which for KEL_ERROR is the
    // message. In the last four rows delete, export, forget and import accept an empty argument
    // list and succeed.
    static const ScriptCase cases[] = {
        {"namespace", KEL_ERROR, "wrong # args: should be \"namespace subcommand ?arg ...?\""},
        {"namespace foo", KEL_ERROR,
         "bad option \"foo\": must be children, code, current, delete, eval, export, forget, "
         "import, inscope, origin, parent, qualifiers, tail, or which"},
        {"namespace c", KEL_ERROR,
         "ambiguous option \"c\": must be children, code, current, delete, eval, export, "
         "forget, import, inscope, origin, parent, qualifiers, tail, or which"},
        {"namespace cu", KEL_OK, "::"},
        {"namespace children a b c", KEL_ERROR,
         "wrong # args: should be \"namespace children ?name? ?pattern?\""},
        {"namespace code", KEL_ERROR, "wrong # args: should be \"namespace code arg\""},
        {"namespace code a b", KEL_ERROR, "wrong # args: should be \"namespace code arg\""},
        {"namespace current x", KEL_ERROR, "wrong # args: should be \"namespace current\""},
        {"namespace eval", KEL_ERROR,
         "wrong # args: should be \"namespace eval name arg ?arg...?\""},
        {"namespace eval x", KEL_ERROR,
         "wrong # args: should be \"namespace eval name arg ?arg...?\""},
        {"namespace inscope x", KEL_ERROR,
         "wrong # args: should be \"namespace inscope name arg ?arg...?\""},
        {"namespace origin", KEL_ERROR, "wrong # args: should be \"namespace origin name\""},
        {"namespace parent a b", KEL_ERROR, "wrong # args: should be \"namespace parent ?name?\""},
        {"namespace qualifiers", KEL_ERROR,
         "wrong # args: should be \"namespace qualifiers string\""},
        {"namespace tail a b", KEL_ERROR, "wrong # args: should be \"namespace tail string\""},
        {"namespace which", KEL_ERROR,
         "wrong # args: should be \"namespace which ?-command? ?-variable? name\""},
        {"namespace delete", KEL_OK, ""},
        {"namespace export", KEL_OK, ""},
        {"namespace forget", KEL_OK, ""},
        {"namespace import", KEL_OK, ""},
    };
    RunCases(cases);
}

// Both sub-commands work on the text alone; no namespace is created here. The split falls at the
// last run of two or more colons and drops the whole run, so "a:::b" gives "a" and "b". A single
// colon is an ordinary character: "a:b" has no qualifiers and is its own tail.
TEST(NamespaceCmd, QualifiersAndTail) {
    // A trailing separator means an empty tail, so "a::b::" keeps "a::b" as qualifiers. "::a"
    // gives an empty string just as plain "a" does, so qualifiers alone can't tell a global name
    // from an unqualified one.
    static const ScriptCase cases[] = {
        {"namespace qualifiers ::a::b", KEL_OK, "::a"},
        {"namespace qualifiers a::b::c", KEL_OK, "a::b"},
        {"namespace qualifiers a", KEL_OK, ""},
        {"namespace qualifiers ::a", KEL_OK, ""},
        {"namespace qualifiers a:::b", KEL_OK, "a"},
        {"namespace qualifiers a::::b", KEL_OK, "a"},
        {"namespace qualifiers a::b::", KEL_OK, "a::b"},
        {"namespace qualifiers a:b", KEL_OK, ""},
        {"namespace qualifiers :::a", KEL_OK, ""},
        {"namespace qualifiers {}", KEL_OK, ""},
        {"namespace qualifiers ::", KEL_OK, ""},
        {"namespace tail ::a::b", KEL_OK, "b"},
        {"namespace tail a", KEL_OK, "a"},
        {"namespace tail a::", KEL_OK, ""},
        {"namespace tail ::", KEL_OK, ""},
        {"namespace tail a:::b", KEL_OK, "b"},
        {"namespace tail a:b", KEL_OK, "a:b"},
        {"namespace tail {}", KEL_OK, ""},
        {"namespace tail :", KEL_OK, ":"},
    };
    RunCases(cases);
}

// Names are resolved from the current namespace, so an eval of b inside a reaches ::a::b. Surplus
// colons vanish from the full name: "::a:::b" reports as ::a::b and "a::" as ::a.
TEST(NamespaceCmd, CurrentParentChildren) {
    // A children pattern without a leading "::" is placed under the parent's full name before
    // matching: for parent a, "x" becomes "::a::x". One with "::" is matched as written, so "::x"
    // finds nothing under a. test_sorted keeps the row with two children independent of their
    // order.
    static const ScriptCase cases[] = {
        {"namespace current", KEL_OK, "::"},
        {"namespace eval a {namespace current}", KEL_OK, "::a"},
        {"namespace eval a::b {namespace current}", KEL_OK, "::a::b"},
        {"namespace eval a {namespace eval b {namespace current}}", KEL_OK, "::a::b"},
        {"namespace eval ::a:::b {namespace current}", KEL_OK, "::a::b"},
        {"namespace eval a:: {namespace current}", KEL_OK, "::a"},
        {"namespace eval {} {namespace current}", KEL_OK, "::"},
        {"namespace eval :: {namespace current}", KEL_OK, "::"},
        {"namespace eval a {test_proc {namespace current}}", KEL_OK, "::a"},
        {"namespace parent", KEL_OK, ""},
        {"namespace eval a::b {}; namespace parent a::b", KEL_OK, "::a"},
        {"namespace eval a::b {}; namespace parent ::a", KEL_OK, "::"},
        {"namespace eval a::b {namespace parent}", KEL_OK, "::a"},
        {"namespace parent nosuch", KEL_ERROR,
         "unknown namespace \"nosuch\" in namespace parent command"},
        {"namespace children", KEL_OK, ""},
        {"namespace eval a {}; namespace eval b {}; test_sorted [namespace children]", KEL_OK,
         "::a ::b"},
        {"namespace eval a {}; namespace eval b {}; namespace children :: a*", KEL_OK, "::a"},
        {"namespace eval a {}; namespace eval b {}; namespace children :: ::b", KEL_OK, "::b"},
        {"namespace eval a {}; namespace children a", KEL_OK, ""},
        {"namespace eval a::x {}; namespace children a", KEL_OK, "::a::x"},
        {"namespace eval a::x {}; namespace children a ::a::*", KEL_OK, "::a::x"},
        {"namespace eval a::x {}; namespace children a x", KEL_OK, "::a::x"},
        {"namespace eval a::x {}; namespace children a ::x", KEL_OK, ""},
        {"namespace eval a::x {}; namespace eval a {namespace children}", KEL_OK, "::a::x"},
        {"namespace children nosuch", KEL_ERROR,
         "unknown namespace \"nosuch\" in namespace children command"},
    };
    // The rows count on starting without leftovers: "namespace children" must be empty although
    // earlier rows create a and a::b.
    RunCases(cases);
}

// Names are checked before the first deletion: with "a nosuch" the command fails and ::a is still
// there. The deletions must then cope with a name that has gone meanwhile, since "delete a a::b"
// removes a::b along with a and still succeeds.
TEST(NamespaceCmd, Delete) {
    // A script whose own namespace is deleted can go on: current still reports ::a and "set v 1"
    // works, while children of :: no longer lists it. A later eval of a succeeds again under the
    // same name.
    static const ScriptCase cases[] = {
        {"namespace eval a {}; namespace delete a; namespace children", KEL_OK, ""},
        {"namespace delete nosuch", KEL_ERROR,
         "unknown namespace \"nosuch\" in namespace delete command"},
        {"namespace eval a {}; test_catch {namespace delete a nosuch}; namespace children",
         KEL_OK, "::a"},
        {"namespace eval a::b {}; namespace delete a a::b; namespace children", KEL_OK, ""},
        {"namespace eval a::b {}; namespace delete a::b; namespace children a", KEL_OK, ""},
        {"namespace eval a {set v 1}; namespace delete a; set a::v", KEL_ERROR,
         "can't read \"a::v\": no such variable"},
        // A namespace deleted while in use is gone by name at once.
        {"namespace eval a {namespace delete ::a; test_list [namespace current] "
         "[namespace children ::]}",
         KEL_OK, "::a {}"},
        {"namespace eval a {namespace delete ::a}; namespace eval a {namespace current}",
         KEL_OK, "::a"},
        {"namespace eval a {namespace delete ::a; set v 1}", KEL_OK, "1"},
    };
    RunCases(cases);
}

// The two differ in how extra arguments join the script. eval glues them with spaces, so
// "test_list {a b} c" yields three words. inscope appends them as list elements, so {a b} stays
// one argument. eval also creates a missing namespace, where inscope fails.
TEST(NamespaceCmd, EvalAndInscope) {
    // Break, continue and return codes pass through to the caller. The namespace must be left on
    // failure too: after a caught error in x, current is "::" again.
    static const ScriptCase cases[] = {
        {"namespace eval x {}; namespace children", KEL_OK, "::x"},
        {"namespace eval x set v 3; set x::v", KEL_OK, "3"},
        {"namespace eval x test_list {a b} c", KEL_OK, "a b c"},
        {"namespace eval x {test_error boom}", KEL_ERROR, "boom"},
        {"namespace eval x {test_code 3}", KEL_BREAK, ""},
        {"namespace eval x {test_code 2 r}", KEL_RETURN, "r"},
        {"namespace eval x {test_error boom}; namespace current", KEL_ERROR, "boom"},
        {"test_catch {namespace eval x {test_error boom}}; namespace current", KEL_OK, "::"},
        {"namespace eval a {namespace eval {} {}}", KEL_ERROR,
         "can't create namespace \"\": only global namespace can have empty name"},
        {"namespace inscope nosuch {}", KEL_ERROR,
         "unknown namespace \"nosuch\" in inscope namespace command"},
        {"namespace eval a {}; namespace inscope a namespace current", KEL_OK, "::a"},
        {"namespace eval a {}; namespace inscope ::a {test_list x} {a b} c", KEL_OK,
         "x {a b} c"},
        {"namespace eval a {}; namespace inscope ::a {namespace current}", KEL_OK, "::a"},
        {"namespace eval a {}; namespace inscope a {set v 1}; set a::v", KEL_OK, "1"},
        {"namespace eval a {}; namespace inscope a {test_code 4}", KEL_CONTINUE, ""},
        {"namespace eval n {namespace code {set x}}", KEL_OK, "namespace inscope ::n {set x}"},
        {"namespace code {set x}", KEL_OK, "namespace inscope :: {set x}"},
        {"namespace code {namespace inscope ::n x}", KEL_OK, "namespace inscope ::n x"},
        {"namespace code {namespace   inscope ::n x}", KEL_OK, "namespace   inscope ::n x"},
        {"namespace code {namespace inscope}", KEL_OK,
         "namespace inscope :: {namespace inscope}"},
        {"namespace code {namespace eval ::n x}", KEL_OK,
         "namespace inscope :: {namespace eval ::n x}"},
        {"namespace eval n {variable v 1}; set c [namespace eval n {namespace code {set v}}]; "
         "namespace eval other $c",
         KEL_OK, "1"},
    };
    // namespace code wraps a script with the current namespace's full name so that it can run
    // elsewhere: in the last row "set v" is evaluated from other and still reads n's v. A script
    // already starting with "namespace inscope" plus arguments comes back unchanged, extra blanks
    // included, but a bare "namespace inscope" is wrapped.
    RunCases(cases);
}

// errorInfo grows from the inside out as the error passes up: the message, the failing command,
// the trailer with namespace and line, then the command that held the script.
TEST(NamespaceCmd, EvalErrorInfo) {
    ScriptInterp interp;
    // The failed eval leaves namespace x in place, which the inscope call further down needs
    // because it doesn't create one.
    EXPECT_EQ(interp.Eval("namespace eval x {test_error boom}"), KEL_ERROR);
    // The whole trace is compared once, to fix the order and indentation of its parts; later
    // checks look for the trailer alone.
    EXPECT_STREQ(Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY),
                 "boom\n"
                 "    while executing\n"
                 "\"test_error boom\"\n"
                 "    (in namespace eval \"::x\" script line 1)\n"
                 "    invoked from within\n"
                 "\"namespace eval x {test_error boom}\"");
    EXPECT_EQ(interp.Eval("namespace eval x {\n\n  test_error boom\n}"), KEL_ERROR);
    // Copied into a string because the next Eval rewrites the variable and may free the text
    // behind the returned pointer.
    std::string info = Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY);
    EXPECT_NE(info.find("\n    (in namespace eval \"::x\" script line 3)\n"), std::string::npos)
        << info;
    EXPECT_EQ(interp.Eval("namespace inscope x {test_error boom}"), KEL_ERROR);
    info = Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY);
    EXPECT_NE(info.find("\n    (in namespace inscope \"::x\" script line 1)\n"),
              std::string::npos)
        << info;
    // The namespace name in the trailer is cut to 200 bytes.
    std::string longName(300, 'n');
    EXPECT_EQ(interp.Eval("namespace eval " + longName + " {test_error boom}"), KEL_ERROR);
    info = Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY);
    // The two colons count toward the 200 bytes, which leaves 198 letters. With the quote right
    // after them, the search fails if the name is longer or a mark of omission is added.
    std::string trailer = "(in namespace eval \"::" + std::string(198, 'n') + "\" script line 1)";
    EXPECT_NE(info.find(trailer), std::string::npos) << info;
}

// A missing name is an empty result for which but an error for origin. Lookup tries the current
// namespace and then the global one: inside a, "set" gives ::set until ::a::set exists and hides
// it. Variables follow the same order, so g is found from a as ::g.
TEST(NamespaceCmd, WhichAndOrigin) {
    // A procedure's local has no full name, so -variable finds nothing for loc even though it is
    // set. An option needs a name after it: "-command" alone is a usage error and is not looked up
    // as a command.
    static const ScriptCase cases[] = {
        {"namespace which set", KEL_OK, "::set"},
        {"namespace which ::set", KEL_OK, "::set"},
        {"namespace which nosuch", KEL_OK, ""},
        {"namespace which -command set", KEL_OK, "::set"},
        {"namespace which -commandx set", KEL_OK, "::set"},
        {"namespace eval a {namespace which set}", KEL_OK, "::set"},
        {"test_makecmd ::a::set; namespace eval a {namespace which set}", KEL_OK, "::a::set"},
        {"test_makecmd ::a::set; namespace which set", KEL_OK, "::set"},
        {"set x 1; namespace which -variable x", KEL_OK, "::x"},
        {"namespace which -variable nosuch", KEL_OK, ""},
        {"namespace eval a {variable v}; namespace which -variable a::v", KEL_OK, "::a::v"},
        {"set g 1; namespace eval a {namespace which -variable g}", KEL_OK, "::g"},
        {"test_proc {set loc 1; namespace which -variable loc}", KEL_OK, ""},
        {"namespace which -foo x", KEL_ERROR,
         "wrong # args: should be \"namespace which ?-command? ?-variable? name\""},
        {"namespace which -command", KEL_ERROR,
         "wrong # args: should be \"namespace which ?-command? ?-variable? name\""},
        {"namespace which -command a b", KEL_ERROR,
         "wrong # args: should be \"namespace which ?-command? ?-variable? name\""},
        {"namespace which a b", KEL_ERROR,
         "wrong # args: should be \"namespace which ?-command? ?-variable? name\""},
        {"namespace origin set", KEL_OK, "::set"},
        {"namespace origin ::set", KEL_OK, "::set"},
        {"namespace origin nosuch", KEL_ERROR, "invalid command name \"nosuch\""},
        {"test_makecmd ::a::f; namespace eval a {namespace origin f}", KEL_OK, "::a::f"},
    };
    RunCases(cases);
}

// Patterns are added in the order given, and one already listed is skipped: "x x" followed by "x"
// leaves a single x. -clear empties the list when patterns follow it; alone it leaves x in place.
TEST(NamespaceCmd, ExportList) {
    // A pattern covers commands of its own namespace, so one with "::" is refused even if it names
    // that very namespace, as ::a::x does inside a. The refusal comes after -clear has taken
    // effect: after "-clear ::y" the old x is gone too. "-x" counts as a pattern.
    static const ScriptCase cases[] = {
        {"namespace eval a {namespace export x y; namespace export}", KEL_OK, "x y"},
        {"namespace export -clear", KEL_OK, ""},
        {"namespace eval a {namespace export x; namespace export -clear; namespace export}",
         KEL_OK, "x"},
        {"namespace eval a {namespace export x; namespace export -clear y z; "
         "namespace export}",
         KEL_OK, "y z"},
        {"namespace export x x; namespace export x; namespace export", KEL_OK, "x"},
        {"namespace export a b c d e f g; namespace export", KEL_OK, "a b c d e f g"},
        {"namespace export ::a::*", KEL_ERROR,
         "invalid export pattern \"::a::*\": pattern can't specify a namespace"},
        {"namespace eval a {namespace export b::*}", KEL_ERROR,
         "invalid export pattern \"b::*\": pattern can't specify a namespace"},
        {"namespace eval a {namespace export ::a::x}", KEL_ERROR,
         "invalid export pattern \"::a::x\": pattern can't specify a namespace"},
        {"namespace eval a {namespace export x; test_catch {namespace export -clear ::y}; "
         "namespace export}",
         KEL_OK, ""},
        {"namespace eval a {namespace export {a b}}; namespace eval a {namespace export}",
         KEL_OK, "{a b}"},
        {"namespace export -x; namespace export", KEL_OK, "-x"},
    };
    // The list belongs to the namespace and outlives the eval that set it: {a b} is exported in
    // one eval and read back, quoted as one element, in another.
    RunCases(cases);
}

// An import makes a command in the current namespace that forwards to the source, provided the
// source exports the name: with a alone exported, src::* brings in a and leaves b unknown. The
// first table runs without source commands; the second puts them in front of its scripts.
TEST(NamespaceCmd, ImportAndForget) {
    // With these names a* takes a and ab but leaves b. A command answers with its full name and
    // arguments, as "::src::a x" shows, so the result tells which one really ran.
    static const char *const source =
        "test_makecmd ::src::a; test_makecmd ::src::b; test_makecmd ::src::ab; ";
    // A pattern needs a namespace part, so "a", "src" and even "-x" are refused. A valid pattern
    // that matches nothing exported is no error: the first row succeeds and creates no command.
    static const ScriptCase cases[] = {
        {"namespace eval src {}; namespace import src::*; namespace which a", KEL_OK, ""},
        {"namespace import {}", KEL_ERROR, "empty import pattern"},
        {"namespace import nosuch::*", KEL_ERROR,
         "unknown namespace in import pattern \"nosuch::*\""},
        {"namespace import a", KEL_ERROR, "no namespace specified in import pattern \"a\""},
        {"namespace import -x", KEL_ERROR, "no namespace specified in import pattern \"-x\""},
        {"namespace eval src {namespace import ::src::*}", KEL_ERROR,
         "import pattern \"::src::*\" tries to import from namespace \"src\" into itself"},
        {"namespace eval src {namespace import src}", KEL_ERROR,
         "no namespace specified in import pattern \"src\""},
        {"namespace import ::*", KEL_ERROR,
         "import pattern \"::*\" tries to import from namespace \"\" into itself"},
    };
    RunCases(cases);

    // Several patterns are handled from left to right without undoing earlier ones. Importing
    // "src::a nosuch::x" fails, yet a stays imported; forgetting "src::a nosuch::x src::b" removes
    // a, stops at the unknown namespace and leaves b.
    const struct {
        // In the ::auto_import rows, calls records the pattern that command was given. When it
        // fails, its result becomes the import's error and no command a is created.
        std::string script;
        // An existing command of the same name makes an import fail unless -force replaces it.
        // -force doesn't lift the check for loops: src::a imported by mid and then back into src
        // would forward to itself without end.
        int code;
        // Rows that use test_list show an absent command as an empty element: "{} ::b" means that
        // a is gone and b is still there.
        const char *result;
    } importCases[] = {
        {"namespace eval src {namespace export a}; namespace import src::*; a x", KEL_OK,
         "::src::a x"},
        {"namespace eval src {namespace export a}; namespace import src::*; "
         "test_catch {b}",
         KEL_OK, "1 {invalid command name \"b\"}"},
        {"namespace eval src {namespace export a*}; namespace import src::*; "
         "test_sorted [test_list [namespace which a] [namespace which ab] [namespace which b]]",
         KEL_OK, "{} ::a ::ab"},
        {"namespace eval src {namespace export *}; namespace import src::a*; "
         "test_list [namespace which b]",
         KEL_OK, "{}"},
        {"namespace eval src {namespace export *}; namespace import ::src::b; "
         "namespace origin b",
         KEL_OK, "::src::b"},
        {"namespace eval src {namespace export *}; namespace eval dst {namespace import "
         "::src::a}; test_list [namespace which dst::a] [dst::a 1]",
         KEL_OK, "::dst::a {::src::a 1}"},
        {"namespace eval src {namespace export *}; test_makecmd ::a; namespace import src::a",
         KEL_ERROR, "can't import command \"a\": already exists"},
        {"namespace eval src {namespace export *}; test_makecmd ::a; "
         "namespace import -force src::a; test_list [namespace origin a] [a]",
         KEL_OK, "::src::a ::src::a"},
        {"namespace eval src {namespace export *}; namespace import src::a src::b nosuch::x",
         KEL_ERROR, "unknown namespace in import pattern \"nosuch::x\""},
        {"namespace eval src {namespace export *}; "
         "test_catch {namespace import src::a nosuch::x}; namespace origin a",
         KEL_OK, "::src::a"},
        {"namespace eval src {namespace export *}; namespace import src::a; "
         "namespace import -force src::a; a",
         KEL_OK, "::src::a"},
        // A chain of imports forwards to the real command.
        {"namespace eval src {namespace export *}; namespace eval mid {namespace export *; "
         "namespace import ::src::a}; namespace import mid::a; "
         "test_list [namespace origin a] [namespace origin mid::a] [a 1]",
         KEL_OK, "::src::a ::src::a {::src::a 1}"},
        {"namespace eval src {namespace export *}; namespace eval mid {namespace export *; "
         "namespace import ::src::a}; namespace eval src {namespace import -force ::mid::a}",
         KEL_ERROR, "import pattern \"::mid::a\" would create a loop containing command "
                    "\"::src::a\""},
        // Deleting the real command deletes the commands that import it.
        {"namespace eval src {namespace export *}; namespace import src::a; "
         "namespace delete src; namespace which a",
         KEL_OK, ""},
        {"namespace eval src {namespace export *}; namespace eval mid {namespace export *; "
         "namespace import ::src::a}; namespace import mid::a; namespace delete src; "
         "test_list [namespace which a] [namespace which mid::a]",
         KEL_OK, "{} {}"},
        // Forgetting removes imported commands only.
        {"namespace eval src {namespace export *}; namespace import src::a; "
         "namespace forget src::a; namespace which a",
         KEL_OK, ""},
        {"namespace eval src {namespace export *}; namespace import src::a; "
         "namespace forget src::*; namespace which a",
         KEL_OK, ""},
        {"namespace eval src {namespace export *}; namespace import src::a; test_makecmd ::b; "
         "namespace forget src::*; test_list [namespace which a] [namespace which b]",
         KEL_OK, "{} ::b"},
        {"namespace eval src {namespace export *}; namespace import src::a; "
         "namespace forget a; namespace which a",
         KEL_OK, ""},
        {"namespace eval src {namespace export *}; namespace import src::a; "
         "namespace forget b*; namespace which a",
         KEL_OK, "::a"},
        {"namespace forget nosuch::*", KEL_ERROR,
         "unknown namespace in namespace forget pattern \"nosuch::*\""},
        {"namespace eval src {namespace export *}; namespace import src::a src::b; "
         "namespace forget src::a nosuch::x",
         KEL_ERROR, "unknown namespace in namespace forget pattern \"nosuch::x\""},
        {"namespace eval src {namespace export *}; namespace import src::a src::b; "
         "test_catch {namespace forget src::a nosuch::x src::b}; "
         "test_list [namespace which a] [namespace which b]",
         KEL_OK, "{} ::b"},
        // Imported commands follow a real command that is created again.
        {"namespace eval src {namespace export *}; namespace import src::a; "
         "test_makecmd ::src::a; a",
         KEL_OK, "::src::a"},
        // The importing namespace's own commands are not touched by forget of another.
        {"namespace eval src {namespace export *}; namespace eval dst {namespace import "
         "::src::a}; namespace forget src::a; namespace which dst::a",
         KEL_OK, "::dst::a"},
        // auto_import runs first with the pattern; its result is not kept.
        {"test_makecmd ::auto_import; namespace eval src {}; namespace import src::*; "
         "set calls",
         KEL_OK, "{::auto_import src::*}"},
        {"test_makecmd ::auto_import; namespace eval src {namespace export *}; "
         "namespace import src::a",
         KEL_OK, ""},
        {"test_makecmd ::auto_import error; namespace eval src {namespace export *}; "
         "namespace import src::a",
         KEL_ERROR, "::auto_import src::a"},
        {"test_makecmd ::auto_import error; namespace eval src {namespace export *}; "
         "test_catch {namespace import src::a}; namespace which a",
         KEL_OK, ""},
    };
    // A new interpreter for each row keeps the commands, export lists and imports of one row out
    // of the next.
    for (auto &c : importCases) {
        ScriptInterp interp;
        std::string script = source + c.script;
        // The message prints the row's own part of the script, since the prefix is the same for
        // each row.
        EXPECT_EQ(interp.Eval(script), c.code) << c.script << "\n -> " << interp.Result();
        EXPECT_EQ(interp.Result(), c.result) << c.script;
    }
}

} // namespace
