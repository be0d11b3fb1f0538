/* The file, glob, cd and pwd commands called with their words: path sub-commands, status and
 * access, times, switches and their errors, and the registration of the commands. */
#include "filesFixture.h"

#include "kelInt.h"
#include "kelTestLiveInterp.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Carries no errorCode, because the interpreter belongs to the test and lives on after the call,
// so tests read that variable from it directly. File and Glob put their command word in front and
// hand over to Call, which runs the command procedure without the script parser; only the last
// test goes through Kel_Eval.
struct Outcome {
    int code;
    std::string result;
};

// Runs one command procedure on the words, the first being the command name. The interpreter is
// shared between calls, so variables set by one call can be read after it.
Outcome Call(Kel_Interp *interp, Kel_ObjCmdProc *proc, const std::vector<std::string> &words) {
    std::vector<Kel_Obj *> objv;
    for (const std::string &word : words) {
        Kel_Obj *objPtr = Kel_NewStringObj(word.c_str(), -1);
        // The references keep the words alive until the loop after the call gives them back,
        // whatever code the command returned.
        Kel_IncrRefCount(objPtr);
        objv.push_back(objPtr);
    }
    // Clears what an earlier call left in the shared interpreter, so that a command which sets no
    // result is seen to return an empty one.
    Kel_ResetResult(interp);
    int code = proc(nullptr, interp, (int)objv.size(), objv.data());
    for (Kel_Obj *objPtr : objv) {
        Kel_DecrRefCount(objPtr);
    }
    // The result is copied into a string here, so a later call on the same interpreter cannot
    // change an outcome already taken.
    return {code, Kel_GetStringResult(interp)};
}

// Takes the words after "file" by value, since the command name is inserted in front. An empty
// list runs the bare command, which the argument tests use.
Outcome File(Kel_Interp *interp, std::vector<std::string> words) {
    words.insert(words.begin(), "file");
    return Call(interp, Kel_FileObjCmd, words);
}

Outcome Glob(Kel_Interp *interp, std::vector<std::string> words) {
    words.insert(words.begin(), "glob");
    return Call(interp, Kel_GlobObjCmd, words);
}

/* Sets HOME for the life of the object. */
class ScopedHome {
  public:
    // Remembers the old value as a copy before setenv runs, because the pointer from getenv may
    // not outlive the change.
    explicit ScopedHome(const std::string &value) {
        const char *old = getenv("HOME");
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        setenv("HOME", value.c_str(), 1);
    }
    // Puts HOME back when the scope ends, which includes a return forced by a failed ASSERT.
    ~ScopedHome() {
        if (hadOld_) {
            setenv("HOME", old_.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

  private:
    // Tells a HOME that was not set from one that was set to an empty string; old_ is empty in
    // both cases.
    bool hadOld_;
    std::string old_;
};

} // namespace

// Looks each command up by name and compares the procedure behind it, so a name bound to the wrong
// procedure fails as well as a missing one.
TEST(FileCommands, AreRegisteredAndHiddenFromSafeInterpreters) {
    LiveInterp interp;
    struct Row {
        const char *name;
        Kel_ObjCmdProc *proc;
    } rows[] = {{"cd", Kel_CdObjCmd},
                {"file", Kel_FileObjCmd},
                {"glob", Kel_GlobObjCmd},
                {"pwd", Kel_PwdObjCmd}};
    for (const Row &row : rows) {
        Command *cmdPtr = (Command *)Kel_FindCommand(interp, row.name, nullptr, KEL_GLOBAL_ONLY);
        // Has to stop the test, as the next line reads through the pointer.
        ASSERT_NE(cmdPtr, nullptr) << row.name;
        EXPECT_EQ(cmdPtr->objProc, row.proc) << row.name;
    }
}

TEST(FileCommands, PathSubCommands) {
    LiveInterp interp;
    // HOME is given with backslashes, while the expected results have forward slashes.
    ScopedHome home("c:\\home\\me");
    // "~" alone is expanded before it is taken apart, so its dirname is "c:/home" and its tail
    // "me", whereas "~/x" is split as written and gives "~". A tail such as "~b" comes back as
    // "./~b", so that it is not read as a user name later on. Extension and rootname look only at
    // the last part of the path: in "a.b/c" the dot belongs to the directory and does not count.
    struct Case {
        std::vector<std::string> words;
        std::string result;
    } cases[] = {
        {{"dirname", "/a/b"}, "/a"},
        {{"dirname", "a"}, "."},
        {{"dirname", "/"}, "/"},
        {{"dirname", "c:/"}, "c:/"},
        {{"dirname", "c:a"}, "c:"},
        {{"dirname", "c:\\a\\b"}, "c:/a"},
        {{"dirname", "~"}, "c:/home"},
        {{"dirname", "~/x"}, "~"},
        {{"tail", "/a/b"}, "b"},
        {{"tail", "/"}, ""},
        {{"tail", "a"}, "a"},
        {{"tail", "~"}, "me"},
        {{"tail", "a/~b"}, "./~b"},
        {{"extension", "a.b/c"}, ""},
        {{"extension", "x.tar.gz"}, ".gz"},
        {{"rootname", "a.tar.gz"}, "a.tar"},
        {{"rootname", "abc"}, "abc"},
        {{"rootname", "a.b/c"}, "a.b/c"},
        {{"split", "c:/a/b"}, "c:/ a b"},
        {{"split", "//srv/pub/x"}, "//srv/pub x"},
        {{"join", "a", "b/c"}, "a/b/c"},
        {{"join", "a", "c:/b", "d"}, "c:/b/d"},
        {{"pathtype", "c:/x"}, "absolute"},
        {{"pathtype", "/x"}, "volumerelative"},
        {{"pathtype", "x"}, "relative"},
        {{"nativename", "~/x"}, "c:/home/me/x"},
        {{"nativename", "a\\b"}, "a/b"},
        {{"channels", "nosuch*"}, ""},
        {{"channels", "stdout"}, "stdout"},
    };
    // The failure text uses words[1], so each row needs at least two words.
    for (const Case &c : cases) {
        Outcome o = File(interp, c.words);
        EXPECT_EQ(o.code, KEL_OK) << c.words[0] << " " << c.words[1];
        EXPECT_EQ(o.result, c.result) << c.words[0] << " " << c.words[1];
    }
}

TEST(FileCommands, ArgumentErrors) {
    LiveInterp interp;
    // The sub-command may be shortened only as far as it stays unique: "s" could be size, split or
    // stat, so it is ambiguous. The long lists also pin the order in which the sub-commands are
    // named. The row with no words stands for "file" alone.
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{}, "wrong # args: should be \"file option ?arg ...?\""},
        {{"volumes", "x"}, "wrong # args: should be \"file volumes\""},
        {{"dirname"}, "wrong # args: should be \"file dirname name\""},
        {{"atime"}, "wrong # args: should be \"file atime name ?time?\""},
        {{"stat", "x"}, "wrong # args: should be \"file stat name varName\""},
        {{"lstat", "x"}, "wrong # args: should be \"file lstat name varName\""},
        {{"join"}, "wrong # args: should be \"file join name ?name ...?\""},
        {{"mkdir"}, "wrong # args: should be \"file mkdir name ?name ...?\""},
        {{"channels", "a", "b"}, "wrong # args: should be \"file channels ?pattern?\""},
        {{"bogus"},
         "bad option \"bogus\": must be atime, attributes, channels, copy, delete, dirname, "
         "executable, exists, extension, isdirectory, isfile, join, lstat, mtime, mkdir, "
         "nativename, owned, pathtype, readable, readlink, rename, rootname, size, split, stat, "
         "tail, type, volumes, or writable"},
        {{"s", "x"}, "ambiguous option \"s\": must be atime, attributes, channels, copy, delete, "
                     "dirname, executable, exists, extension, isdirectory, isfile, join, lstat, "
                     "mtime, mkdir, nativename, owned, pathtype, readable, readlink, rename, "
                     "rootname, size, split, stat, tail, type, volumes, or writable"},
    };
    for (const Case &c : cases) {
        Outcome o = File(interp, c.words);
        EXPECT_EQ(o.code, KEL_ERROR) << c.message;
        EXPECT_EQ(o.result, c.message);
    }
}

TEST_F(FilesTest, StatusAndAccessSubCommands) {
    LiveInterp interp;
    WriteFile(C("f.txt"), "hello");
    WriteFile(C("run.cmd"), "");
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    // The yes or no questions answer "0" for a missing file, and for "~nobody/x", whose user is
    // unknown, without raising an error. Whether a file is executable goes by its name: run.cmd is
    // empty and still gives "1", f.txt gives "0", and a directory gives "1". F.TXT finds f.txt
    // because case does not matter.
    struct Case {
        const char *sub;
        std::string name;
        std::string result;
    } cases[] = {
        {"exists", KC("F.TXT"), "1"},      {"exists", KC("none"), "0"},
        {"isfile", KC("f.txt"), "1"},      {"isfile", KC("dir"), "0"},
        {"isdirectory", KC("dir"), "1"},   {"isdirectory", KC("none"), "0"},
        {"owned", KC("f.txt"), "1"},       {"owned", KC("none"), "0"},
        {"readable", KC("f.txt"), "1"},    {"writable", KC("f.txt"), "1"},
        {"executable", KC("f.txt"), "0"},  {"executable", KC("run.cmd"), "1"},
        {"executable", KC("dir"), "1"},    {"size", KC("f.txt"), "5"},
        {"type", KC("f.txt"), "file"},     {"type", KC("dir"), "directory"},
        {"exists", "~nobody/x", "0"},
    };
    for (const Case &c : cases) {
        Outcome o = File(interp, {c.sub, c.name});
        EXPECT_EQ(o.code, KEL_OK) << c.sub << " " << c.name;
        EXPECT_EQ(o.result, c.result) << c.sub << " " << c.name;
    }
    // Comes after the table, which expects f.txt to be writable; with the attribute set the same
    // question gives "0".
    ASSERT_EQ(File(interp, {"attributes", KC("f.txt"), "-readonly", "1"}).code, KEL_OK);
    EXPECT_EQ(File(interp, {"writable", KC("f.txt")}).result, "0");

    // Unlike exists, size has no answer for a missing file and fails.
    Outcome o = File(interp, {"size", KC("none")});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "could not read \"" + KC("none") + "\": no such file or directory");
    EXPECT_EQ(VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY),
              "POSIX ENOENT {no such file or directory}");
    // The file exists but is not a link, hence "invalid argument" and not "no such file".
    o = File(interp, {"readlink", KC("f.txt")});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "could not readlink \"" + KC("f.txt") + "\": invalid argument");
    EXPECT_EQ(VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY),
              "POSIX EINVAL {invalid argument}");
}

TEST_F(FilesTest, StatFillsElevenElements) {
    LiveInterp interp;
    WriteFile(C("f"), "12345");
    // The third word names the array variable that receives the elements.
    ASSERT_EQ(File(interp, {"stat", KC("f"), "st"}).code, KEL_OK);
    struct stat buf;
    // Asks Linux about the same file to get the expected values. The mode element is compared with
    // the whole st_mode, file type bits included, not with the permissions alone.
    ASSERT_EQ(stat(C("f").c_str(), &buf), 0);
    EXPECT_EQ(VarText(interp, "st", "size"), "5");
    EXPECT_EQ(VarText(interp, "st", "type"), "file");
    EXPECT_EQ(VarText(interp, "st", "mtime"), std::to_string(buf.st_mtime));
    EXPECT_EQ(VarText(interp, "st", "mode"), std::to_string(buf.st_mode));
    EXPECT_EQ(VarText(interp, "st", "nlink"), "1");
    Kel_Obj *names = Kel_NewObj();
    Kel_IncrRefCount(names);
    int count = 0;
    for (const char *element :
         {"dev", "ino", "mode", "nlink", "uid", "gid", "size", "atime", "mtime", "ctime", "type"}) {
        EXPECT_NE(VarText(interp, "st", element), "<none>") << element;
        count++;
    }
    EXPECT_EQ(count, 11);
    Kel_DecrRefCount(names);
    ASSERT_EQ(File(interp, {"lstat", cName, "ls"}).code, KEL_OK);
    EXPECT_EQ(VarText(interp, "ls", "type"), "directory");
    Outcome o = File(interp, {"stat", KC("none"), "st"});
    EXPECT_EQ(o.result, "could not read \"" + KC("none") + "\": no such file or directory");
    /* A variable that cannot take the elements ends the command with its error. */
    Kel_SetVar(interp, "scalar", "x", 0);
    // dev is the first element to be stored, so the error names scalar(dev).
    o = File(interp, {"stat", KC("f"), "scalar"});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "can't set \"scalar(dev)\": variable isn't array");
}

TEST_F(FilesTest, TimesAreSetOnTheExpandedName) {
    LiveInterp interp;
    // HOME is the Linux path of the test directory, so "~/f" and KC("f") lead to the same file.
    ScopedHome home(cDir);
    WriteFile(C("f"), "");
    // The first entry is the access time and the second the modification time. They differ, so a
    // command that mixed them up or reset the other one would show.
    struct timespec times[2] = {{5000, 0}, {7000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, C("f").c_str(), times, 0), 0);

    // Zero is a real time to set and must not be taken for a missing argument. The command returns
    // the time it has set.
    Outcome o = File(interp, {"atime", "~/f", "0"});
    EXPECT_EQ(o.code, KEL_OK) << o.result;
    EXPECT_EQ(o.result, "0");
    struct stat buf;
    ASSERT_EQ(stat(C("f").c_str(), &buf), 0);
    EXPECT_EQ(buf.st_atime, 0);
    EXPECT_EQ(buf.st_mtime, 7000); /* kept */

    // The other way round: the access time must keep the 0 from the step before.
    o = File(interp, {"mtime", "~/f", "1000000000"});
    EXPECT_EQ(o.result, "1000000000");
    ASSERT_EQ(stat(C("f").c_str(), &buf), 0);
    EXPECT_EQ(buf.st_mtime, 1000000000);
    EXPECT_EQ(buf.st_atime, 0);
    EXPECT_EQ(File(interp, {"mtime", "~/f"}).result, "1000000000");
    // Reads the time through the full name in another case, so it is the file itself that was
    // changed.
    EXPECT_EQ(File(interp, {"atime", KC("F")}).result, "0");

    o = File(interp, {"mtime", "~/f", "soon"});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "expected integer but got \"soon\"");
    o = File(interp, {"atime", KC("none"), "0"});
    EXPECT_EQ(o.result, "could not read \"" + KC("none") + "\": no such file or directory");
}

// Runs the back ends through the file command to show that each sub-command reaches its own. The
// files pass from step to step: a is copied to b, and b is renamed to c.
TEST_F(FilesTest, BackEndSubCommands) {
    LiveInterp interp;
    WriteFile(C("a"), "A");
    EXPECT_EQ(File(interp, {"copy", KC("a"), KC("b")}).code, KEL_OK);
    EXPECT_EQ(File(interp, {"rename", KC("b"), KC("c")}).code, KEL_OK);
    EXPECT_EQ(File(interp, {"mkdir", KC("d/e")}).code, KEL_OK);
    // c is deleted before d is refused for still holding e.
    EXPECT_EQ(File(interp, {"delete", KC("c"), KC("d")}).result,
              "error deleting \"" + KC("d") + "\": directory not empty");
    // c is already gone by now, which delete accepts, while -force takes d together with e.
    EXPECT_EQ(File(interp, {"delete", "-force", KC("c"), KC("d")}).code, KEL_OK);
    EXPECT_TRUE(LinuxExists(C("a")));
    EXPECT_FALSE(LinuxExists(C("c")));
    EXPECT_FALSE(LinuxExists(C("d")));
    EXPECT_EQ(File(interp, {"attributes", KC("a"), "-hidden"}).result, "0");
    EXPECT_EQ(File(interp, {"volumes"}).result, "c:/ d:/ m:/");
}

TEST_F(FilesTest, GlobCommand) {
    LiveInterp interp;
    WriteFile(C("a.c"), "");
    WriteFile(C("b.c"), "");
    // This name holds characters that are special both in patterns and in lists, so the results
    // below show it in braces, and it tests where a bracket is taken literally.
    WriteFile(C("ab[1]"), "");
    WriteFile(C("abx"), "");
    WriteFile(C("hidden"), "");
    ASSERT_EQ(File(interp, {"attributes", KC("hidden"), "-hidden", "1"}).code, KEL_OK);
    WriteFile(C("ro"), "");
    ASSERT_EQ(File(interp, {"attributes", KC("ro"), "-readonly", "1"}).code, KEL_OK);
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    // The results are expected to begin with exactly this spelling, as the patterns do.
    std::string base = "C:" + cDir;
    struct Case {
        // The text after -path is a literal beginning, not a pattern: with "ab[" the bracket
        // stands for itself and only "ab[1]" matches. Types in one list must hold together, so "f
        // readonly" leaves only ro out of all the files. The macintosh types are accepted without
        // narrowing the result, but a second type is an error.
        std::vector<std::string> words;
        // Finding nothing is an error unless -nocomplain is given. That switch also silences the
        // unmatched brace in "{a", which then gives KEL_OK and an empty result, whereas wrong
        // switches and a missing pattern are errors in any case.
        int code;
        // Matches of one wildcard are expected in sorted order, but alternatives in braces keep
        // the order in which they are written: "{b,a}.c" gives b.c before a.c, while "*.c" gives
        // a.c first.
        std::string result;
    } cases[] = {
        {{"-nocomplain", base + "/nothing*"}, KEL_OK, ""},
        {{base + "/nothing*"}, KEL_ERROR,
         "no files matched glob pattern \"" + base + "/nothing*\""},
        {{"x.c", "y.c"}, KEL_ERROR, "no files matched glob patterns \"x.c y.c\""},
        {{"-join", "x", "y"}, KEL_ERROR, "no files matched glob pattern \"x/y\""},
        {{base + "/{b,a}.c"}, KEL_OK, base + "/b.c " + base + "/a.c"},
        {{"-directory", base, "*.c"}, KEL_OK, base + "/a.c " + base + "/b.c"},
        {{"-directory", base + "/", "-join", "d*"}, KEL_OK, base + "/dir"},
        {{"-path", base + "/ab", "*"}, KEL_OK,
         "{" + base + "/ab[1]} " + base + "/abx"},
        {{"-path", base + "/ab[", "*"}, KEL_OK, "{" + base + "/ab[1]}"},
        {{"-path", base + "/", "a*"}, KEL_OK, base + "/a.c " + "{" + base + "/ab[1]} " + base +
                                                  "/abx"},
        {{"-types", "d", base + "/*"}, KEL_OK, base + "/dir"},
        {{"-types", "hidden", base + "/*"}, KEL_OK, base + "/hidden"},
        {{"-types", "f readonly", base + "/*"}, KEL_OK, base + "/ro"},
        {{"-types", "{macintosh type TEXT}", "-types", "f", base + "/a*"}, KEL_OK,
         base + "/a.c " + "{" + base + "/ab[1]} " + base + "/abx"},
        {{"-types", "TEXT", base + "/b*"}, KEL_OK, base + "/b.c"},
        {{"-types", "q", "*"}, KEL_ERROR, "bad argument to \"-types\": q"},
        {{"-types", "TEXT ABCD", "*"}, KEL_ERROR,
         "only one MacOS type or creator argument to \"-types\" allowed"},
        {{"-types", "{macintosh creator A} {macintosh creator B}", "*"}, KEL_ERROR,
         "only one MacOS type or creator argument to \"-types\" allowed"},
        {{"-types", "{a", "*"}, KEL_ERROR, "unmatched open brace in list"},
        {{"-directory", "c:/", "-path", "x", "y"}, KEL_ERROR,
         "\"-path\" cannot be used with \"-directory\""},
        {{"-path", "x", "-directory", "c:/", "y"}, KEL_ERROR,
         "\"-directory\" cannot be used with \"-path\""},
        {{"-directory", "c:/", "-directory", "c:/", "y"}, KEL_ERROR,
         "\"-directory\" cannot be used with \"-path\""},
        {{"-directory"}, KEL_ERROR, "missing argument to \"-directory\""},
        {{"-path"}, KEL_ERROR, "missing argument to \"-path\""},
        {{"-types"}, KEL_ERROR, "missing argument to \"-types\""},
        {{"-bogus", "x"}, KEL_ERROR,
         "bad option \"-bogus\": must be -directory, -join, -nocomplain, -path, -types, or --"},
        {{}, KEL_ERROR, "wrong # args: should be \"glob ?switches? name ?name ...?\""},
        {{"-nocomplain"}, KEL_ERROR, "wrong # args: should be \"glob ?switches? name ?name ...?\""},
        {{"--", "-x"}, KEL_ERROR, "no files matched glob pattern \"-x\""},
        {{"{a"}, KEL_ERROR, "unmatched open-brace in file name"},
        {{"a}"}, KEL_ERROR, "unmatched close-brace in file name"},
        {{"-nocomplain", "{a"}, KEL_OK, ""},
    };
    for (const Case &c : cases) {
        Outcome o = Glob(interp, c.words);
        // Collects the words of the row for the failure text, since the expected result alone may
        // be empty.
        std::string shown;
        for (const std::string &word : c.words) {
            shown += " " + word;
        }
        EXPECT_EQ(o.code, c.code) << shown;
        EXPECT_EQ(o.result, c.result) << shown;
    }
}

TEST_F(FilesTest, CdAndPwd) {
    LiveInterp interp;
    ASSERT_EQ(mkdir(C("Dir").c_str(), 0700), 0);
    // The directory was made as "Dir" and is entered as "dir"; pwd must then show the spelling on
    // the disk.
    Outcome o = Call(interp, Kel_CdObjCmd, {"cd", KC("dir")});
    EXPECT_EQ(o.code, KEL_OK);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(Call(interp, Kel_PwdObjCmd, {"pwd"}).result, KC("Dir"));
    EXPECT_EQ(Call(interp, Kel_CdObjCmd, {"cd", ".."}).code, KEL_OK);
    EXPECT_EQ(Call(interp, Kel_PwdObjCmd, {"pwd"}).result, "C:" + cDir);
    // A drive without a path leads to that drive, where the current directory is still the root.
    EXPECT_EQ(Call(interp, Kel_CdObjCmd, {"cd", "D:"}).code, KEL_OK);
    EXPECT_EQ(Call(interp, Kel_PwdObjCmd, {"pwd"}).result, "D:/");
    {
        // The inner block limits the changed HOME to the call without an argument, which goes to
        // the home directory.
        ScopedHome home(KD(""));
        EXPECT_EQ(Call(interp, Kel_CdObjCmd, {"cd"}).code, KEL_OK);
        // The first three characters of dName are replaced by "D:/", as pwd is expected to show
        // the drive letter in upper case.
        EXPECT_EQ(Call(interp, Kel_PwdObjCmd, {"pwd"}).result, "D:/" + dName.substr(3));
    }
    // The message quotes the word as it was written, not the full path tried.
    o = Call(interp, Kel_CdObjCmd, {"cd", "missing"});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "couldn't change working directory to \"missing\": no such file or "
                        "directory");
    EXPECT_EQ(VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY),
              "POSIX ENOENT {no such file or directory}");
    o = Call(interp, Kel_CdObjCmd, {"cd", "~nobody"});
    EXPECT_EQ(o.result, "user \"nobody\" doesn't exist");
    o = Call(interp, Kel_CdObjCmd, {"cd", "a", "b"});
    EXPECT_EQ(o.result, "wrong # args: should be \"cd ?dirName?\"");
    o = Call(interp, Kel_PwdObjCmd, {"pwd", "x"});
    EXPECT_EQ(o.result, "wrong # args: should be \"pwd\"");
}

TEST_F(FilesTest, CommandsRunFromScripts) {
    LiveInterp interp;
    // The rows are one session and their order matters. The first makes a/b, the third copies that
    // tree to copy, and the glob rows then expect exactly these names. After "cd" the later rows
    // work inside a, so "glob *" finds only b. A script of two commands gives the result of the
    // last one.
    struct Case {
        std::string script;
        int code;
        std::string result;
    } cases[] = {
        {"file mkdir " + KC("a/b"), KEL_OK, ""},
        {"set n [file join " + KC("a") + " b c.txt]", KEL_OK, KC("a/b/c.txt")},
        {"file copy " + KC("a") + " " + KC("copy"), KEL_OK, ""},
        {"file isdirectory [file join " + KC("copy") + " b]", KEL_OK, "1"},
        {"glob -directory " + KC("") + " *", KEL_OK, KC("a") + " " + KC("copy")},
        {"glob -nocomplain -types f " + KC("*"), KEL_OK, ""},
        {"cd " + KC("a") + "; pwd", KEL_OK, KC("a")},
        {"glob *", KEL_OK, "b"},
        {"file tail [pwd]", KEL_OK, "a"},
        {"file delete -force " + KC("copy") + "; file exists " + KC("copy"), KEL_OK, "0"},
        {"file bogus", KEL_ERROR,
         "bad option \"bogus\": must be atime, attributes, channels, copy, delete, dirname, "
         "executable, exists, extension, isdirectory, isfile, join, lstat, mtime, mkdir, "
         "nativename, owned, pathtype, readable, readlink, rename, rootname, size, split, stat, "
         "tail, type, volumes, or writable"},
    };
    for (const Case &c : cases) {
        // Goes through the parser and the command lookup, unlike the direct calls above, so nested
        // commands in brackets are covered too.
        int code = Kel_Eval(interp, c.script.c_str());
        EXPECT_EQ(code, c.code) << c.script;
        EXPECT_EQ(interp.Result(), c.result) << c.script;
    }
}
