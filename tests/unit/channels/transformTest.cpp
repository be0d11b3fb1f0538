// The transform layer: data passing through a script both ways, the script's control of
// read sizes, its buffered results at end of file, the order of its operations, and failures.
#include "channelFixture.h"

#include <cerrno>

// Puts a script transform on top of a memory channel. Commands keep using the memory channel's
// name and act on the top of the stack, while mc->written and mc->reads show what passed below the
// script.
class Transform : public Channels {
  protected:
    MemChannel *Stacked(int mode, const std::string &xformMode) {
        MemChannel *mc = Make(mode);
        // The log is emptied before stacking, so it begins with the create operations of the new
        // transform. A test that wants only later operations empties it again.
        EXPECT_EQ(Ok("set xformLog {}; testchan transform " + mc->name + " {testxform " + xformMode + "}"),
                  "");
        return mc;
    }
    std::string Log() { return Ok("set xformLog"); }
};

TEST_F(Transform, AnIdentityScriptLeavesTheChannelAsItWas) {
    MemChannel *mc = Stacked(RW, "identity");
    EXPECT_EQ(Log(), "create/write create/read");
    EXPECT_EQ(std::string(Kel_ChannelName(Kel_GetChannelType(Kel_GetTopChannel(mc->chan)))),
              "transform");
    mc->Feed("line one\nline two\n");
    EXPECT_EQ(Ok("gets " + mc->name), "line one");
    EXPECT_EQ(Ok("gets " + mc->name), "line two");
    EXPECT_EQ(Ok("gets " + mc->name + " x"), "-1");
    EXPECT_EQ(Ok("eof " + mc->name), "1");
    EXPECT_EQ(Ok("puts " + mc->name + " out; flush " + mc->name), "");
    EXPECT_EQ(mc->written, "out\r\n");
    EXPECT_EQ(Ok("fconfigure " + mc->name + " -peer"), "memory");
    EXPECT_EQ(Ok("fconfigure " + mc->name + " -peer near; fconfigure " + mc->name + " -peer"), "near");
}

TEST_F(Transform, WrittenAndReadDataPassThroughTheScript) {
    MemChannel *mc = Stacked(RW, "upper");
    mc->Feed("abc\ndef");
    EXPECT_EQ(Ok("gets " + mc->name), "ABC");
    EXPECT_EQ(Ok("read " + mc->name), "DEF");
    EXPECT_EQ(Ok("puts -nonewline " + mc->name + " xyz; flush " + mc->name), "");
    EXPECT_EQ(mc->written, "XYZ");
}

TEST_F(Transform, ALongerReadResultIsDeliveredWithoutReadingBelow) {
    MemChannel *mc = Stacked(KEL_READABLE, "double");
    mc->Feed("ab");
    // The script turns "ab" into "aabb" and one character is taken, so "abb" stays held above the
    // driver.
    EXPECT_EQ(Ok("read " + mc->name + " 1"), "a");
    size_t readsBelow = mc->reads.size();
    EXPECT_EQ(Ok("read " + mc->name + " 3"), "abb");
    EXPECT_EQ(mc->reads.size(), readsBelow);
}

TEST_F(Transform, QueryMaxReadLimitsEveryReadBelow) {
    MemChannel *mc = Stacked(KEL_READABLE, "one");
    mc->Feed("hello\n");
    EXPECT_EQ(Ok("gets " + mc->name), "hello");
    // Without this check the loop would also pass on an empty list.
    ASSERT_FALSE(mc->reads.empty());
    for (int n : mc->reads) {
        EXPECT_EQ(n, 1);
    }
}

TEST_F(Transform, FlushReadRunsOnceAtTheEndAndItsDataComesFirst) {
    MemChannel *mc = Stacked(KEL_READABLE, "hold");
    mc->Feed("held line one\nheld line two\n");
    EXPECT_EQ(Ok("gets " + mc->name), "held line one");
    EXPECT_EQ(Ok("gets " + mc->name), "held line two");
    EXPECT_EQ(Ok("gets " + mc->name + " x"), "-1");
    EXPECT_EQ(Ok("eof " + mc->name), "1");
    // Only one flush/read appears, although input was asked for again after the end was reached.
    EXPECT_EQ(Log(), "create/read query/maxRead read query/maxRead flush/read query/maxRead "
                     "query/maxRead");
    // flush/read has already run at end of file, so closing leaves only delete/read. A channel
    // closed before its end still gets the flush, as the next test shows.
    ASSERT_EQ(Ok("set xformLog {}; close " + mc->name), "");
    EXPECT_EQ(Log(), "delete/read");
}

TEST_F(Transform, ClosingRunsTheFlushesThenTheDeletes) {
    MemChannel *mc = Stacked(RW, "tail");
    // The data is still buffered when the log is emptied, so its write is logged during close,
    // ahead of the flushes.
    ASSERT_EQ(Ok("puts -nonewline " + mc->name + " data; set xformLog {}; close " + mc->name), "");
    EXPECT_EQ(Log(), "write flush/write flush/read delete/write delete/read");
    EXPECT_EQ(mc->written, "data<flush/write>");
    EXPECT_EQ(mc->closes, 1);
}

TEST_F(Transform, AFailingWriteIsAnErrorAndWritesNoMessage) {
    MemChannel *mc = Stacked(KEL_WRITABLE, "fail-write");
    // A failure in the script reaches the caller as the message for EINVAL.
    EXPECT_EQ(Err("puts " + mc->name + " data; flush " + mc->name),
              "error flushing \"" + mc->name + "\": invalid argument");
    EXPECT_EQ(mc->written, "");
}

TEST_F(Transform, AFailingReadIsAnError) {
    MemChannel *mc = Stacked(KEL_READABLE, "fail-read");
    mc->Feed("data\n");
    EXPECT_EQ(Err("gets " + mc->name), "error reading \"" + mc->name + "\": invalid argument");
}

TEST_F(Transform, AFailingCreateLeavesTheChannelUnstacked) {
    MemChannel *mc = Make(RW);
    EXPECT_EQ(Eval("set xformLog {}; testchan transform " + mc->name + " {testxform fail-create/read}"),
              KEL_ERROR);
    // delete/write comes twice: once right after create/read fails, to undo the finished write
    // side, and again after the flushes, when the layer is taken down. A script must bear being
    // deleted twice and being flushed after a failed create.
    EXPECT_EQ(Ok("set xformLog"),
              "create/write create/read delete/write flush/write flush/read delete/write delete/read");
    EXPECT_EQ(Kel_GetTopChannel(mc->chan), mc->chan);
    mc->Feed("plain\n");
    EXPECT_EQ(Gets(mc->chan), "plain");
}

TEST_F(Transform, SeekingClearsWhatTheScriptHolds) {
    MemChannel *mc = Stacked(KEL_READABLE, "double");
    mc->Feed("xy");
    EXPECT_EQ(Ok("read " + mc->name + " 1"), "x");
    Ok("set xformLog {}");
    EXPECT_EQ(Ok("seek " + mc->name + " 0; tell " + mc->name), "0");
    EXPECT_EQ(Log(), "clear/read");
    mc->Feed("z");
    // Of "xxyy" three characters were still held at the seek; had they survived, the answer would
    // begin with "xyy".
    EXPECT_EQ(Ok("read " + mc->name), "zz");
}

TEST_F(Transform, ResultsHeldByTheScriptFireReadableEvents) {
    MemChannel *mc = Stacked(KEL_READABLE, "double");
    mc->againWhenEmpty = true;
    SetOption(mc->chan, "-blocking", "0");
    mc->Feed("ab");
    EXPECT_EQ(Ok("read " + mc->name + " 1"), "a");
    ASSERT_EQ(Ok("set got {}; fileevent " + mc->name + " readable {append got [read " + mc->name +
                  " 1]}"),
              "");
    // Each event reads one character, so three of them complete "abb". The limit of 50 passes
    // keeps the loop from running on when events bring no data.
    for (int i = 0; i < 50 && Ok("set got").size() < 3; i++) {
        Kel_DoOneEvent(KEL_ALL_EVENTS);
    }
    EXPECT_EQ(Ok("set got"), "abb");
}

TEST_F(Transform, TheTransformNeedsAChannelAndAnInterpreter) {
    Kel_Obj *cmd = Kel_NewStringObj("testxform identity", -1);
    // The object is passed to two calls, so the test keeps a reference of its own until both are
    // done.
    Kel_IncrRefCount(cmd);
    EXPECT_EQ(KelChannelTransform(interp, NULL, cmd), KEL_ERROR);
    MemChannel *mc = Make(RW);
    EXPECT_EQ(KelChannelTransform(NULL, mc->chan, cmd), KEL_ERROR);
    Kel_DecrRefCount(cmd);
}
