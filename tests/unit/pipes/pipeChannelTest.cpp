/* Tests of the "pipe" channel with real children: data both ways, blocking and event-driven,
 * children that end early, and the ends each child sees. */
#include "pipeFixture.h"

#include <sys/stat.h>

#include <cstring>

namespace {

/* A script that sends n bytes to channel f without blocking and collects what comes back
 * through readable events until the end; the result is the length of what came back and
 * whether it equals what was sent. */
std::string RoundTripScript(const std::string &chan, int n) {
    return "set f " + chan + "\n"
           "fconfigure $f -blocking 0 -translation binary -buffersize 4096\n"
           "set data [string repeat {0123456789abcdef} " + std::to_string(n / 16) + "]\n"
           "set got {}\n"
           "fileevent $f readable {\n"
           "    append got [read $f]\n"
           "    if {[eof $f]} {set done 1}\n"
           "}\n"
           "puts -nonewline $f $data\n"
           "flush $f\n"
           "vwait done\n"
           "list [string length $got] [string equal $got $data]";
}

} // namespace

TEST_F(Pipes, MoreThan64KiBBothWaysThroughEvents) {
    /* The close comes right after the end of the data, often before the writable event that
     * ends the background flush: it still waits for the child and reports how it ended. */
    const int n = 200000;
    const std::string count = std::to_string(n);
    std::string chan = Open({"head", "-c", count}, kBoth);
    ASSERT_FALSE(chan.empty());
    EXPECT_EQ(Ok(RoundTripScript(chan, n)), "200000 1");
    EXPECT_EQ(Ok("close " + chan), "");

    chan = Open({"sh", "-c", "head -c " + count + "; exit 3"}, kBoth);
    ASSERT_FALSE(chan.empty());
    EXPECT_EQ(Ok(RoundTripScript(chan, n)), "200000 1");
    EXPECT_EQ(Err("close " + chan), "child process exited abnormally");
    EXPECT_EQ(Ok("lreplace $errorCode 1 1"), "CHILDSTATUS 3");
}

TEST_F(Pipes, ByteByByteChildDoesNotStallTheReader) {
    /* The child writes one byte and then waits for a line: a read that waited for more than
     * the byte would never return. */
    std::string chan = Open({"sh", "-c", "printf x; read line; printf \"[$line]\""}, kBoth);
    ASSERT_FALSE(chan.empty());
    EXPECT_EQ(Ok("set f " + chan + "\n"
                  "fconfigure $f -blocking 0\n"
                  "fileevent $f readable {set ready 1}\n"
                  "vwait ready\n"
                  "set first [read $f]\n"
                  "fconfigure $f -blocking 1 -translation {auto lf}\n"
                  "fileevent $f readable {}\n"
                  "puts $f go\n"
                  "flush $f\n"
                  "list $first [read $f]"),
              "x {[go]}");
    EXPECT_EQ(Ok("close " + chan), "");
}

TEST_F(Pipes, ChildThatExitsBeforeReadingItsInput) {
    /* Writes fail once the child is gone; the failure is reported (not lost) to the writes
     * that follow, and close returns. */
    struct Case {
        const char *name;
        const char *script;
    } cases[] = {
        {"blocking",
         "set code 0\n"
         "for {set i 0} {$i < 50 && $code == 0} {incr i} {\n"
         "    set code [catch {puts $f $data; flush $f} msg]\n"
         "}\n"
         "set result [list $code $msg]"},
        {"non-blocking",
         "fconfigure $f -blocking 0\n"
         "fileevent $f writable {\n"
         "    if {[catch {puts $f $data; flush $f} msg]} {set result [list 1 $msg]}\n"
         "}\n"
         "vwait result\n"
         "set result"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string chan = Open({"sh", "-c", "exit 0"}, kWrite);
        ASSERT_FALSE(chan.empty());
        std::string result = Ok("set f " + chan + "; set data [string repeat x 100000]\n" + c.script);
        EXPECT_EQ(Ok("lindex {" + result + "} 0"), "1");
        EXPECT_EQ(Ok("string match {error * \"" + chan + "\": broken pipe} [lindex {" + result + "} 1]"), "1")
            << result;
        Eval("close " + chan);
        EXPECT_EQ(Ok("file channels " + chan), "");
    }
}

TEST_F(Pipes, ChildrenSeeEndOfFileWhileOtherPipesAreOpen) {
    /* Each child holds only its own ends: closing the first channel ends its child even
     * though a second child was started after it. */
    std::string first = Open({"cat"}, kBoth);
    std::string second = Open({"cat"}, kBoth);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(Ok("puts " + first + " one; flush " + first + "; gets " + first), "one");
    EXPECT_EQ(Ok("close " + first), "");
    EXPECT_EQ(Ok("puts " + second + " two; flush " + second + "; gets " + second), "two");
    EXPECT_EQ(Ok("close " + second), "");
}

TEST_F(Pipes, CloseWritesBufferedOutputAndReportsTheChild) {
    std::string chan = Open({"sh", "-c", "wc -c >&2; exit 2"}, kWrite);
    ASSERT_FALSE(chan.empty());
    Ok("fconfigure " + chan + " -translation binary; puts -nonewline " + chan + " [string repeat y 70000]");
    EXPECT_EQ(Err("close " + chan), "70000");
    EXPECT_EQ(Ok("lreplace $errorCode 1 1"), "CHILDSTATUS 2");
}

TEST_F(Pipes, PidListsTheChildren) {
    std::string chan = Open({"cat", "|", "cat"}, kBoth);
    ASSERT_FALSE(chan.empty());
    EXPECT_EQ(Ok("llength [pid " + chan + "]"), "2");
    EXPECT_EQ(Ok("close " + chan), "");
}

TEST_F(Pipes, TemporaryFileIsPrivateAndGoesAwayWhenClosed) {
    char dir[] = "/tmp/pipes-unit-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string oldTmp = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "";
    setenv("TMPDIR", dir, 1);
    KelFile file = KelpCreateTempFile("a\nb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(strncmp(file->fname, "C:", 2), 0);
    std::string path = file->fname + 2;
    EXPECT_EQ(path.compare(0, strlen(dir) + 4, std::string(dir) + "/Kel"), 0) << path;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 4); /* "a\r\nb" */
    EXPECT_EQ(KelpCloseFile(file), 0);
    EXPECT_NE(stat(path.c_str(), &st), 0);
    if (oldTmp.empty()) {
        unsetenv("TMPDIR");
    } else {
        setenv("TMPDIR", oldTmp.c_str(), 1);
    }
    rmdir(dir);
}

TEST_F(Pipes, RedirectionsToAndFromChannels) {
    /* >@ and 2>@ hand a channel's handle to the child: the output reaches the channel's
     * other end; <@ reads from a channel; the wrong direction is refused. */
    std::string sink = Open({"cat"}, kBoth);
    std::string source = Open({"printf", "abc"}, KEL_STDOUT | KEL_STDERR | KEL_ENFORCE_MODE);
    ASSERT_FALSE(sink.empty());
    ASSERT_FALSE(source.empty());
    struct Case {
        std::string script;
        std::string expected;
    } cases[] = {
        {"exec echo out >@ " + sink + "; gets " + sink, "out"},
        {"exec sh -c {echo err >&2} 2>@ " + sink + "; gets " + sink, "err"},
        {"exec sh -c {echo both; echo both-err >&2} >&@" + sink + "; list [gets " + sink + "] [gets " + sink + "]",
         "both both-err"},
        {"exec cat <@ " + source, "abc"},
        {"list [catch {exec echo >@ " + source + "} msg] $msg",
         "1 {channel \"" + source + "\" wasn't opened for writing}"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Ok(c.script), c.expected) << c.script;
    }
    EXPECT_EQ(Ok("close " + source), "");
    EXPECT_EQ(Ok("close " + sink), "");
}

TEST_F(Pipes, ReaderThatLosesItsHandleWakesTheRead) {
    std::string chan = Open({"cat"}, kBoth);
    ASSERT_FALSE(chan.empty());
    ClientData handle;
    ASSERT_EQ(Kel_GetChannelHandle(Kel_GetChannel(interp, chan.c_str(), nullptr), KEL_READABLE, &handle), KEL_OK);
    /* The handle goes away under the reader: a blocking read fails instead of waiting. */
    ASSERT_EQ(DosClose(static_cast<HFILE>(reinterpret_cast<uintptr_t>(handle))), NO_ERROR);
    EXPECT_EQ(Err("read " + chan), "error reading \"" + chan + "\": bad file number");
    EXPECT_EQ(Eval("close " + chan), KEL_ERROR); /* closing the lost handle fails */
}
