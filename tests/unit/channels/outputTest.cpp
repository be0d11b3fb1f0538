// Channel output: line-end translation at buffer boundaries, buffering modes, encodings,
// background flushing with its errors, the output EOF character and closing.
#include "channelFixture.h"

#include <cerrno>

namespace {

// Adds a carriage return before each newline and copies other characters as they are, so an
// existing "\r\n" becomes "\r\r\n". It is the reference result for a channel in crlf mode.
std::string Crlf(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

/* Every buffer handed to the driver was full, except the last one. */
void ExpectFullBuffers(const MemChannel *mc, size_t size) {
    // Comparing i + 1 with the size skips the last buffer and also keeps an empty list out of the
    // loop; size() - 1 would wrap around there.
    for (size_t i = 0; i + 1 < mc->writes.size(); i++) {
        EXPECT_EQ(mc->writes[i].size(), size) << "buffer " << i;
    }
}

} // namespace

// The text is 26 letters and two newlines, so 30 bytes after translation and exactly three buffers
// of 10. A newline at position 9 puts its '\r' in the last byte of the first buffer and its '\n'
// in the second; position 19 does the same at the next boundary. All four ways of writing must
// give the same bytes.
TEST_F(Channels, CrlfPairsSplitAtEveryBufferBoundaryLoseAndDoubleNothing) {
    enum { BYTES, CHARS_BINARY, CHARS_ENCODED, OBJ };
    for (int way = BYTES; way <= OBJ; way++) {
        for (int pos = 0; pos < 24; pos++) {
            std::string text = "abcdefghijklmnopqrstuvwxyz";
            text.insert((size_t)pos, "\n");
            text += "\n";
            MemChannel *mc = Make(KEL_WRITABLE);
            SetOption(mc->chan, "-buffersize", "10");
            // Only the encoding changes here. The line-end translation stays crlf, which is why
            // one expected text serves all four ways.
            if (way == CHARS_BINARY) {
                SetOption(mc->chan, "-encoding", "binary");
            }
            int n;
            if (way == BYTES) {
                n = Kel_Write(mc->chan, text.c_str(), (int)text.size());
                // The count is in bytes of the caller's text; the added carriage returns are not
                // part of it.
                EXPECT_EQ(n, (int)text.size());
            } else if (way == OBJ) {
                Kel_Obj *objPtr = Kel_NewStringObj(text.c_str(), (int)text.size());
                // Holds a reference for the length of the write, so the object is freed by the
                // matching decrement and not before.
                Kel_IncrRefCount(objPtr);
                n = Kel_WriteObj(mc->chan, objPtr);
                Kel_DecrRefCount(objPtr);
            } else {
                n = Kel_WriteChars(mc->chan, text.c_str(), (int)text.size());
            }
            ASSERT_GE(n, 0);
            ASSERT_EQ(Kel_Flush(mc->chan), KEL_OK);
            EXPECT_EQ(mc->written, Crlf(text)) << "way " << way << " newline at " << pos;
            ExpectFullBuffers(mc, 10);
        }
    }
}

// The input holds both a bare newline and a "\r\n". Only '\n' is translated and the '\r' passes
// through, so cr mode ends in "\r\r" and crlf mode in "\r\r\n". On output, "auto" and "platform"
// give the same bytes as crlf here.
TEST_F(Channels, OutputTranslationsWriteTheirLineEnds) {
    struct Case {
        const char *translation;
        const char *expected;
    } cases[] = {
        {"lf", "a\nb\r\n"},      {"cr", "a\rb\r\r"},       {"crlf", "a\r\nb\r\r\n"},
        {"auto", "a\r\nb\r\r\n"}, {"binary", "a\nb\r\n"}, {"platform", "a\r\nb\r\r\n"},
    };
    for (const Case &c : cases) {
        MemChannel *mc = Make(KEL_WRITABLE);
        SetOption(mc->chan, "-translation", c.translation);
        ASSERT_GE(Kel_WriteChars(mc->chan, "a\nb\r\n", -1), 0);
        // An empty write returns 0, not an error, and must leave the pending output as it is.
        ASSERT_EQ(Kel_Write(mc->chan, "", 0), 0);
        Kel_Flush(mc->chan);
        EXPECT_EQ(mc->written, c.expected) << c.translation;
    }
}

TEST_F(Channels, BufferingModesDecideWhenTheDriverWrites) {
    MemChannel *mc = Make(KEL_WRITABLE);
    SetOption(mc->chan, "-translation", "lf");
    SetOption(mc->chan, "-buffering", "line");
    Kel_Write(mc->chan, "abc", -1);
    EXPECT_EQ(mc->written, "");
    // The newline sends the whole buffer and not just the finished line, so "ef" goes out with it
    // in a single driver call.
    Kel_Write(mc->chan, "d\nef", -1);
    EXPECT_EQ(mc->written, "abcd\nef");
    EXPECT_EQ(mc->writes.size(), 1u);

    SetOption(mc->chan, "-buffering", "none");
    // Without buffering each call reaches the driver by itself, so these two bring the number of
    // writes from one to three.
    Kel_Write(mc->chan, "g", -1);
    Kel_WriteChars(mc->chan, "h", -1);
    EXPECT_EQ(mc->written, "abcd\nefgh");
    EXPECT_EQ(mc->writes.size(), 3u);

    SetOption(mc->chan, "-buffering", "full");
    // In full mode a newline has no flushing effect, so these two bytes stay in the buffer until
    // the channel closes.
    Kel_Write(mc->chan, "i\n", -1);
    EXPECT_EQ(mc->written, "abcd\nefgh");
    /* Closing writes what is left. */
    ASSERT_EQ(Kel_UnregisterChannel(interp, mc->chan), KEL_OK);
    EXPECT_EQ(mc->written, "abcd\nefghi\n");
    EXPECT_EQ(mc->closes, 1);
}

// Nine digits and a newline become 11 bytes in crlf mode. The '\r' takes the tenth and last byte
// of the first buffer and the '\n' lands in the next, so the line flush has to send both buffers.
TEST_F(Channels, ACrlfPairEndingABufferIsFlushedWholeInLineMode) {
    MemChannel *mc = Make(KEL_WRITABLE);
    SetOption(mc->chan, "-buffersize", "10");
    SetOption(mc->chan, "-buffering", "line");
    Kel_Write(mc->chan, "123456789\n", -1);
    EXPECT_EQ(mc->written, "123456789\r\n");
}

TEST_F(Channels, EncodedOutputSplitsCharactersAcrossBuffersWhole) {
    UseSourceLibrary();
    // The literal is broken after \x9E because a hex escape takes as many hex digits as follow,
    // and "bc" would be read as part of it.
    const char *text = "a\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E" "bc\xC3\xA9\xC3\xA9"
                       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\nxyz\xE6\x97\xA5";
    const char *encodings[] = {"utf-8", "unicode", "euc-jp", "shiftjis", "iso2022-jp"};
    for (const char *name : encodings) {
        Kel_Encoding encoding = Kel_GetEncoding(NULL, name);
        ASSERT_NE(encoding, nullptr) << name;
        Kel_DString expected;
        Kel_UtfToExternalDString(encoding, text, -1, &expected);
        // Takes the explicit length, since converted text may contain zero bytes, and copies the
        // data before the string is freed.
        std::string want(Kel_DStringValue(&expected), (size_t)Kel_DStringLength(&expected));
        Kel_DStringFree(&expected);
        Kel_FreeEncoding(encoding);
        // Changing the size moves the buffer boundary through different characters and bytes of
        // the same text. The bytes must match a conversion done in one go, and a character that
        // straddles a boundary must not leave the earlier buffer short.
        for (int size = 10; size <= 24; size++) {
            MemChannel *mc = Make(KEL_WRITABLE);
            // The expected bytes were converted without line-end translation, so the channel must
            // not add any.
            SetOption(mc->chan, "-translation", "lf");
            SetOption(mc->chan, "-encoding", name);
            SetOption(mc->chan, "-buffersize", std::to_string(size).c_str());
            // The result counts encoded bytes, not characters or bytes of the UTF-8 source.
            ASSERT_EQ(Kel_WriteChars(mc->chan, text, -1), (int)want.size()) << name << " " << size;
            ASSERT_EQ(Kel_Flush(mc->chan), KEL_OK);
            EXPECT_EQ(kel_test::Escaped(mc->written), kel_test::Escaped(want)) << name << " " << size;
            ExpectFullBuffers(mc, (size_t)size);
        }
    }
}

// The source holds U+0141, 'x' and U+00E9. Keeping the low byte of each gives 0x41, 'x' and 0xE9,
// so five UTF-8 bytes go in and three come out. Setting the translation to binary also switches
// the encoding.
TEST_F(Channels, ABinaryChannelWritesTheLowByteOfEachCharacter) {
    MemChannel *mc = Make(KEL_WRITABLE);
    SetOption(mc->chan, "-translation", "binary");
    EXPECT_EQ(Option(mc->chan, "-encoding"), "binary");
    EXPECT_EQ(Kel_WriteChars(mc->chan, "\xC5\x81x\xC3\xA9", -1), 3);
    Kel_Flush(mc->chan);
    EXPECT_EQ(mc->written, "\x41x\xE9");
}

TEST_F(Channels, RawWritesBypassBuffersAndTranslation) {
    MemChannel *mc = Make(KEL_WRITABLE);
    Kel_Write(mc->chan, "buffered\n", -1);
    // The raw bytes reach the driver ahead of the text still buffered, and their newline gets no
    // carriage return although the channel is in crlf mode.
    EXPECT_EQ(Kel_WriteRaw(mc->chan, "raw\n", -1), 4);
    EXPECT_EQ(mc->written, "raw\n");
    mc->OutFail(EIO);
    // Cleared first so that a value left by an earlier call can't satisfy the check below.
    errno = 0;
    EXPECT_EQ(Kel_WriteRaw(mc->chan, "x", 1), -1);
    EXPECT_EQ(errno, EIO);
}

TEST_F(Channels, ASynchronousFlushErrorDropsTheOutputAndSetsErrno) {
    MemChannel *mc = Make(KEL_WRITABLE);
    Kel_Write(mc->chan, "lost", -1);
    mc->OutFail(EIO);
    errno = 0;
    EXPECT_EQ(Kel_Flush(mc->chan), KEL_ERROR);
    EXPECT_EQ(errno, EIO);
    // The failed flush threw its buffer away, so this one has nothing to write and succeeds. The
    // error is not reported a second time.
    EXPECT_EQ(Kel_Flush(mc->chan), KEL_OK);
    EXPECT_EQ(mc->written, "");
    // The same failure seen from a script: the first flush finds nothing to do, and the last one
    // fails on the injected error, which errorCode then names as EIO.
    EXPECT_EQ(Err("flush " + mc->name + "; puts " + mc->name + " x; testchan outerror " + mc->name +
                  " 5; flush " + mc->name),
              "error flushing \"" + mc->name + "\": I/O error");
    EXPECT_EQ(Ok("set errorCode"), "POSIX EIO {I/O error}");
}

// When the driver reports zero bytes written, the flush gives up on that output and still returns
// KEL_OK. "gone" is dropped, and the channel goes on working for "next".
TEST_F(Channels, ADriverThatTakesNothingDoesNotHangTheFlush) {
    MemChannel *mc = Make(KEL_WRITABLE);
    Kel_Write(mc->chan, "gone", -1);
    mc->OutZero();
    EXPECT_EQ(Kel_Flush(mc->chan), KEL_OK);
    Kel_Write(mc->chan, "next", -1);
    EXPECT_EQ(Kel_Flush(mc->chan), KEL_OK);
    EXPECT_EQ(mc->written, "next");
}

TEST_F(Channels, PartialWritesAreRepeatedUntilTheBufferIsOut) {
    MemChannel *mc = Make(KEL_WRITABLE);
    // With at most three bytes taken per call, ten bytes need four calls: 3, 3, 3 and 1. The flush
    // has to continue from where the driver stopped.
    mc->writeLimit = 3;
    Kel_Write(mc->chan, "0123456789", -1);
    EXPECT_EQ(Kel_Flush(mc->chan), KEL_OK);
    EXPECT_EQ(mc->written, "0123456789");
    EXPECT_EQ(mc->writes.size(), 4u);
}

TEST_F(Channels, WouldBlockOutputIsFlushedInTheBackgroundInOrder) {
    MemChannel *mc = Make(KEL_WRITABLE);
    SetOption(mc->chan, "-blocking", "0");
    SetOption(mc->chan, "-translation", "lf");
    SetOption(mc->chan, "-buffersize", "10");
    mc->OutAgain();
    Kel_Write(mc->chan, "first-", -1);
    // On a nonblocking channel, output that would block is no error: the flush returns KEL_OK,
    // leaves the data queued and starts watching for writability.
    EXPECT_EQ(Kel_Flush(mc->chan), KEL_OK);
    EXPECT_EQ(mc->written, "");
    EXPECT_TRUE(State(mc->chan)->flags & BG_FLUSH_SCHEDULED);
    EXPECT_TRUE(mc->watchMask & KEL_WRITABLE);
    /* Later writes queue behind it and nothing is written out of order. */
    Kel_Write(mc->chan, "second-and-third", -1);
    Kel_Flush(mc->chan);
    EXPECT_EQ(mc->written, "");
    // The driver refuses once more, so the background flush must also survive a would-block answer
    // and try again.
    mc->OutAgain();
    Drain();
    EXPECT_EQ(mc->written, "first-second-and-third");
    // Once the queue is empty the flush must stop watching; otherwise a channel that stays
    // writable would keep raising events.
    EXPECT_FALSE(State(mc->chan)->flags & BG_FLUSH_SCHEDULED);
    EXPECT_FALSE(mc->watchMask & KEL_WRITABLE);
}

TEST_F(Channels, ClosingWithQueuedOutputFinishesAfterTheQueueDrains) {
    MemChannel *mc = Make(KEL_WRITABLE);
    SetOption(mc->chan, "-blocking", "0");
    mc->OutAgain();
    Kel_Write(mc->chan, "pending", -1);
    Kel_Flush(mc->chan);
    // The close succeeds at once for the script and the name disappears from the interpreter, but
    // the driver stays open until the queued bytes are out.
    EXPECT_EQ(Ok("close " + mc->name), "");
    EXPECT_EQ(mc->closes, 0);
    EXPECT_EQ(Err("puts " + mc->name + " x"), "can not find channel named \"" + mc->name + "\"");
    Drain();
    EXPECT_EQ(mc->written, "pending");
    EXPECT_EQ(mc->closes, 1);
}

TEST_F(Channels, ClosingOnceTheBackgroundHandedEverythingOverClosesAtOnce) {
    /* The background flush has written the last buffer but no writable event has ended it
     * yet: nothing is left to wait for, so close closes the driver and returns its result. */
    MemChannel *mc = Make(KEL_WRITABLE);
    SetOption(mc->chan, "-blocking", "0");
    mc->OutAgain();
    Kel_Write(mc->chan, "pending", -1);
    Kel_Flush(mc->chan);
    // Delivers one writable event by hand. It writes the last buffer but leaves the scheduled flag
    // set, which is the state this case needs; Drain would run past it.
    Kel_NotifyChannel(mc->chan, KEL_WRITABLE);
    EXPECT_EQ(mc->written, "pending");
    EXPECT_TRUE(State(mc->chan)->flags & BG_FLUSH_SCHEDULED);
    // A driver error can only reach the caller if the close happens within the call, so KEL_ERROR
    // below shows that it was not put off.
    mc->closeError = EIO;
    errno = 0;
    EXPECT_EQ(Kel_UnregisterChannel(interp, mc->chan), KEL_ERROR);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(mc->closes, 1);
}

// A background failure has no caller to return to, so it is kept for the next operation. That
// write fails with the stored EPIPE and its "x" is not accepted; the one after it works as usual.
// Neither "doomed" nor "x" reaches the driver.
TEST_F(Channels, ABackgroundFlushErrorIsReportedOnceByTheNextOperation) {
    MemChannel *mc = Make(KEL_WRITABLE);
    SetOption(mc->chan, "-blocking", "0");
    mc->OutAgain();
    Kel_Write(mc->chan, "doomed", -1);
    Kel_Flush(mc->chan);
    mc->OutFail(EPIPE);
    Kel_NotifyChannel(mc->chan, KEL_WRITABLE);
    EXPECT_EQ(mc->written, "");
    errno = 0;
    EXPECT_EQ(Kel_Write(mc->chan, "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(Kel_Write(mc->chan, "y", 1), 1);
    Kel_Flush(mc->chan);
    EXPECT_EQ(mc->written, "y");
}

TEST_F(Channels, TheOutputEofCharacterEndsTheDataOnce) {
    MemChannel *mc = Make(KEL_WRITABLE);
    SetOption(mc->chan, "-eofchar", "\x1a");
    EXPECT_EQ(Option(mc->chan, "-eofchar"), "\x1a");
    Kel_Write(mc->chan, "abc", -1);
    ASSERT_EQ(Kel_UnregisterChannel(interp, mc->chan), KEL_OK);
    EXPECT_EQ(mc->written, "abc\x1a");

    /* Through a transform layer the byte is written once, through the layer. */
    MemChannel *below = Make(KEL_WRITABLE);
    ASSERT_EQ(Ok("testchan transform " + below->name + " {testxform upper}"), "");
    SetOption(below->chan, "-eofchar", "z");
    Kel_Write(below->chan, "abc", -1);
    ASSERT_EQ(Kel_UnregisterChannel(interp, below->chan), KEL_OK);
    // The upper-case 'Z' shows that the character went through the transform, and its single
    // appearance that the layer below did not add another.
    EXPECT_EQ(below->written, "ABCZ");
}

// The driver is called twice, first with KEL_CLOSE_READ and then with 0 for the full close. Only
// one of the two shows up in closes.
TEST_F(Channels, AHalfClosingDriverHasItsReadSideClosedFirst) {
    MemChannel *mc = Make(RW, [](Kel_ChannelType &t) { t.closeProc = KEL_CLOSE2PROC; });
    Kel_Write(mc->chan, "bye", -1);
    ASSERT_EQ(Kel_UnregisterChannel(interp, mc->chan), KEL_OK);
    EXPECT_EQ(mc->close2Flags, (std::vector<int>{KEL_CLOSE_READ, 0}));
    EXPECT_EQ(mc->written, "bye");
    EXPECT_EQ(mc->closes, 1);
}

// With no output queued the driver is closed within the call, so its error code comes back as
// KEL_ERROR and errno.
TEST_F(Channels, ACloseErrorOfTheDriverIsTheResult) {
    MemChannel *mc = Make();
    mc->closeError = EIO;
    errno = 0;
    EXPECT_EQ(Kel_UnregisterChannel(interp, mc->chan), KEL_ERROR);
    EXPECT_EQ(errno, EIO);
}
