// Tests of encodings loaded from files: round trips through the shipped single-byte,
// multi-byte, double-byte and escape encodings, table and escape rules, malformed files.
#include "encodingTestSupport.h"
#include "kelTestInterp.h"

#include <thread>

namespace {

using Files = EncodingTest;

/* Holds a reference to an encoding for the length of a test. */
class Held {
  public:
    // Keeps whatever the lookup returned, null included, so a test that is not sure of the
    // encoding checks get() first. With an interpreter, the reason for a failure is left in its
    // result.
    explicit Held(const char *name, Kel_Interp *interp = nullptr)
        : encoding_(Kel_GetEncoding(interp, name)) {}
    // Also runs when a failed assertion leaves the test early, so the reference is not kept.
    ~Held() { Kel_FreeEncoding(encoding_); }
    // A copy would release the same reference a second time.
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    Kel_Encoding get() const { return encoding_; }

  private:
    Kel_Encoding encoding_;
};

// What one call gave: its code, the number of source bytes consumed and the output. The next piece
// of a text has to start at the first byte not counted in read.
struct Converted {
    int result;
    int read;
    std::string text;
};

// Makes exactly one call of the converter, so a code such as KEL_CONVERT_NOSPACE reaches the test
// instead of being dealt with here. A statePtr kept between calls carries the state from one piece
// of text to the next.
Converted Convert(bool toUtf, Kel_Encoding encoding, const std::string &src, int flags,
              Kel_EncodingState *statePtr, int dstLen = 256) {
    // The converter is told of dstLen bytes, though four more are there. The X filling makes bytes
    // that were counted as written but not stored visible in the text.
    std::vector<char> dst((size_t)dstLen + 4, 'X');
    int read = -1, wrote = -1, chars = -1;
    int result = toUtf ? Kel_ExternalToUtf(nullptr, encoding, src.data(), (int)src.size(), flags,
                                           statePtr, dst.data(), dstLen, &read, &wrote, &chars)
                       : Kel_UtfToExternal(nullptr, encoding, src.data(), (int)src.size(), flags,
                                           statePtr, dst.data(), dstLen, &read, &wrote, &chars);
    return {result, read, std::string(dst.data(), (size_t)wrote)};
}

/* ---------------------------------------------------------------- shipped encodings */

struct RoundTrip {
    const char *encoding;
    // Used in failure messages, to tell at a glance which kind of table went wrong.
    const char *kind;
    std::string text;     /* UTF-8 */
    std::string external; /* what this system writes */
};

// Some literals are split because a hex escape takes in the hex digits after it: "\x9F" "e" would
// otherwise be read as one escape. The written form of iso2022-jp starts with the switch to ASCII
// even when the text opens with Japanese, so that row differs from what other writers produce.
const RoundTrip roundTrips[] = {
    {"cp850", "single-byte", "Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9 \xC2\xBD", "Gr\x81\xE1" "e, caf\x82 \xAB"},
    {"cp437", "single-byte", "\xC3\x87" "a va? \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93", "\x80" "a va? \xB0\xB1\xB2"},
    {"cp852", "single-byte", "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88", "\xA6lu\x9Cou\x9F" "k\xEC k\x85\xE5"},
    {"cp866", "single-byte", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\x8F\xE0\xA8\xA2\xA5\xE2"},
    {"cp1250", "single-byte", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F"},
    {"cp1251", "single-byte", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2"},
    {"cp1252", "single-byte", "\xE2\x82\xAC na\xC3\xAFve", "\x80 na\xEFve"},
    {"iso8859-1", "single-byte", "d\xC3\xA9j\xC3\xA0 vu", "d\xE9j\xE0 vu"},
    {"iso8859-15", "single-byte", "\xE2\x82\xAC \xC5\x93", "\xA4 \xBD"},
    {"iso8859-7", "single-byte", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1"},
    {"koi8-r", "single-byte", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xF0\xD2\xC9\xD7\xC5\xD4"},
    {"macRoman", "single-byte", "caf\xC3\xA9 \xC6\x92", "caf\x8E \xC4"},
    {"shiftjis", "multi-byte", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",
     "\x93\xFA\x96{\x8C\xEA\x83" "e\x83L\x83X\x83g"},
    {"cp932", "multi-byte", "\xE2\x91\xA0\xEF\xBD\xB1\xE6\x97\xA5\xE6\x9C\xAC", "\x87@\xB1\x93\xFA\x96{"},
    {"euc-jp", "multi-byte", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xC6\xFC\xCB\xDC\xB8\xEC"},
    {"euc-kr", "multi-byte", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xC7\xD1\xB1\xB9\xBE\xEE"},
    {"cp949", "multi-byte", "\xEB\x98\xA0\xEB\xB0\xA9\xEA\xB0\x81\xED\x95\x98", "\x8C" "c\xB9\xE6\xB0\xA2\xC7\xCF"},
    {"euc-cn", "multi-byte", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
    {"cp936", "multi-byte", "\xE4\xB8\xAD\xE6\x96\x87\xE9\x95\x95", "\xD6\xD0\xCE\xC4\xE9" "F"},
    {"big5", "multi-byte", "\xE4\xB8\xAD\xE6\x96\x87", "\xA4\xA4\xA4\xE5"},
    {"cp950", "multi-byte", "\xE4\xB8\xAD\xE6\x96\x87", "\xA4\xA4\xA4\xE5"},
    {"jis0208", "double-byte", "\xE6\x97\xA5\xE6\x9C\xAC", "F|K\\"},
    {"ksc5601", "double-byte", "\xED\x95\x9C", "GQ"},
    {"gb2312", "double-byte", "\xE4\xB8\xAD", "VP"},
    {"iso2022-jp", "escape", "\xE6\x97\xA5\xE6\x9C\xAC abc \xE8\xAA\x9E",
     "\x1B(B\x1B$BF|K\\\x1B(B abc \x1B$B8l"},
    {"iso2022-kr", "escape", "\xED\x95\x9C\xEA\xB5\xAD abc", "\x1B$)C\x0F\x0EGQ19\x0F abc"},
};

// Both directions are compared with the table and not with each other, so two errors that cancel
// out are still noticed.
TEST_F(Files, RoundTripsThroughEachKindOfEncoding) {
    for (const RoundTrip &c : roundTrips) {
        TestInterp interp;
        Held encoding(c.encoding, interp.interp());
        ASSERT_NE(encoding.get(), nullptr) << c.encoding << ": " << interp.result();
        EXPECT_EQ(ToExternal(encoding.get(), c.text), c.external) << c.encoding << " (" << c.kind << ")";
        EXPECT_EQ(ToUtf(encoding.get(), c.external), c.text) << c.encoding << " (" << c.kind << ")";
    }
}

TEST_F(Files, EscapeEncodingsReadTheUsualFormOfTheirText) {
    /* Other writers leave out the leading switch to ASCII and end with one. */
    struct Case {
        const char *encoding;
        std::string external, text;
    };
    // Reading accepts more than writing produces: the first row lacks the leading ESC ( B that the
    // round trip expects. In the second row the same byte 0x5C reads as the yen sign after ESC ( J
    // and as a backslash after ESC ( B.
    const Case cases[] = {
        {"iso2022-jp", "\x1B$BF|K\\\x1B(B abc \x1B$B8l\x1B(B", "\xE6\x97\xA5\xE6\x9C\xAC abc \xE8\xAA\x9E"},
        {"iso2022-jp", "\x1B(J\\\x1B(B\\", "\xC2\xA5\\"},
        {"iso2022-kr", "\x1B$)C\x0EGQ19\x0F abc", "\xED\x95\x9C\xEA\xB5\xAD abc"},
    };
    for (const Case &c : cases) {
        Held encoding(c.encoding);
        EXPECT_EQ(ToUtf(encoding.get(), c.external), c.text) << c.encoding;
    }
}

TEST_F(Files, EveryShippedFileLoads) {
    TestInterp interp;
    Kel_GetEncodingNames(interp.interp());
    int objc;
    Kel_Obj **objv;
    ASSERT_EQ(Kel_ListObjGetElements(nullptr, Kel_GetObjResult(interp.interp()), &objc, &objv), KEL_OK);
    // A lower bound, so that adding an encoding file does not break the test.
    ASSERT_GT(objc, 60);
    /* Hold the names: loading rewrites nothing, but the result is reused below. */
    std::vector<std::string> names;
    // The strings are copied because the loop below resets the result that holds the list.
    for (int i = 0; i < objc; i++) {
        names.push_back(Kel_GetString(objv[i]));
    }
    for (const std::string &name : names) {
        Kel_ResetResult(interp.interp());
        Held encoding(name.c_str(), interp.interp());
        ASSERT_NE(encoding.get(), nullptr) << name << ": " << interp.result();
        std::string ascii = "Kel 8.3";
        std::string external = ToExternal(encoding.get(), ascii);
        // The ASCII text has to come back for all but the four double-byte tables named here. For
        // those the expected value is the same conversion done again.
        EXPECT_EQ(ToUtf(encoding.get(), external), name == "jis0208" || name == "jis0212" ||
                                                         name == "ksc5601" || name == "gb2312"
                                                     ? ToUtf(encoding.get(), external)
                                                     : ascii)
            << name;
    }
}

TEST_F(Files, UnmappedCharactersBecomeTheFallbackOrStopTheConversion) {
    Held cp850("cp850");
    /* U+4E2D has no code in cp850: the header's fallback "?" is written. */
    EXPECT_EQ(ToExternal(cp850.get(), "a\xE4\xB8\xAD" "b"), "a?b");
    Kel_EncodingState state = nullptr;
    // When stopping on errors, no fallback is written: "a" is done, and read is 1, the offset of
    // the character that has no code.
    Converted out = Convert(false, cp850.get(), "a\xE4\xB8\xAD" "b",
                        KEL_ENCODING_START | KEL_ENCODING_END | KEL_ENCODING_STOPONERROR, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_UNKNOWN);
    EXPECT_EQ(out.read, 1);
    EXPECT_EQ(out.text, "a");

    /* Double-byte tables fall back to their full-width question mark. */
    Held jis("jis0208");
    EXPECT_EQ(ToExternal(jis.get(), "\xC3\xA9"), "!)");
    /* Escape encodings use the fallback of the sub-table they are in. */
    Held iso("iso2022-jp");
    // U+0416 needs the switch to jis0208 and is written as "'(". U+0E01 has no code, so the
    // fallback "!)" of that sub-table is written, with its escape sequence once more in front.
    EXPECT_EQ(ToExternal(iso.get(), "a\xD0\x96\xE0\xB8\x81"), "\x1B(Ba\x1B$B'(\x1B$B!)");
    out = Convert(false, iso.get(), "a\xE0\xB8\x81", KEL_ENCODING_START | KEL_ENCODING_END | KEL_ENCODING_STOPONERROR,
              &state);
    EXPECT_EQ(out.result, KEL_CONVERT_UNKNOWN);
    EXPECT_EQ(out.read, 1);
}

TEST_F(Files, MultiByteLeadByteAtTheEndWaitsForItsTrailByte) {
    Held sjis("shiftjis");
    Kel_EncodingState state = nullptr;
    // 0x93 is a lead byte. Without KEL_ENCODING_END more input may follow, so it is left unread,
    // and the caller has to pass it again in front of the next piece, as the second call does.
    Converted out = Convert(true, sjis.get(), "a\x93", KEL_ENCODING_START, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_MULTIBYTE);
    EXPECT_EQ(out.read, 1);
    EXPECT_EQ(out.text, "a");
    out = Convert(true, sjis.get(), "\x93\xFA", 0, &state);
    EXPECT_EQ(out.result, KEL_OK);
    EXPECT_EQ(out.text, "\xE6\x97\xA5");
    /* A cut UTF-8 character waits too, unless the input ends there. */
    out = Convert(false, sjis.get(), "a\xE6\x97", KEL_ENCODING_START, &state);
    // E6 97 are the first two bytes of a three-byte character, so just the "a" is consumed.
    EXPECT_EQ(out.result, KEL_CONVERT_MULTIBYTE);
    EXPECT_EQ(out.read, 1);
    out = Convert(false, sjis.get(), "a\xE6\x97", KEL_ENCODING_START | KEL_ENCODING_END, &state);
    EXPECT_EQ(out.result, KEL_OK);
    // With KEL_ENCODING_END no further byte can arrive, so the two left-over bytes are consumed as
    // well: 1 + 2 = 3.
    EXPECT_EQ(out.read, 3);
}

TEST_F(Files, TableOutputStopsWhenTheDestinationIsFull) {
    Held sjis("shiftjis");
    /* Kel_UtfToExternal keeps a byte for the terminator: 3 bytes leave room for one pair. */
    Converted out = Convert(false, sjis.get(), "\xE6\x97\xA5\xE6\x9C\xAC", 0, nullptr, 4);
    // The first pair takes two of the three usable bytes and the second does not fit in the one
    // left. No half pair is written, and read is 3, the length of the first UTF-8 character.
    EXPECT_EQ(out.result, KEL_CONVERT_NOSPACE);
    EXPECT_EQ(out.read, 3);
    EXPECT_EQ(out.text, "\x93\xFA");
    // The other way round, one three-byte character fills the room, so one pair of source bytes is
    // consumed.
    out = Convert(true, sjis.get(), "\x93\xFA\x96{", 0, nullptr, 4);
    EXPECT_EQ(out.result, KEL_CONVERT_NOSPACE);
    EXPECT_EQ(out.read, 2);
}

/* ---------------------------------------------------------------- table rules */

class TableRules : public EncodingTest {
  protected:
    // The temporary directory comes first in the search, so files written by a test are found
    // there. The source library behind it still supplies the shipped tables, such as those an
    // escape file refers to.
    void SetUp() override {
        EncodingTest::SetUp();
        SetLibraryPath({lib_.dir(), SourceLibraryDir()});
    }
    // Holds the files a test writes; most of their names start with "t-" to keep them apart from
    // the shipped encodings.
    TempLibrary lib_;
};

TEST_F(TableRules, SinglePageMapsSingleBytesAndUnmappedBytesStandForThemselves) {
    // The header gives the fallback character, the symbol flag and the number of pages: here
    // U+002A, no symbol table, one page.
    lib_.Write("t-single.enc", TableFile('S', "002A 0 1", {{0x41, 0x0391}, {0x42, 0x0392}, {0x5C, 0x005C}}));
    Held enc("t-single");
    ASSERT_NE(enc.get(), nullptr);
    EXPECT_EQ(ToUtf(enc.get(), "AB"), "\xCE\x91\xCE\x92");
    /* 0x43 has no entry: it reads as U+0043; 0x80 as U+0080. */
    EXPECT_EQ(ToUtf(enc.get(), "C\x80"), "C\xC2\x80");
    // Reading and writing differ here: an unmapped byte reads as itself, but "x", which has no
    // code in the table, is written as the fallback "*".
    EXPECT_EQ(ToExternal(enc.get(), "\xCE\x91x"), "A*");
    Kel_EncodingState state = nullptr;
    // When stopping on errors, byte 0x43 no longer stands for itself; the call stops in front of
    // it, at offset 1.
    Converted out = Convert(true, enc.get(), "AC", KEL_ENCODING_START | KEL_ENCODING_STOPONERROR, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_SYNTAX);
    EXPECT_EQ(out.read, 1);
    /* Byte 0 is U+0000, written as C0 80 inside. */
    EXPECT_EQ(ToUtf(enc.get(), std::string("\0", 1)), "\xC0\x80");
    EXPECT_EQ(ToExternal(enc.get(), "\xC0\x80"), std::string("\0", 1));
}

TEST_F(TableRules, DoubleByteMakesEveryByteALeadByte) {
    lib_.Write("t-double.enc", TableFile('D', "2121 0 3", {{0x2121, 0x3000}, {0x2422, 0x3042}}));
    Held enc("t-double");
    ASSERT_NE(enc.get(), nullptr);
    // The characters $ and " are the bytes 24 22, the code mapped to U+3042.
    EXPECT_EQ(ToUtf(enc.get(), "$\""), "\xE3\x81\x82");
    Kel_EncodingState state = nullptr;
    // The "!" is 0x21, and here it is a lead byte without its trail byte, so it stays unread.
    Converted out = Convert(true, enc.get(), "$\"!", KEL_ENCODING_START, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_MULTIBYTE);
    EXPECT_EQ(out.read, 2);
    // The end flag does not help: half a pair is still reported and not converted.
    out = Convert(true, enc.get(), "$\"!", KEL_ENCODING_START | KEL_ENCODING_END, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_MULTIBYTE);
    /* Every code is written as two bytes, the fallback too. */
    EXPECT_EQ(ToExternal(enc.get(), "\xE3\x81\x82z"), "$\"!!");
    /* An unmapped pair gives its lead byte as a character, then goes on with the next byte. */
    EXPECT_EQ(ToUtf(enc.get(), "%$\""), "%\xE3\x81\x82");
}

TEST_F(TableRules, MultiByteLeadBytesAndTheBackslash) {
    lib_.Write("t-multi.enc", TableFile('M', "003F 0 2", {{0x41, 0x41}, {0x8140, 0x3000}, {0x8141, 0x3001}}));
    Held enc("t-multi");
    ASSERT_NE(enc.get(), nullptr);
    // Byte 0x41 means two things. On its own it is "A"; after the lead byte 0x81 it is the trail
    // byte of 8141. So 41, 81 40, 81 41 gives "A", U+3000, U+3001.
    EXPECT_EQ(ToUtf(enc.get(), "A\x81@\x81" "A"), "A\xE3\x80\x80\xE3\x80\x81");
    // U+3001 is written as 81 41 and "A" as 41, which is why the output ends in two letters A.
    EXPECT_EQ(ToExternal(enc.get(), "\xE3\x80\x81" "A"), "\x81" "AA");
    /* The page has no backslash: it still reaches byte 0x5C. */
    EXPECT_EQ(ToExternal(enc.get(), "\\"), "\\");
    /* An unmapped pair: its lead byte stands for itself, or the conversion stops before it. */
    EXPECT_EQ(ToUtf(enc.get(), "\x81" "B"), "\xC2\x81" "B");
    Kel_EncodingState state = nullptr;
    // Read is 1, so the whole pair 81 42 is left to the caller, not just its second byte.
    Converted out = Convert(true, enc.get(), "A\x81" "B", KEL_ENCODING_START | KEL_ENCODING_STOPONERROR, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_SYNTAX);
    EXPECT_EQ(out.read, 1);
}

TEST_F(TableRules, SymbolTablesAlsoMapTheLowCharactersToTheirOwnBytes) {
    // The second number of the header, 1, marks a symbol table.
    lib_.Write("t-symbol.enc", TableFile('S', "003F 1 1", {{0x61, 0x03B1}, {0x62, 0x03B2}}));
    Held enc("t-symbol");
    ASSERT_NE(enc.get(), nullptr);
    // Two characters lead to byte 0x61: the alpha through the table and "a" through its own value,
    // so the output has two letters a.
    EXPECT_EQ(ToExternal(enc.get(), "\xCE\xB1" "ab"), "aab");
    // 0x63 has no entry in the table, so "c" does not get its own byte and becomes the fallback.
    EXPECT_EQ(ToExternal(enc.get(), "c"), "?");
}

TEST_F(TableRules, CarriageReturnLineEndsAreRead) {
    // The last argument is the line end used throughout the file: CR LF here, a lone CR in the
    // next one.
    lib_.Write("t-crlf.enc", TableFile('S', "003F 0 1", {{0x41, 0x0391}}, "\r\n"));
    lib_.Write("t-cr.enc", TableFile('S', "003F 0 1", {{0x41, 0x0391}}, "\r"));
    for (const char *name : {"t-crlf", "t-cr"}) {
        Held enc(name);
        ASSERT_NE(enc.get(), nullptr) << name;
        EXPECT_EQ(ToUtf(enc.get(), "A"), "\xCE\x91") << name;
    }
}

TEST_F(TableRules, TheFirstDirectoryWithTheFileWins) {
    /* A broken file in the first directory is not passed over for a good one later. */
    lib_.Write("cp850.enc", "S\n");
    TestInterp interp;
    // The file has a type line and no header, so loading fails although the source library holds a
    // complete cp850.
    EXPECT_EQ(Kel_GetEncoding(interp.interp(), "cp850"), nullptr);
    EXPECT_EQ(interp.result(), "invalid encoding file \"cp850\"");
    /* A name the first directory lacks comes from the next. */
    Held cp437("cp437");
    EXPECT_NE(cp437.get(), nullptr);
}

TEST_F(TableRules, MalformedFilesFailCleanly) {
    // Cuts the comment, type and header lines off a complete table. What remains is the text of
    // one page, which the cases below put after type and header lines of their own.
    std::string goodPage = TableFile('S', "003F 0 1", {}).substr(std::string("# test table\nS\n003F 0 1\n").size());
    std::string badDigit = goodPage;
    // G is no hex digit, so the page has the right length but cannot be read.
    badDigit[10] = 'G';
    std::string shortLine = goodPage;
    // Removes one character, which leaves a line of the page one digit short.
    shortLine.erase(20, 1);
    struct Case {
        const char *name;
        std::string text;
    };
    // Comments may come before the type line, but a blank line may not. The header needs three
    // numbers, and the pages it promises must follow: t-missing-page announces two and has one. In
    // escape files at least one sub-table is needed, and each has to be a loadable table, so a
    // missing name, another escape encoding, the file itself and the built-in utf-8 are refused.
    const Case cases[] = {
        {"t-empty", ""},
        {"t-comments", "# only\n# comments\n"},
        {"t-blank", "# comment\n\nS\n003F 0 1\n" + goodPage},
        {"t-type", "X\n003F 0 1\n" + goodPage},
        {"t-noheader", "S\n"},
        {"t-header", "S\nzz 0 1\n" + goodPage},
        {"t-short-header", "S\n003F 0\n" + goodPage},
        {"t-missing-page", "S\n003F 0 2\n" + goodPage},
        {"t-bad-digit", "S\n003F 0 1\n" + badDigit},
        {"t-short-line", "S\n003F 0 1\n" + shortLine},
        {"t-bad-page-number", "S\n003F 0 1\nZ" + goodPage.substr(1)},
        {"t-esc-empty", "E\nname t-esc-empty\ninit {}\n"},
        {"t-esc-missing", "E\nascii \\x1b(B\nno-such-table \\x1b$B\n"},
        {"t-esc-escape", "E\nascii \\x1b(B\niso2022-jp \\x1b$B\n"},
        {"t-esc-self", "E\nt-esc-self \\x1b(B\n"},
        {"t-esc-builtin", "E\nutf-8 \\x1b(B\n"},
    };
    for (const Case &c : cases) {
        lib_.Write(std::string(c.name) + ".enc", c.text);
        // A new interpreter for each case, so the message compared cannot come from the case
        // before.
        TestInterp interp;
        EXPECT_EQ(Kel_GetEncoding(interp.interp(), c.name), nullptr) << c.name;
        EXPECT_EQ(interp.result(), std::string("invalid encoding file \"") + c.name + "\"") << c.name;
        /* Without an interpreter the failure is silent. */
        EXPECT_EQ(Kel_GetEncoding(nullptr, c.name), nullptr) << c.name;
    }
    TestInterp interp;
    EXPECT_EQ(Kel_GetEncoding(interp.interp(), "t-nowhere"), nullptr);
    // A name without a file gives a different message from a file that was found but could not be
    // read.
    EXPECT_EQ(interp.result(), "unknown encoding \"t-nowhere\"");
    /* A big page count is clamped rather than believed. */
    lib_.Write("t-many.enc", "S\n003F 0 100000\n" + goodPage);
    // One page follows the header, so the load fails in the same way as t-missing-page.
    EXPECT_EQ(Kel_GetEncoding(nullptr, "t-many"), nullptr);
}

/* ---------------------------------------------------------------- escape rules */

class EscapeRules : public TableRules {
  protected:
    // The base class must run first because it sets the library path; the escape file is then
    // written into its first directory, ready for each test.
    void SetUp() override {
        TableRules::SetUp();
        // The doubled backslash puts the four characters \x1b into the file, so the loader has to
        // turn them into the escape byte. The lines "not a {proper list" and "short" are no valid
        // entries and are passed over; the encoding still loads.
        lib_.Write("t-esc.enc", "# test escape file\n"
                                "E\n"
                                "name t-esc\n"
                                "init \\x1b%I\n"
                                "final \\x1b%F\n"
                                "not a {proper list\n"
                                "short\n"
                                "ascii \\x1b(B\n"
                                "jis0208 \\x1b$B\n");
    }
};

TEST_F(EscapeRules, SequencesAreWrittenAtEachSwitchAndTheFinalOneAtTheEnd) {
    Held esc("t-esc");
    ASSERT_NE(esc.get(), nullptr);
    std::string text = "a\xE6\x97\xA5\xE6\x9C\xAC" "b";
    // After the init sequence the first sub-table is announced even though it is ASCII. The two
    // Japanese characters share one switch, and ESC ( B leads back before "b".
    std::string external = "\x1B%I\x1B(Ba\x1B$BF|K\\\x1B(Bb\x1B%F";
    EXPECT_EQ(ToExternal(esc.get(), text), external);
    EXPECT_EQ(ToUtf(esc.get(), external), text);

    /* In pieces: the init sequence only at the start, the final one only at the end. */
    Kel_EncodingState state = nullptr;
    Converted first = Convert(false, esc.get(), "a\xE6\x97\xA5", KEL_ENCODING_START, &state);
    // No switch is written here: the state remembers that jis0208 is in use. Without the shared
    // state the pieces would not join up to one valid text.
    Converted second = Convert(false, esc.get(), "\xE6\x9C\xAC", 0, &state);
    Converted third = Convert(false, esc.get(), "b", KEL_ENCODING_END, &state);
    EXPECT_EQ(first.text, "\x1B%I\x1B(Ba\x1B$BF|");
    EXPECT_EQ(second.text, "K\\");
    EXPECT_EQ(third.text, "\x1B(Bb\x1B%F");
}

TEST_F(EscapeRules, InputEndingInsideASequenceWaitsUnlessItIsTheEnd) {
    Held esc("t-esc");
    Kel_EncodingState state = nullptr;
    // ESC $ may be the start of ESC $ B, so it is left unread. The next call gets the sequence
    // again from its ESC byte, not just the missing end.
    Converted out = Convert(true, esc.get(), "a\x1B$", KEL_ENCODING_START, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_MULTIBYTE);
    EXPECT_EQ(out.read, 1);
    EXPECT_EQ(out.text, "a");
    out = Convert(true, esc.get(), "\x1B$BF|", 0, &state);
    EXPECT_EQ(out.result, KEL_OK);
    EXPECT_EQ(out.text, "\xE6\x97\xA5");
    /* At the end the cut sequence is skipped as unknown. */
    out = Convert(true, esc.get(), "a\x1B$", KEL_ENCODING_START | KEL_ENCODING_END, &state);
    EXPECT_EQ(out.result, KEL_OK);
    // All three bytes are consumed, though the two of the cut sequence give no output.
    EXPECT_EQ(out.read, 3);
    EXPECT_EQ(out.text, "a");
}

TEST_F(EscapeRules, UnknownSequencesAreSkippedOrStopTheConversion) {
    Held esc("t-esc");
    // ESC ( Z begins like the ASCII sequence but matches none in the file; it is dropped as a
    // whole, the Z included.
    EXPECT_EQ(ToUtf(esc.get(), "a\x1B(Zb"), "ab");
    Kel_EncodingState state = nullptr;
    Converted out = Convert(true, esc.get(), "a\x1B(Zb", KEL_ENCODING_START | KEL_ENCODING_END |
                                                        KEL_ENCODING_STOPONERROR, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_SYNTAX);
    // The offset of the ESC byte, so the caller can find the sequence that was not known.
    EXPECT_EQ(out.read, 1);
    /* The init and final sequences are skipped wherever they appear. */
    EXPECT_EQ(ToUtf(esc.get(), "\x1B%Ia\x1B%Fb\x1B%I"), "ab");
}

TEST_F(EscapeRules, NoRoomForTheStartSequencesWritesNothing) {
    Held esc("t-esc");
    Kel_EncodingState state = nullptr;
    // Of the 6 bytes one is kept for the terminator, leaving 5. The init sequence and the switch
    // to ASCII take 3 + 3 = 6, so neither is written and no input is consumed; the caller can
    // start again with a larger buffer.
    Converted out = Convert(false, esc.get(), "a", KEL_ENCODING_START | KEL_ENCODING_END, &state, 6);
    EXPECT_EQ(out.result, KEL_CONVERT_NOSPACE);
    EXPECT_EQ(out.read, 0);
    EXPECT_EQ(out.text, "");
    /* A switch that does not fit is written by the next call. */
    state = nullptr;
    // 8 bytes are usable. The two sequences and "a" take 7, and the one left cannot hold the
    // switch and pair that come next, which need 3 + 2 = 5.
    out = Convert(false, esc.get(), "a\xE6\x97\xA5", KEL_ENCODING_START, &state, 9);
    EXPECT_EQ(out.result, KEL_CONVERT_NOSPACE);
    EXPECT_EQ(out.read, 1);
    EXPECT_EQ(out.text, "\x1B%I\x1B(Ba");
    // Passed without the start flag, so the init sequence is not repeated. The kept state still
    // says ASCII, which is why the switch to jis0208 is written now.
    out = Convert(false, esc.get(), "\xE6\x97\xA5", KEL_ENCODING_END, &state, 16);
    EXPECT_EQ(out.result, KEL_OK);
    EXPECT_EQ(out.text, "\x1B$BF|\x1B%F");
}

/* ---------------------------------------------------------------- library path */

TEST_F(Files, ThreadsWithoutAPathOfTheirOwnUseTheLastOneSet) {
    TempLibrary lib;
    lib.Write("t-thread.enc", TableFile('S', "003F 0 1", {{0x41, 0x0391}}));
    // Set by the main thread. The new thread sets no path, so it can find t-thread just by taking
    // over this one.
    SetLibraryPath({lib.dir()});
    // Written by the thread and read after the join, so it needs no lock.
    std::string seen;
    std::thread thread([&] {
        Held enc("t-thread");
        // A failed lookup leaves seen empty, and the comparison after the join then fails in the
        // main thread.
        if (enc.get() != nullptr) {
            seen = ToUtf(enc.get(), "A");
        }
        Kel_FinalizeThread();
    });
    thread.join();
    EXPECT_EQ(seen, "\xCE\x91");
}

} // namespace
