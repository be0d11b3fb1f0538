/* The back ends of file rename, copy, mkdir, delete and attributes on real files: what they
 * do to files, directories and existing targets, and their messages and error codes. */
#include "filesFixture.h"

#include "kelInt.h"
#include "kelTestLiveInterp.h"

#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace {

// Signature shared by the rename, copy, delete and mkdir back ends, which take plain C strings.
// The attributes back end takes Kel_Obj values instead, so it goes through Attrs while these go
// through RunBackEnd. Both helpers call the function directly, without the file command in front.
typedef int(BackEnd)(Kel_Interp *, int, char **);

// Holds copies of the texts, because the interpreter they come from is gone once the helper
// returns.
struct Outcome {
    int code;
    std::string result;
    std::string errorCode;
};

// Each call gets a fresh interpreter, so no result or errorCode of an earlier call can show up in
// the outcome. The words come by value because the two command words are put in front: {"a"} for
// rename reaches the back end as file, rename, a with a count of 3.
Outcome RunBackEnd(BackEnd *backEnd, const char *sub, std::vector<std::string> words) {
    LiveInterp interp;
    words.insert(words.begin(), {"file", sub});
    std::vector<char *> argv;
    // The pointers are taken only after the insertion above, which may move the strings. They lead
    // into the buffers of words, so words must not change again before the back end returns.
    for (std::string &word : words) {
        argv.push_back(&word[0]);
    }
    // Ends the array with a null pointer that the count passed below leaves out.
    argv.push_back(nullptr);
    int code = backEnd(interp, (int)words.size(), argv.data());
    return {code, interp.Result(), VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY)};
}

// Counterpart of RunBackEnd for the back end that takes objects. An empty list stands for the
// command without a file name.
Outcome Attrs(std::vector<std::string> words) {
    LiveInterp interp;
    words.insert(words.begin(), {"file", "attributes"});
    std::vector<Kel_Obj *> objv;
    for (const std::string &word : words) {
        Kel_Obj *objPtr = Kel_NewStringObj(word.c_str(), -1);
        // Holds one reference to each word for the length of the call, given back in the loop
        // after it.
        Kel_IncrRefCount(objPtr);
        objv.push_back(objPtr);
    }
    int code = KelFileAttrsCmd(interp, (int)objv.size(), objv.data());
    for (Kel_Obj *objPtr : objv) {
        Kel_DecrRefCount(objPtr);
    }
    return {code, interp.Result(), VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY)};
}

// The error message is braced so that its spaces do not split the list. The same code is expected
// when a directory to be deleted is not empty, though the message in the result then differs.
const std::string kExists = "POSIX EEXIST {file already exists}";

} // namespace

// The steps build on each other: the forced rename leaves "A" in b, and b is then the source of
// the copies. C gives the name for the Linux calls and KC the name of the same file for the back
// ends.
TEST_F(FilesTest, RenameAndCopyOfOneFile) {
    WriteFile(C("a"), "A");
    WriteFile(C("b"), "B");
    Outcome o = RunBackEnd(KelFileRenameCmd, "rename", {KC("a"), KC("b")});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "error renaming \"" + KC("a") + "\" to \"" + KC("b") +
                            "\": file already exists");
    EXPECT_EQ(o.errorCode, kExists);
    EXPECT_EQ(RunBackEnd(KelFileRenameCmd, "rename", {"-force", KC("a"), KC("b")}).code, KEL_OK);
    EXPECT_EQ(ReadFile(C("b")), "A");
    EXPECT_FALSE(LinuxExists(C("a")));

    EXPECT_EQ(RunBackEnd(KelFileCopyCmd, "copy", {KC("b"), KC("c")}).code, KEL_OK);
    EXPECT_EQ(ReadFile(C("c")), "A");
    o = RunBackEnd(KelFileCopyCmd, "copy", {KC("b"), KC("c")});
    EXPECT_EQ(o.result, "error copying \"" + KC("b") + "\" to \"" + KC("c") +
                            "\": file already exists");
    // The source gets new text first, so that the content of c tells whether the forced copy
    // really replaced it: "A" would mean it did not.
    WriteFile(C("b"), "new");
    EXPECT_EQ(RunBackEnd(KelFileCopyCmd, "copy", {"-force", "--", KC("b"), KC("c")}).code, KEL_OK);
    EXPECT_EQ(ReadFile(C("c")), "new");
    /* The same file under another spelling is left alone with -force. */
    EXPECT_EQ(RunBackEnd(KelFileCopyCmd, "copy", {"-force", KC("b"), KC("B")}).code, KEL_OK);
    // Both names lead to one file, so a copy that emptied its target before reading would have
    // lost the text.
    EXPECT_EQ(ReadFile(C("b")), "new");

    // With a missing source the message names the source alone, not the target.
    o = RunBackEnd(KelFileRenameCmd, "rename", {KC("missing"), KC("x")});
    EXPECT_EQ(o.result, "error renaming \"" + KC("missing") + "\": no such file or directory");
    EXPECT_EQ(o.errorCode, "POSIX ENOENT {no such file or directory}");
}

TEST_F(FilesTest, CopyAFileNamedLikeAnOption) {
    WriteFile(C("-x"), "dash");
    // The word itself must begin with a dash, which a full KC name would not, so bare names are
    // used. They need the test directory as the current one, set here by its Linux name and then
    // by its KC name.
    ASSERT_EQ(chdir(cDir.c_str()), 0);
    ASSERT_EQ(KelpChdir(KC("").c_str()), 0);
    EXPECT_EQ(RunBackEnd(KelFileCopyCmd, "copy", {"--", "-x", "y"}).code, KEL_OK);
    EXPECT_EQ(ReadFile(C("y")), "dash");
}

// With -force an existing target may be replaced, but a file never gives way to a directory here,
// nor a directory to a file.
TEST_F(FilesTest, OverwritingBetweenFilesAndDirectories) {
    WriteFile(C("f1"), "f");
    ASSERT_EQ(mkdir(C("d1").c_str(), 0700), 0);
    Outcome o = RunBackEnd(KelFileCopyCmd, "copy", {"-force", KC("d1"), KC("f1")});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result,
              "can't overwrite file \"" + KC("f1") + "\" with directory \"" + KC("d1") + "\"");
    /* Into the directory d1, where a directory of the same name waits. */
    ASSERT_EQ(mkdir(C("d1/f1").c_str(), 0700), 0);
    o = RunBackEnd(KelFileRenameCmd, "rename", {"-force", KC("f1"), KC("d1")});
    EXPECT_EQ(o.code, KEL_ERROR);
    // The target in the message is the joined name inside d1, not the word d1 that was passed.
    EXPECT_EQ(o.result, "can't overwrite directory \"" + KC("d1") + "/f1\" with file \"" +
                            KC("f1") + "\"");
}

// The last word is the target. With more than one source it has to be an existing directory, and
// each source keeps its own last name inside it, so a becomes dir/a.
TEST_F(FilesTest, SeveralSourcesGoIntoADirectory) {
    WriteFile(C("a"), "A");
    WriteFile(C("b"), "B");
    WriteFile(C("c"), "C");
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    Outcome o = RunBackEnd(KelFileRenameCmd, "rename", {KC("a"), KC("b"), KC("c")});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "error renaming: target \"" + KC("c") + "\" is not a directory");
    EXPECT_EQ(o.errorCode, "POSIX ENOTDIR {not a directory}");
    // A target that does not exist gets the same message as the plain file c above.
    o = RunBackEnd(KelFileCopyCmd, "copy", {KC("a"), KC("b"), KC("none")});
    EXPECT_EQ(o.result, "error copying: target \"" + KC("none") + "\" is not a directory");

    EXPECT_EQ(RunBackEnd(KelFileCopyCmd, "copy", {KC("a"), KC("b"), KC("dir")}).code, KEL_OK);
    EXPECT_EQ(ReadFile(C("dir/a")), "A");
    EXPECT_EQ(ReadFile(C("dir/b")), "B");
    // A single source also goes into the target when that is a directory.
    EXPECT_EQ(RunBackEnd(KelFileRenameCmd, "rename", {KC("c"), KC("dir")}).code, KEL_OK);
    EXPECT_EQ(ReadFile(C("dir/c")), "C");
    EXPECT_FALSE(LinuxExists(C("c")));
    /* The first failure stops: b exists in dir already. */
    o = RunBackEnd(KelFileRenameCmd, "rename", {KC("b"), KC("a"), KC("dir")});
    EXPECT_EQ(o.result, "error renaming \"" + KC("b") + "\" to \"" + KC("dir") +
                            "/b\": file already exists");
    EXPECT_TRUE(LinuxExists(C("a")));
}

// KC and KD names lie on different drives. The tree has a file two levels down, so the contents
// must be carried over at every level before the source disappears.
TEST_F(FilesTest, RenamingAcrossDrivesCopiesAndDeletes) {
    WriteFile(C("file"), "F");
    ASSERT_EQ(mkdir(C("tree").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(C("tree/inner").c_str(), 0700), 0);
    WriteFile(C("tree/inner/data"), "D");
    EXPECT_EQ(RunBackEnd(KelFileRenameCmd, "rename", {KC("file"), KD("file")}).code, KEL_OK);
    EXPECT_EQ(ReadFile(D("file")), "F");
    EXPECT_FALSE(LinuxExists(C("file")));
    EXPECT_EQ(RunBackEnd(KelFileRenameCmd, "rename", {KC("tree"), KD("tree")}).code, KEL_OK);
    EXPECT_EQ(ReadFile(D("tree/inner/data")), "D");
    EXPECT_FALSE(LinuxExists(C("tree")));

    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(C("dir/sub").c_str(), 0700), 0);
    // The target lies below the source, so the move is refused and the tree has to stay whole.
    Outcome o = RunBackEnd(KelFileRenameCmd, "rename", {KC("dir"), KC("dir/sub/x")});
    EXPECT_EQ(o.result, "error renaming \"" + KC("dir") + "\" to \"" + KC("dir/sub/x") +
                            "\": trying to rename a volume or move a directory into itself");
    EXPECT_TRUE(LinuxExists(C("dir/sub")));
}

TEST_F(FilesTest, OptionsAndArgumentCounts) {
    // The errors come from the words alone, so a and b need not exist. Options must be written in
    // full: "-forc" is refused. They do not count as names either, so "-force -- a" leaves copy
    // with one name where it needs two.
    struct Case {
        BackEnd *backEnd;
        const char *sub;
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {KelFileRenameCmd, "rename", {"-q", "a", "b"}, "bad option \"-q\": should be -force or --"},
        {KelFileCopyCmd, "copy", {"-forc", "a", "b"}, "bad option \"-forc\": should be -force or --"},
        {KelFileRenameCmd, "rename", {"a"},
         "wrong # args: should be \"file rename ?options? source ?source ...? target\""},
        {KelFileCopyCmd, "copy", {"-force", "--", "a"},
         "wrong # args: should be \"file copy ?options? source ?source ...? target\""},
        {KelFileDeleteCmd, "delete", {"-force"},
         "wrong # args: should be \"file delete ?options? file ?file ...?\""},
        {KelFileDeleteCmd, "delete", {"-x"}, "bad option \"-x\": should be -force or --"},
    };
    for (const Case &c : cases) {
        Outcome o = RunBackEnd(c.backEnd, c.sub, c.words);
        EXPECT_EQ(o.code, KEL_ERROR) << c.message;
        EXPECT_EQ(o.result, c.message);
    }
}

TEST_F(FilesTest, DeletingFilesAndTrees) {
    WriteFile(C("f"), "");
    WriteFile(C("ro"), "");
    ASSERT_EQ(mkdir(C("full").c_str(), 0700), 0);
    WriteFile(C("full/x"), "");
    ASSERT_EQ(mkdir(C("empty").c_str(), 0700), 0);
    // Makes ro read-only before the deletion below, which has to remove it without -force.
    ASSERT_EQ(Attrs({KC("ro"), "-readonly", "1"}).code, KEL_OK);

    // A name that does not exist is passed over without an error, and the names after it are still
    // handled.
    EXPECT_EQ(RunBackEnd(KelFileDeleteCmd, "delete", {KC("missing"), KC("f"), KC("ro")}).code, KEL_OK);
    EXPECT_FALSE(LinuxExists(C("f")));
    EXPECT_FALSE(LinuxExists(C("ro")));
    // The empty directory comes first, so that the failure on full happens after something has
    // been deleted.
    Outcome o = RunBackEnd(KelFileDeleteCmd, "delete", {KC("empty"), KC("full")});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "error deleting \"" + KC("full") + "\": directory not empty");
    EXPECT_EQ(o.errorCode, kExists);
    EXPECT_FALSE(LinuxExists(C("empty"))); /* names before the failure stay deleted */
    EXPECT_EQ(RunBackEnd(KelFileDeleteCmd, "delete", {"-force", KC("full")}).code, KEL_OK);
    EXPECT_FALSE(LinuxExists(C("full")));
    o = RunBackEnd(KelFileDeleteCmd, "delete", {KC("none/x")});
    EXPECT_EQ(o.code, KEL_OK); /* a missing directory: nothing to delete */
}

TEST_F(FilesTest, MakingDirectoryPaths) {
    WriteFile(C("f"), "");
    // Missing levels are made on the way: the first name makes a, a/b and a/b/c, the second finds
    // a in place and adds only b2.
    EXPECT_EQ(RunBackEnd(KelFileMakeDirsCmd, "mkdir", {KC("a/b/c"), KC("a/b2")}).code, KEL_OK);
    EXPECT_TRUE(LinuxExists(C("a/b/c")));
    EXPECT_TRUE(LinuxExists(C("a/b2")));
    // Matches the existing a/b whatever the case, and a directory that is already there is no
    // error.
    EXPECT_EQ(RunBackEnd(KelFileMakeDirsCmd, "mkdir", {KC("A/B")}).code, KEL_OK);
    Outcome o = RunBackEnd(KelFileMakeDirsCmd, "mkdir", {KC("f/x")});
    EXPECT_EQ(o.code, KEL_ERROR);
    // The message names f, the part of the path where the work stopped, not the whole f/x.
    EXPECT_EQ(o.result, "can't create directory \"" + KC("f") + "\": file already exists");
    EXPECT_EQ(o.errorCode, kExists);
    o = RunBackEnd(KelFileMakeDirsCmd, "mkdir", {""});
    EXPECT_EQ(o.result, "can't create directory \"\": no such file or directory");
    o = RunBackEnd(KelFileMakeDirsCmd, "mkdir", {"M:/x"});
    // Here the drive root itself fails, so the message stops at "M:/" and does not mention x.
    EXPECT_EQ(o.result, "can't create directory \"M:/\": resource temporarily unavailable");
}

TEST_F(FilesTest, TildeNamesInFileOperations) {
    const char *old = getenv("HOME");
    // The text is copied because setenv may invalidate what getenv returned. After that, old is
    // only compared with null.
    std::string saved = old != nullptr ? old : "";
    setenv("HOME", cDir.c_str(), 1);
    WriteFile(C("a"), "A");
    EXPECT_EQ(RunBackEnd(KelFileCopyCmd, "copy", {"~/a", "~/b"}).code, KEL_OK);
    EXPECT_EQ(ReadFile(C("b")), "A");
    ASSERT_EQ(mkdir(C("dir").c_str(), 0700), 0);
    // The expanded target is a directory, so the copy lands in it under the name a.
    EXPECT_EQ(RunBackEnd(KelFileCopyCmd, "copy", {"~/a", "~/dir"}).code, KEL_OK);
    EXPECT_EQ(ReadFile(C("dir/a")), "A");
    Outcome o = RunBackEnd(KelFileDeleteCmd, "delete", {"~nobody/a"});
    // An unknown user is reported as it stands, without the "error deleting" prefix.
    EXPECT_EQ(o.result, "user \"nobody\" doesn't exist");
    // A HOME that was not set before is removed again, not left as an empty string.
    if (old != nullptr) {
        setenv("HOME", saved.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

// The number of words picks the action: a name alone lists all attributes, one option without a
// value reads it, and option and value pairs write.
TEST_F(FilesTest, AttributesReadAndWritten) {
    WriteFile(C("x"), "");
    Outcome o = Attrs({KC("x")});
    EXPECT_EQ(o.code, KEL_OK);
    EXPECT_EQ(o.result, "-archive 1 -hidden 0 -readonly 0 -system 0");
    EXPECT_EQ(Attrs({KC("x"), "-readonly"}).result, "0");
    EXPECT_EQ(Attrs({KC("x"), "-readonly", "1"}).code, KEL_OK);
    // A unique beginning of an option is enough here, and X finds the file x.
    EXPECT_EQ(Attrs({KC("X"), "-read"}).result, "1");
    // The pairs are worked through in order, so -hidden is already set when -system turns out to
    // have no value. The read of -hidden below confirms that it stays 1.
    o = Attrs({KC("x"), "-hidden", "1", "-system"});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "value for \"-system\" missing");
    EXPECT_EQ(Attrs({KC("x"), "-hidden"}).result, "1");
    // Clears three attributes in one call; "no" counts as 0 like any boolean word.
    EXPECT_EQ(Attrs({KC("x"), "-archive", "0", "-readonly", "0", "-hidden", "no"}).code, KEL_OK);
    EXPECT_EQ(Attrs({KC("x")}).result, "-archive 0 -hidden 0 -readonly 0 -system 0");

    o = Attrs({KC("x"), "-bogus"});
    EXPECT_EQ(o.code, KEL_ERROR);
    EXPECT_EQ(o.result, "bad option \"-bogus\": must be -archive, -hidden, -readonly, or -system");
    o = Attrs({});
    EXPECT_EQ(o.result,
              "wrong # args: should be \"file attributes name ?option? ?value? ?option value ...?\"");
    o = Attrs({KC("missing")});
    EXPECT_EQ(o.result, "could not read \"" + KC("missing") + "\": no such file or directory");
    o = Attrs({KC("x"), "-hidden", "perhaps"});
    EXPECT_EQ(o.result, "expected boolean value but got \"perhaps\"");
}
