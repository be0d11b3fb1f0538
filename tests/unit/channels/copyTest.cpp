// Copies between channels: in the foreground with and without a size, in the background
// with a completion script, their errors, and what a copy does to both channels meanwhile.
#include "channelFixture.h"

#include <cerrno>

namespace {

// The repeating alphabet makes lost or swapped pieces visible, and a shorter result is a prefix of
// a longer one, which the test of a background size relies on.
std::string Big(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += (char)('a' + i % 26);
    }
    return s;
}

/* Waits for a variable; a timer ends a wait that would never end, so that a broken copy
 * fails the test instead of hanging it. */
std::string Wait(const std::string &var) {
    // The script's result is the variable's value, or "timeout" after 20000 ms. vwait needs a
    // write made while it waits, which fits a background copy because its script runs from the
    // event loop.
    return "set guard [after 20000 {set " + var + " timeout}]; vwait " + var + "; after cancel $guard; set " +
           var;
}

} // namespace

TEST_F(Channels, AForegroundCopyReturnsTheCountAndRestoresTheModes) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    std::string data = Big(10000);
    // The input arrives as 3000 and then 7000 bytes, so one read cannot satisfy the copy.
    in->Feed(data.substr(0, 3000));
    in->Feed(data.substr(3000));
    // Settings that differ from those a foreground copy would want, so that finding them again
    // afterwards shows they were restored.
    SetOption(in->chan, "-blocking", "0");
    SetOption(out->chan, "-buffering", "line");
    SetOption(out->chan, "-translation", "lf");
    EXPECT_EQ(Ok("fcopy " + in->name + " " + out->name), "10000");
    EXPECT_EQ(out->written, data);
    EXPECT_EQ(Option(in->chan, "-blocking"), "0");
    EXPECT_EQ(Option(out->chan, "-buffering"), "line");
    // No copy state may stay attached, as it marks the channel as busy.
    EXPECT_EQ(State(in->chan)->csPtr, nullptr);
}

TEST_F(Channels, ASizeLimitsTheCopy) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    in->Feed("0123456789");
    EXPECT_EQ(Ok("fcopy " + in->name + " " + out->name + " -size 0"), "0");
    // An abbreviated switch is accepted. The six characters left after these four remain readable,
    // which is why the next copy, asking for 100, returns 6.
    EXPECT_EQ(Ok("fcopy " + in->name + " " + out->name + " -s 4"), "4");
    EXPECT_EQ(out->written, "0123");
    EXPECT_EQ(Ok("fcopy " + in->name + " " + out->name + " -size 100"), "6");
    EXPECT_EQ(out->written, "0123456789");
}

TEST_F(Channels, CopiesTranslateBothSides) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    in->Feed("a\r\nb\rc\n");
    // The input's three kinds of line end each become one newline, so 7 bytes read count as 6
    // characters. The output then writes 9 bytes, since every newline becomes CR LF; the count
    // returned is neither byte total.
    EXPECT_EQ(Ok("fcopy " + in->name + " " + out->name), "6");
    EXPECT_EQ(out->written, "a\r\nb\r\nc\r\n");
}

TEST_F(Channels, FcopyChecksItsArgumentsAndChannels) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    const std::string usage =
        "wrong # args: should be \"fcopy input output ?-size size? ?-command callback?\"";
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"fcopy " + in->name, usage},
        {"fcopy " + in->name + " " + out->name + " -size", usage},
        {"fcopy " + in->name + " " + out->name + " -size 1 -command", usage},
        {"fcopy " + out->name + " " + out->name,
         "channel \"" + out->name + "\" wasn't opened for reading"},
        {"fcopy " + in->name + " " + in->name, "channel \"" + in->name + "\" wasn't opened for writing"},
        {"fcopy nosuch " + out->name, "can not find channel named \"nosuch\""},
        {"fcopy " + in->name + " " + out->name + " -bogus 1",
         "bad switch \"-bogus\": must be -size or -command"},
        {"fcopy " + in->name + " " + out->name + " -size x", "expected integer but got \"x\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Err(c.script), c.message) << c.script;
    }
}

TEST_F(Channels, ReadAndWriteErrorsOfAForegroundCopyNameTheirChannel) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    in->Feed("abc");
    in->Fail(EIO);
    EXPECT_EQ(Err("fcopy " + in->name + " " + out->name),
              "error reading \"" + in->name + "\": I/O error");
    EXPECT_EQ(Ok("set errorCode"), "POSIX EIO {I/O error}");
    // Fresh input gives the second copy something to write, so this time the error is the
    // output's.
    in->Feed("abc");
    out->OutFail(EPIPE);
    EXPECT_EQ(Err("fcopy " + in->name + " " + out->name),
              "error writing \"" + out->name + "\": broken pipe");
}

TEST_F(Channels, ABackgroundCopyCallsItsScriptOnceWithTheTotal) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    std::string data = Big(20000);
    // The input stalls after 5000 bytes, and the output first refuses and then takes just 100, so
    // the copy must stop and resume on both sides.
    in->Feed(data.substr(0, 5000));
    in->Again();
    in->Feed(data.substr(5000));
    out->OutAgain();
    out->OutAccept(100);
    SetOption(out->chan, "-translation", "lf");
    // fcopy returns at once with an empty result. The total is appended to the script, which runs
    // as "lappend done 20000"; a second call would leave two elements.
    ASSERT_EQ(Ok("set done {}; fcopy " + in->name + " " + out->name + " -command {lappend done}"), "");
    /* Both are busy while the copy runs. */
    EXPECT_EQ(Err("fcopy " + in->name + " " + out->name), "channel \"" + in->name + "\" is busy");
    EXPECT_EQ(Err("gets " + in->name), "error reading \"" + in->name + "\": file busy");
    EXPECT_EQ(Err("fconfigure " + out->name + " -blocking 1"),
              "unable to set channel options: background copy in progress");
    // Options can still be read during the copy, and -blocking reports the caller's value although
    // the copy has made the channel non-blocking.
    EXPECT_EQ(Option(out->chan, "-buffering"), "full");
    EXPECT_EQ(Option(in->chan, "-blocking"), "1");
    char buf[4];
    // The raw calls are not refused as busy, unlike gets above; zero bytes leave the copy's data
    // untouched.
    EXPECT_EQ(Kel_WriteRaw(out->chan, "", 0), 0);
    EXPECT_EQ(Kel_ReadRaw(in->chan, buf, 0), 0);
    ASSERT_EQ(Ok(Wait("done")), "20000");
    EXPECT_EQ(out->written, data);
    EXPECT_EQ(Option(in->chan, "-blocking"), "1");
    EXPECT_EQ(State(out->chan)->csPtr, nullptr);
    // Gives a wrongly repeated completion script the chance to run before the list is checked
    // again.
    Drain();
    EXPECT_EQ(Ok("set done"), "20000");
}

TEST_F(Channels, ABackgroundCopyWithASizeStopsThere) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    in->Feed(Big(9000));
    ASSERT_EQ(Ok("fcopy " + in->name + " " + out->name + " -size 5000 -command {set done}; " +
                 Wait("done")),
              "5000");
    EXPECT_EQ(out->written, Big(5000));
    // Input is read in blocks of 4096, so 5000 bytes take two blocks: 8192 - 5000 = 3192 bytes
    // stay buffered for later reads.
    EXPECT_EQ(Kel_InputBuffered(in->chan), 4096 * 2 - 5000);
}

TEST_F(Channels, ABackgroundCopyErrorGoesToTheScript) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    in->Feed(Big(5000));
    in->Fail(EIO);
    // On an error the script gets two words, the count copied before it and the message, and
    // lappend keeps them as two list elements.
    ASSERT_EQ(Ok("fcopy " + in->name + " " + out->name + " -command {lappend done}; " + Wait("done")),
              "5000 {error reading \"" + in->name + "\": I/O error}");
}

TEST_F(Channels, ClosingTheInputEndsABackgroundCopyWithoutItsScript) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    // An empty input now answers that it would block instead of ending the file, which keeps the
    // copy pending after "abc".
    in->againWhenEmpty = true;
    in->Feed("abc");
    ASSERT_EQ(Ok("fcopy " + in->name + " " + out->name + " -command {set done}"), "");
    Drain();
    EXPECT_EQ(out->written, "abc");
    ASSERT_EQ(Ok("close " + in->name), "");
    EXPECT_EQ(State(out->chan)->csPtr, nullptr);
    EXPECT_EQ(Option(out->chan, "-blocking"), "1");
    Drain();
    // The variable was not set beforehand, so its absence shows that the completion script did not
    // run.
    EXPECT_EQ(Err("set done"), "can't read \"done\": no such variable");
    // The output was released with the copy and takes ordinary writes again.
    EXPECT_EQ(Ok("puts -nonewline " + out->name + " more; flush " + out->name), "");
    EXPECT_EQ(out->written, "abcmore");
}

TEST_F(Channels, ACopyThatCannotSetTheInputModeFails) {
    MemChannel *in = Make(KEL_READABLE);
    MemChannel *out = Make(KEL_WRITABLE);
    in->blockModeError = EIO;
    EXPECT_EQ(Err("fcopy " + in->name + " " + out->name + " -command {set done}"),
              "error setting blocking mode: I/O error");
    // The failed start must not leave the input marked as busy.
    EXPECT_EQ(State(in->chan)->csPtr, nullptr);
    /* The output's failure puts the input back. */
    in->blockModeError = 0;
    out->blockModeError = EIO;
    // Forgets the mode changes of the first attempt, so the list checked below holds those of the
    // second alone.
    in->blockModes.clear();
    EXPECT_EQ(Err("fcopy " + in->name + " " + out->name + " -command {set done}"),
              "error setting blocking mode: I/O error");
    // The input had already gone non-blocking when the output refused, so the second entry is the
    // copy undoing its own change.
    EXPECT_EQ(in->blockModes, (std::vector<int>{KEL_MODE_NONBLOCKING, KEL_MODE_BLOCKING}));
}
