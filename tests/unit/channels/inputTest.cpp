// Channel input: line reads and character reads under every translation with the data split
// at every byte, encodings split inside characters, the EOF character, non-blocking reads,
// raw reads and push-back.
#include "channelFixture.h"

#include <cerrno>

namespace {

/* The lines a line read gives under a translation. */
std::vector<std::string> LinesOf(const std::string &mode, const std::string &text) {
    // The model that the channel's line reads are compared with. In "auto" mode the first sample
    // text gives a, b, c, d, an empty line, e, an empty line and f. In "crlf" mode it gives only
    // "a" and one long line, because a "\r" or "\n" on its own is ordinary text there.
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        bool end = false;
        if (mode == "lf") {
            end = c == '\n';
        } else if (mode == "cr") {
            end = c == '\r';
        } else if (mode == "crlf") {
            // Only the full pair ends a line. A "\r" that is the last character fails the bounds
            // check and stays in the line, as a channel must treat it once the end of the data is
            // known.
            end = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            if (end) {
                i++;
            }
        } else {
            end = c == '\n' || c == '\r';
            // The "\n" of a pair is skipped here; otherwise the next turn would take it as the end
            // of an extra, empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                i++;
            }
        }
        if (end) {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Text after the last line end counts as a line, but a text that ends in a line end gets no
    // empty line after it: "\n" gives one empty line, not two.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

/* The text a character read gives under a translation. */
std::string TranslatedOf(const std::string &mode, const std::string &text) {
    // Unlike LinesOf, this keeps the line ends and turns them into "\n". For "x\ry\r\nz" the
    // result is "x\ny\nz" in auto, "x\ry\nz" in crlf and "x\ny\n\nz" in cr, where the "\r" and the
    // "\n" of the pair each count.
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        // A "\n" passes through unchanged in each mode, and "lf" changes nothing, so only a "\r"
        // outside "lf" needs a decision.
        if (c == '\r' && mode != "lf") {
            bool pair = i + 1 < text.size() && text[i + 1] == '\n';
            if (mode == "crlf") {
                // A pair becomes one "\n" and its second byte is skipped; a lone "\r" is kept as
                // it is.
                out += pair ? '\n' : '\r';
                i += pair ? 1 : 0;
            } else if (mode == "cr") {
                out += '\n';
            } else {
                out += '\n';
                i += pair ? 1 : 0;
            }
        } else {
            out += c;
        }
    }
    return out;
}

/* The ways of cutting data into driver reads: two parts at every byte, or byte by byte. */
std::vector<std::vector<std::string>> Splits(const std::string &data) {
    std::vector<std::vector<std::string>> splits;
    // The cut runs from 0 to the size inclusive, so the first and the last split hold one empty
    // part. A text of n bytes gives n + 1 two-part splits and then the byte-by-byte one: 3 for
    // "\n".
    for (size_t cut = 0; cut <= data.size(); cut++) {
        splits.push_back({data.substr(0, cut), data.substr(cut)});
    }
    std::vector<std::string> bytes;
    for (char c : data) {
        bytes.push_back(std::string(1, c));
    }
    splits.push_back(bytes);
    return splits;
}

void FeedParts(MemChannel *mc, const std::vector<std::string> &parts) {
    for (const std::string &part : parts) {
        // Splits makes empty parts for the cuts at both ends. They are left out so that each feed
        // brings data.
        if (!part.empty()) {
            mc->Feed(part);
        }
    }
}

// The samples mix the three line ends, put several in a row, stop on a lone "\r" and leave out the
// final line end, since those are the places where the modes differ. They are plain ASCII, so the
// encoding does not affect the expected text.
const char *kTexts[] = {
    "a\r\nb\nc\rd\r\re\n\nf",
    "\r\n\r\n\n\r",
    "line one\r\nline two\r",
    "x\ry\r\nz",
    "\n",
    "no line end",
};
const char *kModes[] = {"lf", "cr", "crlf", "auto"};

} // namespace

TEST_F(Channels, LineReadsFindEveryLineWhereverTheReadsSplitTheData) {
    for (const char *mode : kModes) {
        for (const char *text : kTexts) {
            std::vector<std::string> want = LinesOf(mode, text);
            for (const auto &parts : Splits(text)) {
                // A size of 10 also splits the data inside the channel, not just between driver
                // reads. In "line one\r\nline two\r" the first pair takes bytes 9 and 10, so a
                // read that stops one byte short leaves "\r" and "\n" on different sides.
                for (int size : {10, 4096}) {
                    MemChannel *mc = Make(KEL_READABLE);
                    SetOption(mc->chan, "-translation", mode);
                    SetOption(mc->chan, "-buffersize", std::to_string(size).c_str());
                    FeedParts(mc, parts);
                    std::vector<std::string> got;
                    // Gets returns "<-1>" when there is no line, while an empty line comes back as
                    // an empty string, so empty lines do not stop the loop.
                    for (std::string line; (line = Gets(mc->chan)) != "<-1>";) {
                        got.push_back(line);
                    }
                    EXPECT_EQ(got, want) << mode << " " << kel_test::Escaped(text) << " in "
                                         << parts.size() << " parts, first "
                                         << kel_test::Escaped(parts[0]);
                    EXPECT_TRUE(Kel_Eof(mc->chan));
                    // Closing the channel here keeps the nested loops from piling up one open
                    // channel for each combination.
                    Kel_UnregisterChannel(interp, mc->chan);
                }
            }
        }
    }
}

TEST_F(Channels, NonBlockingReadsGiveTheSameDataAsItArrives) {
    for (const char *mode : kModes) {
        for (const char *text : kTexts) {
            std::vector<std::string> wantLines = LinesOf(mode, text);
            std::string wantText = TranslatedOf(mode, text);
            for (const auto &parts : Splits(text)) {
                for (bool lines : {true, false}) {
                    MemChannel *mc = Make(KEL_READABLE);
                    // While this is set, an empty driver queue means "try again later" and not the
                    // end of the data, so the parts can arrive one after another.
                    mc->againWhenEmpty = true;
                    SetOption(mc->chan, "-translation", mode);
                    SetOption(mc->chan, "-blocking", "0");
                    std::vector<std::string> gotLines;
                    std::string gotText;
                    // There is one turn more than there are parts. The extra turn lets the driver
                    // report the end, which releases what the channel had to hold back: a last
                    // line without a line end, or a "\r" in crlf mode that might have been half of
                    // a pair.
                    for (size_t i = 0; i <= parts.size(); i++) {
                        if (i < parts.size()) {
                            mc->Feed(parts[i]);
                        } else {
                            mc->againWhenEmpty = false;
                        }
                        if (lines) {
                            // Reading until "<-1>" takes each line that is complete so far; an
                            // unfinished one stays buffered until a later part completes it.
                            for (std::string line; (line = Gets(mc->chan)) != "<-1>";) {
                                gotLines.push_back(line);
                            }
                        } else {
                            // A read of -1 characters takes what is there now. The pieces are
                            // joined, so only the whole text is checked and not where it was cut.
                            gotText += ReadChars(mc->chan, -1);
                        }
                    }
                    if (lines) {
                        EXPECT_EQ(gotLines, wantLines) << mode << " " << kel_test::Escaped(text);
                    } else {
                        EXPECT_EQ(kel_test::Escaped(gotText), kel_test::Escaped(wantText))
                            << mode << " " << kel_test::Escaped(text);
                    }
                    EXPECT_TRUE(Kel_Eof(mc->chan));
                    Kel_UnregisterChannel(interp, mc->chan);
                }
            }
        }
    }
}

TEST_F(Channels, CharacterAndByteReadsTranslateWhereverTheReadsSplitTheData) {
    for (const char *mode : kModes) {
        for (const char *text : kTexts) {
            std::string want = TranslatedOf(mode, text);
            for (const auto &parts : Splits(text)) {
                // The six ways are three kinds of read at two buffer sizes. The remainder by 3
                // picks the kind: 0 reads characters, 1 reads characters in the binary encoding,
                // and 2 reads bytes. From 3 up the buffer holds only 10 bytes, so way 5 reads
                // bytes from small buffers.
                for (int way = 0; way < 6; way++) {
                    MemChannel *mc = Make(KEL_READABLE);
                    SetOption(mc->chan, "-translation", mode);
                    if (way % 3 == 1) {
                        SetOption(mc->chan, "-encoding", "binary");
                    }
                    if (way >= 3) {
                        SetOption(mc->chan, "-buffersize", "10");
                    }
                    FeedParts(mc, parts);
                    std::string got;
                    if (way % 3 == 2) {
                        // Three bytes at a time makes a read stop at many places in the text, also
                        // beside a line end, so what one call holds back must reach the next. An
                        // empty piece means the end.
                        for (std::string piece; !(piece = Read(mc->chan, 3)).empty();) {
                            got += piece;
                        }
                    } else {
                        got = ReadChars(mc->chan, -1);
                    }
                    EXPECT_EQ(kel_test::Escaped(got), kel_test::Escaped(want))
                        << mode << " way " << way << " " << kel_test::Escaped(text) << " in "
                        << parts.size() << " parts, first " << kel_test::Escaped(parts[0]);
                    Kel_UnregisterChannel(interp, mc->chan);
                }
            }
        }
    }
}

TEST_F(Channels, AutoLineEndSplitBetweenReadsGivesNoEmptyLine) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->Feed("a\r");
    mc->Feed("\nb\n");
    EXPECT_EQ(Gets(mc->chan), "a");
    // The first read ended its line at the "\r" without seeing the "\n". The channel remembers
    // this and drops the "\n" when it arrives; otherwise an empty line would come before "b".
    EXPECT_EQ(Gets(mc->chan), "b");
    EXPECT_EQ(Gets(mc->chan), "<-1>");
}

TEST_F(Channels, ACrLeftAtTheEndOfALineReadIsOneLineEndForLaterReads) {
    /* The "\r" ends the line at once; the "\n" that follows later is part of that line end,
     * also for a character read. */
    MemChannel *mc = Make(KEL_READABLE);
    mc->againWhenEmpty = true;
    SetOption(mc->chan, "-blocking", "0");
    mc->Feed("a\r");
    EXPECT_EQ(Gets(mc->chan), "a");
    // The "\n" comes only after the line was returned, and in a different kind of read, so the
    // note that it must be skipped has to live in the channel and not in the line read.
    mc->Feed("\nrest");
    EXPECT_EQ(ReadChars(mc->chan, -1), "rest");
}

TEST_F(Channels, EncodedReadsDecodeCharactersSplitAtEveryByte) {
    UseSourceLibrary();
    const char *text = "a\xC3\xA9\n\xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E\r\nbc\xC3\xA9 \xE6\x97\xA5z";
    const char *encodings[] = {"utf-8", "unicode", "euc-jp", "shiftjis", "iso2022-jp", "iso8859-1"};
    for (const char *name : encodings) {
        Kel_Encoding encoding = Kel_GetEncoding(NULL, name);
        ASSERT_NE(encoding, nullptr) << name;
        Kel_DString ds;
        // The text is converted to the encoding and back, and the expected values are built from
        // the result. An encoding such as iso8859-1 has no Japanese characters, so what returns
        // there is not the original text, and the channel should match the conversion.
        Kel_UtfToExternalDString(encoding, text, -1, &ds);
        // The length is passed explicitly because a 16-bit encoding has zero bytes inside the
        // text, where a plain C string would stop.
        std::string external(Kel_DStringValue(&ds), (size_t)Kel_DStringLength(&ds));
        Kel_DStringFree(&ds);
        Kel_ExternalToUtfDString(encoding, external.data(), (int)external.size(), &ds);
        std::string decoded = Kel_DStringValue(&ds);
        Kel_DStringFree(&ds);
        Kel_FreeEncoding(encoding);
        std::vector<std::string> wantLines = LinesOf("auto", decoded);
        std::string wantText = TranslatedOf("auto", decoded);

        // The cuts fall on bytes of the encoded form, so they also land inside multi-byte
        // characters and inside the escape sequences of iso2022-jp. The decoder state must
        // therefore survive from one driver read to the next.
        for (const auto &parts : Splits(external)) {
            MemChannel *mc = Make(KEL_READABLE);
            SetOption(mc->chan, "-encoding", name);
            FeedParts(mc, parts);
            std::vector<std::string> got;
            for (std::string line; (line = Gets(mc->chan)) != "<-1>";) {
                got.push_back(line);
            }
            EXPECT_EQ(got, wantLines) << name << " first part " << parts[0].size() << " bytes";
            Kel_UnregisterChannel(interp, mc->chan);

            // A count of -1 reads to the end. The small counts make calls stop between characters,
            // with the remaining bytes left for the next call.
            for (int count : {-1, 1, 2, 5}) {
                mc = Make(KEL_READABLE);
                SetOption(mc->chan, "-encoding", name);
                SetOption(mc->chan, "-buffersize", "10");
                FeedParts(mc, parts);
                std::string all;
                for (;;) {
                    std::string piece = ReadChars(mc->chan, count);
                    // The assertion is also what ends the loop on a failed read: "<-1>" is not
                    // empty, so without it the loop would go on collecting failures.
                    ASSERT_NE(piece, "<-1>");
                    if (piece.empty()) {
                        break;
                    }
                    if (count > 0) {
                        // The count limits characters and not bytes: two Japanese characters may
                        // fill six bytes of UTF-8 and still satisfy a count of 2.
                        EXPECT_LE(Kel_NumUtfChars(piece.c_str(), (int)piece.size()), count);
                    }
                    all += piece;
                }
                EXPECT_EQ(kel_test::Escaped(all), kel_test::Escaped(wantText))
                    << name << " count " << count << " first part " << parts[0].size();
                Kel_UnregisterChannel(interp, mc->chan);
            }
        }
    }
}

TEST_F(Channels, MalformedLeadBytesBeforeALineEndReadAsCharactersAtEveryBufferSize) {
    UseSourceLibrary();
    /* Lone lead bytes (0xE9) just before line ends, near where buffers end: each is a
     * character of its own, as a whole-text conversion reads it. */
    const std::string data = "\xC3\xA9\xE3\x81\x82\r\xE3\x81\x82\r\n\r  \xC3\xA9  \n\xC3\xA9"
                             "a\xE9\xE9\xE3\x81\x82 \xE9\n\xE9\n\xE9";
    Kel_Encoding encoding = Kel_GetEncoding(NULL, "utf-8");
    ASSERT_NE(encoding, nullptr);
    Kel_DString ds;
    // Converting the whole data in one go gives the reference, since no buffer end can come
    // between a lead byte and what follows it.
    Kel_ExternalToUtfDString(encoding, data.data(), (int)data.size(), &ds);
    std::vector<std::string> want = LinesOf("lf", Kel_DStringValue(&ds));
    Kel_DStringFree(&ds);
    Kel_FreeEncoding(encoding);
    // The data is 33 bytes long, so the sizes move a buffer end step by step through it. At 29 the
    // first buffer would end right after a lone 0xE9 whose "\n" is byte 30; from 33 on everything
    // fits in one buffer. A lead byte at a buffer end must wait for more bytes, yet must not
    // swallow the line end that follows.
    for (int size = 10; size <= 40; size++) {
        MemChannel *mc = Make(KEL_READABLE);
        SetOption(mc->chan, "-encoding", "utf-8");
        SetOption(mc->chan, "-translation", "lf");
        SetOption(mc->chan, "-buffersize", std::to_string(size).c_str());
        mc->Feed(data);
        std::vector<std::string> got;
        for (std::string line; (line = Gets(mc->chan)) != "<-1>";) {
            got.push_back(line);
        }
        EXPECT_EQ(got, want) << "buffer size " << size;
        EXPECT_TRUE(Kel_Eof(mc->chan)) << "buffer size " << size;
        Kel_UnregisterChannel(interp, mc->chan);
    }
}

TEST_F(Channels, TheInputEofCharacterEndsTheDataAndStays) {
    for (int way = 0; way < 3; way++) {
        MemChannel *mc = Make(KEL_READABLE);
        SetOption(mc->chan, "-eofchar", "\x1a");
        // The literal is in two pieces because "d", "e" and "f" are hex digits and would otherwise
        // become part of the \x1a escape.
        mc->Feed("abc\x1a" "def\n");
        if (way == 0) {
            // The EOF character also finishes a line, so "abc" is returned although no line end
            // was seen.
            EXPECT_EQ(Gets(mc->chan), "abc");
            EXPECT_EQ(Gets(mc->chan), "<-1>");
        } else if (way == 1) {
            EXPECT_EQ(ReadChars(mc->chan, -1), "abc");
        } else {
            EXPECT_EQ(Read(mc->chan, 100), "abc");
        }
        EXPECT_TRUE(Kel_Eof(mc->chan)) << way;
        // "def\n" was fed in the same chunk but stays out of reach: once the EOF character is met,
        // later reads keep returning nothing.
        EXPECT_EQ(ReadChars(mc->chan, -1), "");
        /* Push-back after the EOF character stores nothing. */
        EXPECT_EQ(Kel_Ungets(mc->chan, "zz", 2, 0), 2);
        EXPECT_EQ(ReadChars(mc->chan, -1), "");
        /* Only a seek ends it. */
        ASSERT_EQ(Kel_Seek(mc->chan, 0, SEEK_SET), 0);
        // The seek clears the end state, so the channel may be read again.
        EXPECT_FALSE(Kel_Eof(mc->chan));
    }
}

TEST_F(Channels, AnEofCharacterAfterACrIsStillTheEnd) {
    for (const char *mode : kModes) {
        MemChannel *mc = Make(KEL_READABLE);
        SetOption(mc->chan, "-translation", mode);
        SetOption(mc->chan, "-eofchar", "x");
        mc->Feed("ab\r");
        // The EOF character comes in the read after the "\r". In crlf mode the "\r" is still
        // undecided then, and must be handed out as a lone "\r" rather than be lost: the result is
        // "ab\r" there and in lf, and "ab\n" in cr and auto.
        mc->Feed("xcd");
        std::string got = ReadChars(mc->chan, -1);
        EXPECT_EQ(kel_test::Escaped(got), kel_test::Escaped(TranslatedOf(mode, "ab\r"))) << mode;
        EXPECT_TRUE(Kel_Eof(mc->chan));
    }
}

TEST_F(Channels, ALineAtTheEndWithoutLineEndComesWhole) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->Feed("first\nlast");
    EXPECT_EQ(Gets(mc->chan), "first");
    EXPECT_FALSE(Kel_Eof(mc->chan));
    // The end of the data completes the last line; only the call after it reports that there is
    // nothing more.
    EXPECT_EQ(Gets(mc->chan), "last");
    EXPECT_EQ(Gets(mc->chan), "<-1>");
    EXPECT_TRUE(Kel_Eof(mc->chan));
    /* Kel_Gets appends only a line. */
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_DStringAppend(&ds, "x", 1);
    EXPECT_EQ(Kel_Gets(mc->chan, &ds), -1);
    EXPECT_EQ(std::string(Kel_DStringValue(&ds)), "x");
    Kel_DStringFree(&ds);
}

TEST_F(Channels, NonBlockingLineReadsWaitForTheWholeLine) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->againWhenEmpty = true;
    SetOption(mc->chan, "-blocking", "0");
    mc->Feed("part");
    EXPECT_EQ(Gets(mc->chan), "<-1>");
    EXPECT_TRUE(Kel_InputBlocked(mc->chan));
    EXPECT_FALSE(Kel_Eof(mc->chan));
    // The failed line read took nothing away: the four bytes of "part" are still buffered, and the
    // later parts are added to them.
    EXPECT_EQ(Kel_InputBuffered(mc->chan), 4);
    mc->Feed("ial");
    EXPECT_EQ(Gets(mc->chan), "<-1>");
    mc->Feed(" line\nnext");
    EXPECT_EQ(Gets(mc->chan), "partial line");
    EXPECT_FALSE(Kel_InputBlocked(mc->chan));
    EXPECT_EQ(Gets(mc->chan), "<-1>");
    EXPECT_TRUE(Kel_InputBlocked(mc->chan));
    /* Character reads return what there is. */
    EXPECT_EQ(ReadChars(mc->chan, 100), "next");
    EXPECT_EQ(ReadChars(mc->chan, 100), "");
    mc->againWhenEmpty = false;
    // The result is the same empty string as from the blocked read before. Only Kel_Eof and
    // Kel_InputBlocked tell the end from a wait.
    EXPECT_EQ(ReadChars(mc->chan, 100), "");
    EXPECT_TRUE(Kel_Eof(mc->chan));
}

TEST_F(Channels, ADriverErrorFailsTheReadWithItsErrno) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->Feed("ok\n");
    // The failure is queued behind the data, so the first line is still delivered. One queued
    // failure serves one read, which is why the test adds another before each check.
    mc->Fail(EIO);
    EXPECT_EQ(Gets(mc->chan), "ok");
    // Cleared first, so that the EIO seen below must come from this read.
    errno = 0;
    EXPECT_EQ(Gets(mc->chan), "<-1>");
    EXPECT_EQ(errno, EIO);
    mc->Fail(EIO);
    EXPECT_EQ(Err("gets " + mc->name), "error reading \"" + mc->name + "\": I/O error");
    mc->Fail(EIO);
    EXPECT_EQ(Err("read " + mc->name), "error reading \"" + mc->name + "\": I/O error");
    mc->Fail(EIO);
    EXPECT_EQ(ReadChars(mc->chan, 5), "<-1>");
}

TEST_F(Channels, ABinaryChannelReadsEveryByteToTheEnd) {
    MemChannel *mc = Make(KEL_READABLE);
    SetOption(mc->chan, "-translation", "binary");
    std::string all;
    // The byte values include zero, both line end characters and 0x1a, so a translation or an EOF
    // character still in force would show up as changed or missing data.
    for (int i = 0; i < 256; i++) {
        all += (char)i;
    }
    mc->Feed(all);
    mc->Feed(all);
    EXPECT_EQ(ReadChars(mc->chan, -1), all + all);
    /* A line read of a binary channel gives each byte as the character of that value. */
    UseSourceLibrary();
    MemChannel *lines = Make(KEL_READABLE);
    SetOption(lines->chan, "-translation", "binary");
    lines->Feed("\xE9t\xE9\n");
    EXPECT_EQ(Gets(lines->chan), "\xC3\xA9t\xC3\xA9");
}

TEST_F(Channels, RawReadsTakeTheLayerQueueThenTheDriver) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->Feed("raw data");
    char buf[16];
    EXPECT_EQ(Kel_ReadRaw(mc->chan, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "raw");
    // Asking for more than there is returns the five bytes left of "raw data". The 0 after it
    // means the end, while a driver that has nothing yet gives -1 with EAGAIN.
    EXPECT_EQ(Kel_ReadRaw(mc->chan, buf, 16), 5);
    EXPECT_EQ(Kel_ReadRaw(mc->chan, buf, 16), 0);
    EXPECT_TRUE(Kel_Eof(mc->chan));
    MemChannel *nb = Make(KEL_READABLE);
    nb->againWhenEmpty = true;
    errno = 0;
    EXPECT_EQ(Kel_ReadRaw(nb->chan, buf, 4), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_TRUE(Kel_InputBlocked(nb->chan));
}

TEST_F(Channels, PushedBackTextIsReadFirstOrLast) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->Feed("middle\n");
    // A length of -1 means up to the terminating zero, here 6 bytes. The last argument chooses the
    // end of the queue: 0 puts the text in front, 1 behind what is buffered.
    EXPECT_EQ(Kel_Ungets(mc->chan, "front\n", -1, 0), 6);
    EXPECT_EQ(Gets(mc->chan), "front");
    EXPECT_EQ(Kel_Ungets(mc->chan, "back\n", 5, 1), 5);
    EXPECT_EQ(Kel_Ungets(mc->chan, "first\n", 6, 0), 6);
    /* The driver's data was not read yet: it comes after all pushed-back text. */
    EXPECT_EQ(Gets(mc->chan), "first");
    EXPECT_EQ(Gets(mc->chan), "back");
    EXPECT_EQ(Gets(mc->chan), "middle");
    EXPECT_EQ(Gets(mc->chan), "<-1>");
}

TEST_F(Channels, ALoneCrInCrlfModeStaysACr) {
    MemChannel *mc = Make(KEL_READABLE);
    SetOption(mc->chan, "-translation", "crlf");
    mc->Feed("a\rb\r\nc\r");
    EXPECT_EQ(Gets(mc->chan), "a\rb");
    // The data ends after the "\r", so no "\n" can follow and it is returned as part of the last
    // line.
    EXPECT_EQ(Gets(mc->chan), "c\r");
}

TEST_F(Channels, ACrlfCrHeldByAReadIsDecidedByTheNextLineRead) {
    for (int way = 0; way < 2; way++) {
        for (bool pair : {true, false}) {
            MemChannel *mc = Make(KEL_READABLE);
            mc->againWhenEmpty = true;
            SetOption(mc->chan, "-translation", "crlf");
            SetOption(mc->chan, "-blocking", "0");
            mc->Feed("ab\r");
            // Three bytes have arrived but only two come back: the "\r" may be the first half of a
            // pair, so it is held until the next byte shows which.
            EXPECT_EQ(way == 0 ? Read(mc->chan, 10) : ReadChars(mc->chan, 10), "ab");
            /* Nothing more yet: the line read waits and the "\r" stays held. */
            EXPECT_EQ(Gets(mc->chan), "<-1>");
            mc->Feed(pair ? "\nnext\r\n" : "x\r\n");
            if (pair) {
                // The held "\r" and the new "\n" join into one line end. As "ab" was already read,
                // the line before it is empty.
                EXPECT_EQ(Gets(mc->chan), "") << way;
                EXPECT_EQ(Gets(mc->chan), "next") << way;
            } else {
                // With "x" after it the held "\r" turns out to be ordinary text and must come back
                // in front of the "x", not be dropped.
                EXPECT_EQ(Gets(mc->chan), "\rx") << way;
            }
            Kel_UnregisterChannel(interp, mc->chan);
        }
    }
}

TEST_F(Channels, AnAutoLineEndingAFullBufferPeeksWithoutBlocking) {
    MemChannel *mc = Make(KEL_READABLE);
    SetOption(mc->chan, "-buffersize", "10");
    // Nine digits and the "\r" fill the 10-byte buffer exactly, so the channel has to ask the
    // driver whether a "\n" follows.
    mc->Feed("123456789\r");
    mc->Feed("\nb\n");
    EXPECT_EQ(Gets(mc->chan), "123456789");
    // The peek is made in non-blocking mode and the old mode is set again afterwards. In blocking
    // mode, a finished line could be held up until the other side sent more.
    EXPECT_EQ(mc->blockModes, (std::vector<int>{KEL_MODE_NONBLOCKING, KEL_MODE_BLOCKING}));
    EXPECT_EQ(Gets(mc->chan), "b");
    /* A short read is not followed by a peek. */
    MemChannel *shortRead = Make(KEL_READABLE);
    shortRead->Feed("12\r");
    shortRead->Feed("\nc\n");
    EXPECT_EQ(Gets(shortRead->chan), "12");
    // Three bytes do not fill the buffer, so the driver had nothing more to give at that moment.
    // The "\n" is dropped by the next read instead, and the mode is left alone.
    EXPECT_TRUE(shortRead->blockModes.empty());
    EXPECT_EQ(Gets(shortRead->chan), "c");
}
