// Channel options with their prefixes, values and messages, blocking modes of every layer,
// seek and tell with buffered data, and the buffer size.
#include "channelFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

// A prefix is accepted once it fits a single generic option: "-bl" is enough for -blocking, but
// "-buffering" and "-buffersize" differ only from their eighth letter on, so they need "-bufferi"
// and "-buffers".
TEST_F(Channels, OptionNamesNeedTheirShortestPrefix) {
    MemChannel *mc = Make();
    struct Case {
        const char *name;
        const char *value;
    } cases[] = {
        {"-bl", "1"},           {"-blocking", "1"},   {"-bufferi", "full"}, {"-buffers", "4096"},
        {"-en", "identity"},    {"-eo", "{} {}"},     {"-t", "auto crlf"},  {"-translation", "auto crlf"},
        {"-peer", "memory"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Option(mc->chan, c.name), c.value) << c.name;
    }
    /* Too short or ambiguous names go to the driver, which knows only -peer. */
    const char *driverNames[] = {"-b", "-buffer", "-e", "-x", "-blockingx"};
    // "-b" and "-buffer" fit several options, "-e" fits two, and "-blockingx" is longer than the
    // name it starts with, so none of them selects a generic option.
    for (const char *name : driverNames) {
        // The result is emptied for each name, so that the message of the name before cannot mix
        // with the one being compared.
        Kel_ResetResult(interp);
        EXPECT_EQ(Option(mc->chan, name),
                  std::string("ERROR bad option \"") + name +
                      "\": should be one of -blocking, -buffering, -buffersize, -encoding, "
                      "-eofchar, -translation, or -peer")
            << name;
    }
}

TEST_F(Channels, BadOptionsOfAChannelWithoutDriverOptionsListTheGenericOnes) {
    // Both procedures are removed because the two checks below take different paths: Option asks
    // for the value, while fconfigure with a value tries to set it. The message must be the same,
    // with "or" now before the last generic name.
    MemChannel *mc = Make(RW, [](Kel_ChannelType &t) {
        t.getOptionProc = nullptr;
        t.setOptionProc = nullptr;
    });
    const std::string message = "bad option \"-peer\": should be one of -blocking, -buffering, "
                                "-buffersize, -encoding, -eofchar, or -translation";
    EXPECT_EQ(Option(mc->chan, "-peer"), "ERROR " + message);
    EXPECT_EQ(Err("fconfigure " + mc->name + " -peer x"), message);
    // An empty name asks for the whole list of names and values. The channel is open both ways, so
    // -eofchar and -translation report a pair: input first, then output.
    EXPECT_EQ(Option(mc->chan, ""),
              "-blocking 1 -buffering full -buffersize 4096 -encoding identity -eofchar {{} {}} "
              "-translation {auto crlf}");
    errno = 0;
    // The call must cope without an interpreter to hold the message; the error code and errno are
    // then the only report.
    EXPECT_EQ(Kel_BadChannelOption(NULL, "-x", NULL), KEL_ERROR);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(Channels, FconfigureSetsAndReportsTheOptions) {
    MemChannel *mc = Make();
    const std::string c = mc->name;
    // The cases share one channel and build on each other, so their order matters. After "auto
    // crlf", {cr {}} changes only the input side and gives "cr crlf"; then {{} lf} changes only
    // the output side and gives "cr lf". An empty element keeps its side as it was.
    struct Case {
        std::string script;
        std::string result;
    } cases[] = {
        {"fconfigure " + c + " -translation binary; fconfigure " + c + " -encoding", "binary"},
        {"fconfigure " + c + " -translation", "lf lf"},
        {"fconfigure " + c + " -translation auto; fconfigure " + c + " -translation", "auto crlf"},
        {"fconfigure " + c + " -translation {cr {}}; fconfigure " + c + " -translation", "cr crlf"},
        {"fconfigure " + c + " -translation {{} lf}; fconfigure " + c + " -translation", "cr lf"},
        {"fconfigure " + c + " -translation platform; fconfigure " + c + " -translation",
         "crlf crlf"},
        {"fconfigure " + c + " -eofchar {}; fconfigure " + c + " -eofchar", "{} {}"},
        {"fconfigure " + c + " -eofchar {a b}; fconfigure " + c + " -eofchar", "a b"},
        {"fconfigure " + c + " -eofchar xyz; fconfigure " + c + " -eofchar", "x x"},
        {"fconfigure " + c + " -buffersize 5; fconfigure " + c + " -buffersize", "4096"},
        {"fconfigure " + c + " -buffersize 100; fconfigure " + c + " -buffersize", "100"},
        {"fconfigure " + c + " -buffersize 2000000; fconfigure " + c + " -buffersize", "4096"},
        {"fconfigure " + c + " -buffering l; fconfigure " + c + " -buffering", "line"},
        {"fconfigure " + c + " -buffering n; fconfigure " + c + " -buffering", "none"},
        {"fconfigure " + c + " -buffering full -blocking no; fconfigure " + c, 
         "-blocking 0 -buffering full -buffersize 4096 -encoding binary -eofchar {x x} "
         "-translation {crlf crlf} -peer memory"},
        {"fconfigure " + c + " -encoding utf-8 -peer far; fconfigure " + c + " -peer", "far"},
        {"fconfigure " + c + " -encoding {}; fconfigure " + c + " -encoding", "binary"},
        {"fconfigure " + c + " -blocking 1; fconfigure " + c + " -bl", "1"},
    };
    for (const Case &k : cases) {
        // A buffer size out of range puts back 4096 rather than keeping the old value: the channel
        // is at 100 when 2000000 is tried, and 4096 is reported. An -eofchar of "xyz" uses only
        // its first character, for both directions. The full listing still shows the binary
        // encoding from the first case, so later translation changes left it alone.
        EXPECT_EQ(Ok(k.script), k.result) << k.script;
    }
}

TEST_F(Channels, FconfigureReportsBadValuesExactly) {
    MemChannel *mc = Make();
    const std::string c = mc->name;
    // None of these scripts may succeed. They cover a wrong argument count, an unknown channel, a
    // bad value for a generic option, and an option name that the driver does not know either.
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"fconfigure", "wrong # args: should be \"fconfigure channelId ?optionName? ?value? "
                       "?optionName value?...\""},
        {"fconfigure " + c + " -blocking 1 -buffering",
         "wrong # args: should be \"fconfigure channelId ?optionName? ?value? ?optionName "
         "value?...\""},
        {"fconfigure nosuch", "can not find channel named \"nosuch\""},
        {"fconfigure " + c + " -buffering sometimes",
         "bad value for -buffering: must be one of full, line, or none"},
        {"fconfigure " + c + " -buffering {}",
         "bad value for -buffering: must be one of full, line, or none"},
        {"fconfigure " + c + " -eofchar {a b c}",
         "bad value for -eofchar: should be a list of zero, one, or two elements"},
        {"fconfigure " + c + " -translation {}",
         "bad value for -translation: must be a one or two element list"},
        {"fconfigure " + c + " -translation {lf lf lf}",
         "bad value for -translation: must be a one or two element list"},
        {"fconfigure " + c + " -translation sideways",
         "bad value for -translation: must be one of auto, binary, cr, lf, crlf, or platform"},
        {"fconfigure " + c + " -translation {lf sideways}",
         "bad value for -translation: must be one of auto, binary, cr, lf, crlf, or platform"},
        {"fconfigure " + c + " -blocking maybe", "expected boolean value but got \"maybe\""},
        {"fconfigure " + c + " -encoding nosuch", "unknown encoding \"nosuch\""},
        {"fconfigure " + c + " -translation \"{\"", "unmatched open brace in list"},
        {"fconfigure " + c + " -nosuch", "bad option \"-nosuch\": should be one of -blocking, "
                                         "-buffering, -buffersize, -encoding, -eofchar, "
                                         "-translation, or -peer"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(Err(k.script), k.message) << k.script;
    }
    /* An input error leaves the output side as it was. */
    Ok("fconfigure " + c + " -translation {lf lf}");
    // The output element "cr" is valid by itself, but the input element is checked first and
    // fails, so neither side changes and the next check still finds "lf lf".
    EXPECT_EQ(Err("fconfigure " + c + " -translation {sideways cr}"),
              "bad value for -translation: must be one of auto, binary, cr, lf, crlf, or platform");
    EXPECT_EQ(Ok("fconfigure " + c + " -translation"), "lf lf");
    /* Without an interpreter a bad buffering value is ignored. */
    EXPECT_EQ(Kel_SetChannelOption(NULL, mc->chan, "-buffering", "bad"), KEL_OK);
}

TEST_F(Channels, ChangingTheInputTranslationForgetsAPendingCr) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->againWhenEmpty = true;
    SetOption(mc->chan, "-blocking", "0");
    mc->Feed("a\r");
    // The line ended at the "\r", so the channel would now drop a "\n" that comes next.
    EXPECT_EQ(Gets(mc->chan), "a");
    SetOption(mc->chan, "-translation", "lf");
    mc->Feed("\nb\n");
    // After the change to "lf" the "\n" is a line end in its own right and gives an empty line.
    // Had the pending "\r" been kept, the first line read here would be "b".
    EXPECT_EQ(Gets(mc->chan), "");
    EXPECT_EQ(Gets(mc->chan), "b");
}

TEST_F(Channels, BlockingModeIsSetOnEveryLayer) {
    MemChannel *bottom = Make();
    // This driver record lives on the stack, and the stacked layer uses both it and its type, so
    // the layer must be taken off again before the test returns.
    MemChannel upper;
    Kel_Channel top = Kel_StackChannel(interp, &upper.type, &upper, RW, bottom->chan);
    ASSERT_NE(top, nullptr);
    SetOption(bottom->chan, "-blocking", "0");
    // The option was set through the bottom channel, yet each of the two drivers got the mode call
    // exactly once.
    EXPECT_EQ(upper.blockModes, std::vector<int>{KEL_MODE_NONBLOCKING});
    EXPECT_EQ(bottom->blockModes, std::vector<int>{KEL_MODE_NONBLOCKING});
    EXPECT_EQ(Option(bottom->chan, "-blocking"), "0");
    // With one layer refusing the change the command fails, and the reported mode must stay the
    // old one, because the stack as a whole did not switch.
    bottom->blockModeError = EIO;
    EXPECT_EQ(Err("fconfigure " + bottom->name + " -blocking 1"),
              "error setting blocking mode: I/O error");
    EXPECT_EQ(Option(bottom->chan, "-blocking"), "0");
    // The failure is switched off again before unstacking, so that it cannot affect the clean-up.
    bottom->blockModeError = 0;
    Kel_UnstackChannel(interp, bottom->chan);
}

TEST_F(Channels, SeekDiscardsBufferedInputAndCountsItFromTheCurrentPosition) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->Feed("0123456789abcdefghij");
    EXPECT_EQ(Read(mc->chan, 10), "0123456789");
    /* The driver is at 20; ten bytes are buffered. */
    EXPECT_EQ(Kel_Tell(mc->chan), 10);
    EXPECT_EQ(Ok("tell " + mc->name), "10");
    EXPECT_EQ(Kel_Seek(mc->chan, 2, SEEK_CUR), 12);
    EXPECT_EQ(Kel_InputBuffered(mc->chan), 0);
    // The caller counts from position 10 but the driver stands at 20, so the ten unread bytes are
    // subtracted: 2 - 10 = -8, and 20 - 8 = 12. Passing on the 2 unchanged would have led to 22.
    EXPECT_EQ(mc->seeks.back(), (std::pair<long, int>(-8, SEEK_CUR)));
    EXPECT_EQ(Ok("seek " + mc->name + " 3 start; tell " + mc->name), "3");
    mc->endPosition = 100;
    // Offsets from the end are counted from the value set above: 100 - 1 = 99. The next seek goes
    // one further with the origin shortened to "c", to 100.
    EXPECT_EQ(Ok("seek " + mc->name + " -1 end; tell " + mc->name), "99");
    EXPECT_EQ(Ok("seek " + mc->name + " 1 c; tell " + mc->name), "100");
    // The target would be 100 - 200 = -100. A position before the start is refused and reported as
    // an error of the script.
    EXPECT_EQ(Err("seek " + mc->name + " -200 current"),
              "error during seek on \"" + mc->name + "\": invalid argument");
    EXPECT_EQ(Err("seek " + mc->name + " 0 middle"),
              "bad origin \"middle\": must be start, current, or end");
    EXPECT_EQ(Err("seek " + mc->name + " x"), "expected integer but got \"x\"");
}

TEST_F(Channels, TellCountsOutputNotYetWritten) {
    MemChannel *mc = Make(KEL_WRITABLE);
    Kel_Write(mc->chan, "12345", -1);
    // The driver is still at 0 and five bytes wait in the output buffer, so the position the
    // caller sees is 0 + 5.
    EXPECT_EQ(Kel_Tell(mc->chan), 5);
    EXPECT_EQ(mc->written, "");
    /* A seek writes it first. */
    EXPECT_EQ(Kel_Seek(mc->chan, 0, SEEK_END), 0);
    EXPECT_EQ(mc->written, "12345");
}

TEST_F(Channels, SeekFailsWithInputAndOutputBufferedOrWithoutASeekProcedure) {
    MemChannel *mc = Make();
    mc->Feed("abc\ndef\n");
    // The line read leaves "def\n" buffered as input, and the write below adds buffered output.
    // Input moves the caller's position behind the driver's and output moves it ahead, so with
    // both no single position can be given and both calls fail with EFAULT.
    EXPECT_EQ(Gets(mc->chan), "abc");
    Kel_Write(mc->chan, "x", 1);
    errno = 0;
    EXPECT_EQ(Kel_Seek(mc->chan, 0, SEEK_SET), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(Kel_Tell(mc->chan), -1);
    EXPECT_EQ(errno, EFAULT);

    MemChannel *pipe = Make(RW, [](Kel_ChannelType &t) { t.seekProc = nullptr; });
    errno = 0;
    EXPECT_EQ(Kel_Seek(pipe->chan, 0, SEEK_SET), -1);
    EXPECT_EQ(errno, EINVAL);
    // The script command returns -1 as an ordinary result and raises no error, so a caller has to
    // check for the value.
    EXPECT_EQ(Ok("tell " + pipe->name), "-1");
}

TEST_F(Channels, SeekOnANonBlockingChannelRunsBlockingAndRestoresTheMode) {
    MemChannel *mc = Make(KEL_WRITABLE);
    SetOption(mc->chan, "-blocking", "0");
    // Setting the option has already logged a mode change; clearing the log leaves only the calls
    // made by the seek.
    mc->blockModes.clear();
    Kel_Write(mc->chan, "data", -1);
    EXPECT_EQ(Kel_Seek(mc->chan, 0, SEEK_SET), 0);
    EXPECT_EQ(mc->written, "data");
    // The channel is made blocking so that the buffered "data" is fully written before the
    // position moves, and is set back to non-blocking afterwards.
    EXPECT_EQ(mc->blockModes, (std::vector<int>{KEL_MODE_BLOCKING, KEL_MODE_NONBLOCKING}));
    EXPECT_EQ(Option(mc->chan, "-blocking"), "0");
}

// The bounds 10 and 1024 * 1024 are themselves accepted; 5 and twice the upper bound are not. The
// refused calls are made while the size is still 4096, so they show only that no such size is
// taken over.
TEST_F(Channels, BufferSizeCallsIgnoreSizesOutOfRange) {
    MemChannel *mc = Make();
    Kel_SetChannelBufferSize(mc->chan, 5);
    EXPECT_EQ(Kel_GetChannelBufferSize(mc->chan), 4096);
    Kel_SetChannelBufferSize(mc->chan, 2 * 1024 * 1024);
    EXPECT_EQ(Kel_GetChannelBufferSize(mc->chan), 4096);
    Kel_SetChannelBufferSize(mc->chan, 10);
    EXPECT_EQ(Kel_GetChannelBufferSize(mc->chan), 10);
    Kel_SetChannelBufferSize(mc->chan, 1024 * 1024);
    EXPECT_EQ(Kel_GetChannelBufferSize(mc->chan), 1024 * 1024);
}

TEST_F(Channels, ChangingTheEncodingConvertsBufferedBytesAnew) {
    MemChannel *mc = Make(KEL_READABLE);
    SetOption(mc->chan, "-encoding", "utf-8");
    mc->Feed("one\n\xC3\xA9\n");
    // This read brings the whole chunk into the buffer, so the two bytes of the second line are
    // waiting there undecoded when the encoding changes.
    EXPECT_EQ(Gets(mc->chan), "one");
    SetOption(mc->chan, "-encoding", "binary");
    EXPECT_EQ(ReadChars(mc->chan, -1), "\xC3\xA9\n");
}

TEST_F(Channels, AnEscapeEncodingWithAMissingSubTableIsRefusedWithAMessage) {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the six
    // X characters.
    char dir[] = "/tmp/kelchan.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string encodingDir = std::string(dir) + "/encoding";
    ASSERT_EQ(mkdir(encodingDir.c_str(), 0700), 0);
    std::string file = encodingDir + "/t-broken.enc";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The file lists two tables, each with its escape sequence. The first exists and the second
    // does not, so the encoding cannot be loaded completely.
    fputs("# escape file naming a table that does not exist\nE\nascii \\x1b(B\nno-such-table \\x1b$B\n", f);
    fclose(f);
    Kel_Obj *dirPtr = Kel_NewStringObj(dir, -1);
    // The library path now holds only the temporary directory, so the encoding is looked up in its
    // "encoding" folder.
    KelSetLibraryPath(Kel_NewListObj(1, &dirPtr));

    MemChannel *mc = Make();
    // These checks use EXPECT and not ASSERT, so the temporary files are removed even when one of
    // them fails.
    EXPECT_EQ(Err("fconfigure " + mc->name + " -encoding t-broken"),
              "invalid encoding file \"t-broken\"");
    // The refused encoding must leave the channel with the one it had.
    EXPECT_EQ(Option(mc->chan, "-encoding"), "identity");
    // The order matters: rmdir removes only empty directories, so the file goes first, then the
    // inner directory, then the outer one.
    unlink(file.c_str());
    rmdir(encodingDir.c_str());
    rmdir(dir);
}
