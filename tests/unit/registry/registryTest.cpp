// Tests of the registry extension as scripts use it: kelsh83 loads it with package require and
// reads and writes the independent writer's profile fixtures, damaged files, the user and
// system profiles and their joint view, and two shells write one file at the same time.
#include "../kelsh/kelshRun.h"
#include "kelTestProfiles.h"
#include "os2prf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace std::string_literals;

// Drives the registry extension from outside, by running scripts in a separate kelsh83 process and
// comparing what it prints, and often the profile file's bytes, with fixed expectations. Place
// puts bytes where the script variable f points, Run loads the package, defines f and the hex
// helper and then runs the test's script, and Slurp reads the file back. The temporary directories
// belong to the fixture object, so each test starts with its own home and its own profile path.
// Options gives the base environment, which a test can change before passing it on to Run.
class RegistryExtension : public ::testing::Test {
  protected:
    // HOME lies in a temporary directory, so a default user profile created by a script lands
    // there and not in the home of whoever runs the tests.
    ShellOptions Options() const {
        ShellOptions options;
        options.env["HOME"] = home_.path();
        options.env["KEL_LIBRARY"] = "";
        options.env["USER_INI"] = "";
        options.env["SYSTEM_INI"] = "";
        return options;
    }
    /* Runs the script after package require registry, with $f naming the profile file. */
    ShellRun Run(const std::string &script, ShellOptions options) const {
        // The path goes into the script unquoted, so it must hold no spaces or characters special
        // to the script language. The hex procedure makes null bytes visible: the four bytes of
        // "Kel" and its terminator print as 4b656c00.
        return RunShell(options, "package require registry\nset f " + file_ + "\n" +
                                     "proc hex {data} {binary scan $data H* h; return $h}\n" +
                                     script);
    }
    ShellRun Run(const std::string &script) const { return Run(script, Options()); }
    /* Puts a fixture (or other bytes) where $f names. */
    void Place(const std::string &bytes) const { Spill(file_, bytes); }

    TempDir home_;
    TempDir dir_;
    // Members are initialised in declaration order, so dir_ has to stay above file_, whose
    // initialiser reads its path.
    std::string file_ = dir_.path() + "/profile.ini";
};

// Whichever name is required, the same library is loaded, and each command name must work on its
// own and put itself into its usage message.
TEST_F(RegistryExtension, LoadsAsThreePackagesUnderThreeNames) {
    Place(Fixture("fixture"));
    // RunShell is called directly because Run would already have loaded the package under the name
    // registry before the script could try the other two.
    ShellRun run = RunShell(Options(), "puts [package require profile]\n"
                                       "puts [package require ini]\n"
                                       "puts [package require registry]\n"
                                       "puts [info commands registry][info commands profile]"
                                       "[info commands ini]\n"
                                       "set f " + file_ + "\n"
                                       "foreach cmd {registry profile ini} {\n"
                                       "    puts [$cmd apps $f]\n"
                                       "    puts [catch {$cmd type x} m]$m\n"
                                       "}\n"
                                       "puts [info loaded]\n");
    EXPECT_EQ(run.err, "");
    // The loaded list is the only output with a brace, and it holds a path that depends on the
    // build, so the exact comparison stops at the first brace.
    EXPECT_EQ(run.out.substr(0, run.out.find("{")),
              "1.0\n1.0\n1.0\nregistryprofileini\n"
              "Alpha Beta\n1wrong # args: should be \"registry type\"\n"
              "Alpha Beta\n1wrong # args: should be \"profile type\"\n"
              "Alpha Beta\n1wrong # args: should be \"ini type\"\n");
    // Only the end of the entry is fixed: the library's file name and the name Registry, even
    // though profile was the first package required.
    EXPECT_NE(run.out.find("kelreg83.dll Registry}"), std::string::npos) << run.out;
}

// Installs the build into a temporary prefix and runs the shell from there, so the package has to
// be found relative to the installed program and not in the build tree.
TEST_F(RegistryExtension, LoadsFromAnInstalledTree) {
    TempDir prefix;
    std::string install =
        "cmake --install '" KEL_BUILD_DIR "' --prefix '" + prefix.path() + "' >/dev/null";
    // Without a successful install there is no program to start, so the test stops here.
    ASSERT_EQ(system(install.c_str()), 0);
    ShellOptions options = Options();
    options.program = prefix.path() + "/bin/kelsh83";
    ShellRun run = RunShell(options, "puts [package require ini]\n"
                                     "puts [lindex [info loaded] 0]\n");
    EXPECT_EQ(run.err, "");
    // The library path is reported with a drive prefix, so the expected text is "C:" followed by
    // the real path under the prefix.
    EXPECT_EQ(run.out, "1.0\nC:" + prefix.path() + "/lib/registry1.0/kelreg83.dll Registry\n");
}

TEST_F(RegistryExtension, ReadsTheWritersFixtureExactly) {
    Place(Fixture("fixture"));
    // Four backslashes in these literals become two in the script, which the script reads as one:
    // the key is the file path, a single backslash and then the application name. A doubled "\\0"
    // likewise reaches the script as its own escape for a null character.
    ShellRun run = Run("foreach k [registry keys $f] {puts <$k>}\n"
                       "puts [registry apps $f]\n"
                       "puts [registry apps $f B*]\n"
                       "foreach k [registry appkeys $f\\\\Alpha] {puts <$k>}\n"
                       "puts [registry keys $f\\\\Alpha N*]\n"
                       "puts [hex [registry get $f\\\\Alpha Name]]\n"
                       "puts [hex [registry get $f\\\\Alpha Bin]]\n"
                       "puts [hex [registry get $f\\\\Alpha {}]]\n"
                       "set big [registry get $f\\\\Beta Big]\n"
                       "puts [string length $big]/[hex [string index $big 0]]/[string equal "
                       "[string range $big 1 end-1] [string repeat \\0 65533]]/"
                       "[hex [string index $big end]]\n"
                       "puts [hex [registry values $f\\\\Alpha Name]]\n"
                       "puts <[registry values $f\\\\Alpha]>\n");
    EXPECT_EQ(run.err, "");
    // The value Big must come back whole: one byte 3c, 65533 nulls and one byte 3e make 65535. The
    // key with the empty name is listed as "Alpha\" and its data is "empty" with a null. A name
    // with a backslash gains braces when it is an element of a printed list, which is why the keys
    // taken one by one show none.
    EXPECT_EQ(run.out, "<Alpha\\Name>\n<Alpha\\Bin>\n<Alpha\\>\n<Beta\\Big>\n"
                       "Alpha Beta\nBeta\n<Name>\n<Bin>\n<>\n{Alpha\\Name}\n"
                       "4b656c00\n000100ff\n656d70747900\n65535/3c/1/3e\n4b656c00\n<>\n");
}

// Compares the whole file and not just the values read back, so the layout left by replacing,
// adding and deleting has to match the independent writer byte for byte.
TEST_F(RegistryExtension, WritesGiveTheWritersBytes) {
    Place(Fixture("fixture"));
    // The order of the commands matters, because the expected bytes describe the file after
    // exactly this sequence. It mixes set, which stores text with a closing null, and appset,
    // which stores it without one.
    ShellRun run = Run("registry set $f\\\\Alpha Name Qo\n"
                       "registry appset $f\\\\Beta Count 42 dword\n"
                       "registry set $f\\\\Gamma New hello\n"
                       "registry delete $f\\\\Alpha Bin\n"
                       "registry delete $f\\\\Beta Big\n"
                       "registry appset $f\\\\Gamma Text h\\u00e9llo string\n"
                       "registry set $f\\\\Delta Only x\n"
                       "registry delete $f\\\\Delta Only\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Slurp(file_), Fixture("changed"));
    // The list of applications is complete before the loop body first runs, so deleting
    // applications inside the loop does not disturb the iteration.
    run = Run("foreach a [registry apps $f] {registry delete $f\\\\$a}\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Slurp(file_), Fixture("emptied"));
}

// A damaged file must be refused by commands that read and by commands that write, with the same
// message, and must keep its bytes.
TEST_F(RegistryExtension, DamagedFilesAreBadFileNames) {
    std::string script;
    for (const char *command : {"get $f\\\\Alpha Name", "keys $f", "apps $f", "appkeys $f\\\\Alpha",
                                "set $f\\\\Alpha Name x", "delete $f\\\\Alpha"}) {
        // Each line printed is the catch code directly followed by the message, so a refusal
        // starts with "1bad file name".
        script += "puts [catch {registry " + std::string(command) + "} m]$m\n";
    }
    std::string expected;
    // One line for each command in the list above; the count has to change when a command is added
    // there.
    for (int i = 0; i < 6; i++) {
        expected += "1bad file name \"" + file_ + "\"\n";
    }
    for (const auto &c : DamagedFixtures()) {
        Place(c.second);
        ShellRun run = Run(script);
        EXPECT_EQ(run.out, expected) << c.first;
        EXPECT_EQ(Slurp(file_), c.second) << c.first << ": the file is left as it was";
    }
}

// Each case is a short script and the text it must give, covering value types, argument counts,
// option abbreviations, missing keys and unusable file names.
TEST_F(RegistryExtension, EdgeCases) {
    Place("");
    struct Case {
        // The script runs inside catch, and out is its result alone on success or "1:" and the
        // message on failure. For example, 42 as dword reads back as 2a000000, four bytes with the
        // lowest first, and -2 as long gives feffffff.
        const char *script, *out;
    } cases[] = {
        {"registry set $f\\\\A k hello; hex [registry get $f\\\\A k]", "68656c6c6f00"},
        {"registry appset $f\\\\A k hello; hex [registry get $f\\\\A k]", "68656c6c6f"},
        {"registry appset $f\\\\A k 42 dword; hex [registry get $f\\\\A k]", "2a000000"},
        {"registry appset $f\\\\A k -2 long; hex [registry get $f\\\\A k]", "feffffff"},
        {"registry set $f\\\\A k \\x01\\x00 7; hex [registry get $f\\\\A k]", "0100"},
        {"registry set $f\\\\A k ab binary; hex [registry get $f\\\\A k]", "6162"},
        {"registry set $f\\\\A k {} binary; hex [registry get $f\\\\A k]", ""},
        {"registry set $f\\\\A k ab sz; hex [registry get $f\\\\A k]", "616200"},
        {"registry set $f\\\\A; hex [registry get $f\\\\A {}]", "00"},
        {"registry set $f\\\\A k hello bogus",
         "1:bad type \"bogus\": must be binary, long, string, sz, or dword"},
        {"registry appset $f\\\\A k hello dword", "1:expected integer but got \"hello\""},
        {"registry appset $f\\\\A", "1:"},
        {"registry appset $f\\\\A k", "1:wrong # args: should be \"registry appset appName "
                                      "?keyName data ?type??\""},
        {"registry set $f\\\\A k", "1:wrong # args: should be \"registry set keyName "
                                   "?valueName data ?type??\""},
        {"registry get $f\\\\A", "1:wrong # args: should be \"registry get keyName valueName "
                                 "?asType?\""},
        {"registry delete $f\\\\A {}", "1:bad key: cannot delete null keys"},
        {"registry type", "1:wrong # args: should be \"registry type\""},
        {"registry type a b c", "1:wrong # args: should be \"registry type\""},
        {"registry", "1:wrong # args: should be \"registry option ?arg arg ...?\""},
        {"registry bogus", "1:bad option \"bogus\": must be delete, get, keys, set, type, values, "
                           "apps, appkeys, or appset"},
        {"registry get $f\\\\A nothing; list $errorCode",
         "1:unable to get key \"nothing\" from application \"FILE\\A\": System Error"},
        {"registry delete $f\\\\A nothing",
         "1:unable to delete key \"nothing\" from application \"FILE\\A\": System Error"},
        {"registry delete $f\\\\Z",
         "1:unable to delete key \"\" from application \"FILE\\Z\": System Error"},
        {"registry keys $f\\\\Z", "1:"},
        {"registry appkeys $f\\\\Z", "1:"},
        {"registry apps $f/missing", "1:bad file name \"FILE/missing\""},
        {"registry get user\\\\A k", "1:bad file name \"user\""},
        {"registry apps C:\\\\tmp\\\\x.ini", "1:bad file name \"C:\""},
        {"registry a $f", "1:ambiguous option \"a\": must be delete, get, keys, set, type, values, "
                          "apps, appkeys, or appset"},
        {"registry se $f\\\\A k v; registry keys $f", "{A\\k}"},
    };
    for (const Case &c : cases) {
        // Every case starts from an empty file, so no key written by an earlier case can be found
        // and the order of the table does not matter.
        Place("");
        std::string expected = c.out;
        // Puts the real path where the table says FILE, so "FILE/missing" becomes the profile path
        // followed by "/missing". The search restarts from the beginning each time, so it ends
        // only if the path itself does not contain FILE.
        for (size_t at; (at = expected.find("FILE")) != std::string::npos;) {
            expected.replace(at, 4, file_);
        }
        /* Output as "code:result" (code 0 shown by the result alone), then the error code. */
        ShellRun shown = Run(std::string("set errorCode {}; set c [catch {") + c.script +
                             "} m]; if {$c} {puts $c:$m} else {puts $m}; puts $errorCode\n");
        // The first line of output is the result and the rest is the error code, so a case must
        // give a result without line breaks.
        std::string out = shown.out.substr(0, shown.out.find('\n'));
        EXPECT_EQ(out, expected) << c.script << "\n" << shown.err;
        std::string errorCode = shown.out.substr(shown.out.find('\n') + 1);
        // The error code is compared only where the message reports a system error; other failures
        // are judged by their message.
        if (expected.find("System Error") != std::string::npos) {
            EXPECT_EQ(errorCode, "OS/2 81303 {System Error}\n") << c.script;
        }
    }
}

// The two profiles share the application Shared and the key k2, so the joint view has to merge
// both levels and choose between two values.
TEST_F(RegistryExtension, UserSystemAndBoth) {
    ShellOptions options = Options();
    options.env["USER_INI"] = dir_.path() + "/user.ini";
    options.env["SYSTEM_INI"] = dir_.path() + "/system.ini";
    ShellRun run = Run("registry set USER\\\\Shared k1 u1\n"
                       "registry set USER\\\\Shared k2 u2\n"
                       "registry set USER\\\\UserOnly u u\n"
                       "registry set SYSTEM\\\\Shared k3 s3\n"
                       "registry set SYSTEM\\\\Shared k2 s2\n"
                       "registry set SYSTEM\\\\SystemOnly s s\n"
                       "puts [registry apps BOTH]\n"
                       "puts [registry keys BOTH]\n"
                       "puts [registry keys BOTH\\\\Shared k*]\n"
                       "puts [registry appkeys BOTH\\\\Shared]\n"
                       "puts \"[hex [registry get BOTH\\\\Shared k2]] [hex [registry get "
                       "BOTH\\\\Shared k3]]\"\n"
                       "puts [registry keys USER]\n"
                       "puts [registry keys USER\\\\Shared *2]\n"
                       "puts [registry apps SYSTEM]\n"
                       "puts [catch {registry set BOTH\\\\Shared k4 v} m]$m\n"
                       "puts $errorCode\n"
                       "puts [catch {registry delete BOTH\\\\Shared k1} m]$m\n",
                       options);
    EXPECT_EQ(run.err, "");
    // Names from the user profile come first and duplicates appear once: k1 and k2 from the user,
    // then only k3 from the system. For k2 the user's value wins, so the hex is 753200 ("u2" and a
    // null), while k3 gives 733300 ("s3"). Setting or deleting through BOTH fails, even for k1,
    // which only one profile holds.
    EXPECT_EQ(run.out, "Shared UserOnly SystemOnly\n"
                       "{Shared\\k1} {Shared\\k2} {Shared\\k3} {UserOnly\\u} {SystemOnly\\s}\n"
                       "{Shared\\k1} {Shared\\k2} {Shared\\k3}\n"
                       "k1 k2 k3\n"
                       "753200 733300\n"
                       "{Shared\\k1} {Shared\\k2} {UserOnly\\u}\n"
                       "{Shared\\k2}\n"
                       "Shared SystemOnly\n"
                       "1unable to set value: System Error\n"
                       "OS/2 81305 {System Error}\n"
                       "1unable to delete key \"k1\" from application \"BOTH\\Shared\": "
                       "System Error\n"s);
}

// Reading before any profile exists gives empty lists and the ordinary missing-key error, not a
// bad file name; the first set then creates the user profile.
TEST_F(RegistryExtension, TheDefaultUserProfileComesWithTheFirstWrite) {
    ShellRun run = Run("puts <[registry keys USER]>\n"
                       "puts [catch {registry get USER\\\\A k} m]$m\n"
                       "registry set USER\\\\A k v\n"
                       "puts [registry keys USER]\n"
                       "puts <[registry apps SYSTEM]>\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "<>\n1unable to get key \"k\" from application \"USER\\A\": System Error\n"
                       "{A\\k}\n<>\n");
    struct stat status;
    ASSERT_EQ(stat((home_.path() + "/.os2").c_str(), &status), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries. The
    // directory and the profile must be open to their owner only.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(stat((home_.path() + "/.os2/OS2.INI").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // A nonzero result means that the file does not exist: listing the applications of SYSTEM must
    // not create its profile.
    EXPECT_NE(stat((home_.path() + "/.os2/OS2SYS.INI").c_str(), &status), 0);
}

// Each writer fills its own application, but both change the same file. An update based on stale
// contents would therefore drop keys of the other writer and show up as a gap in one of the lists.
TEST_F(RegistryExtension, TwoShellsWritingOneFileLoseNothing) {
    Place("");
    std::vector<pid_t> writers;
    for (const char *who : {"a", "b"}) {
        std::string script = "package require registry\n"
                             "for {set i 0} {$i < 200} {incr i} {\n"
                             "    registry set " + file_ + "\\\\App" + who + " k$i " + who + "$i\n"
                             "}\n";
        std::string path = dir_.Write(std::string(who) + ".kel", script);
        // Both children are started before either is waited for, so that their writes can overlap.
        pid_t pid = fork();
        if (pid == 0) {
            ShellOptions options = Options();
            options.args = {path};
            // The environment is changed in the child only, and Exec must not come back, or the
            // child would carry on through the rest of the test as a second test process.
            kelshrun::ApplyEnvironment(options);
            kelshrun::Exec(options);
        }
        writers.push_back(pid);
    }
    // Both writers must have finished before the file is opened, otherwise the lists could be read
    // while keys are still being added.
    for (pid_t pid : writers) {
        EXPECT_EQ(kelshrun::Status(pid), 0);
    }
    // The result is read through the profile functions directly, so this check does not depend on
    // the script commands that wrote the file.
    HINI hini = PrfOpenProfile(NULLHANDLE, file_.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    for (const char *who : {"a", "b"}) {
        std::string app = std::string("App") + who;
        ULONG size = 0;
        // A null key name asks for the application's list of key names; this call gives the number
        // of bytes needed and the next one fills a buffer of that size.
        ASSERT_TRUE(PrfQueryProfileSize(hini, app.c_str(), nullptr, &size));
        std::string list(size, '\0');
        ASSERT_TRUE(PrfQueryProfileData(hini, app.c_str(), nullptr, &list[0], &size));
        std::string expected;
        for (int i = 0; i < 200; i++) {
            // Each name is followed by one null, appended as a character so that it is not lost.
            // The 200 names hold 690 characters, so the list must be 890 bytes long, in the order
            // of writing.
            expected += "k" + std::to_string(i) + '\0';
        }
        EXPECT_EQ(list, expected) << app;
        char data[16];
        // The length goes in as the size of the buffer and comes back as the number of bytes
        // stored, here five for "a199" and its null.
        ULONG length = sizeof(data);
        ASSERT_TRUE(PrfQueryProfileData(hini, app.c_str(), "k199", data, &length));
        EXPECT_EQ(std::string(data, length), std::string(who) + "199" + '\0');
    }
    PrfCloseProfile(hini);
}

} // namespace
