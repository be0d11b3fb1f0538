// Tests of the encoding registry and the built-in encodings: conversions, result codes,
// the dynamic-string calls, reference counts, the system encoding and the name list.
#include "encodingTestSupport.h"
#include "kelTestInterp.h"

#include <set>

namespace {

using Registry = EncodingTest;

// What one conversion call reported, together with the bytes it stored, so that a test can check
// the result code and the counts side by side.
struct ConvertOut {
    int result;
    // Source bytes consumed. After a stop the caller must pass everything from this offset on
    // again.
    int read;
    // Bytes stored in the destination, without the terminator.
    int wrote;
    int chars;
    std::string text;
};

// Converts src in a single call with room for dstLen bytes, terminator included. The encoding
// reference is taken and given back inside the helper, so a conversion spread over several calls
// is carried on only by statePtr, the flags and the caller's offset.
ConvertOut FromExternal(const char *name, const std::string &src, int flags, int dstLen,
                        Kel_EncodingState *statePtr) {
    Kel_Encoding encoding = Kel_GetEncoding(nullptr, name);
    EXPECT_NE(encoding, nullptr) << name;
    // The fill makes a zero found behind the text one that the conversion stored itself.
    std::vector<char> dst((size_t)dstLen + 8, 'X');
    ConvertOut out;
    out.result = Kel_ExternalToUtf(nullptr, encoding, src.data(), (int)src.size(), flags, statePtr,
                                   dst.data(), dstLen, &out.read, &out.wrote, &out.chars);
    out.text.assign(dst.data(), (size_t)out.wrote);
    // With no room there is no terminator to look for, and dst[0] would still hold the fill.
    if (dstLen > 0) {
        EXPECT_EQ(dst[(size_t)out.wrote], '\0');
    }
    Kel_FreeEncoding(encoding);
    return out;
}

// The counterpart of FromExternal. It leaves the terminator unchecked, because its width depends
// on the external encoding: unicode ends in two zero bytes.
ConvertOut FromUtf(const char *name, const std::string &src, int flags, int dstLen,
                   Kel_EncodingState *statePtr) {
    Kel_Encoding encoding = Kel_GetEncoding(nullptr, name);
    EXPECT_NE(encoding, nullptr) << name;
    std::vector<char> dst((size_t)dstLen + 8, 'X');
    ConvertOut out;
    out.result = Kel_UtfToExternal(nullptr, encoding, src.data(), (int)src.size(), flags, statePtr,
                                   dst.data(), dstLen, &out.read, &out.wrote, &out.chars);
    out.text.assign(dst.data(), (size_t)out.wrote);
    Kel_FreeEncoding(encoding);
    return out;
}

TEST_F(Registry, IdentityDStringGrowsUntilEverythingFits) {
    std::string src;
    for (int i = 0; i < 1000; i++) {
        src += (char)('a' + i % 26);
    }
    Kel_Encoding identity = Kel_GetEncoding(nullptr, "identity");
    EXPECT_EQ(ToUtf(identity, src), src);
    EXPECT_EQ(ToExternal(identity, src), src);
    Kel_FreeEncoding(identity);
}

TEST_F(Registry, Utf8CutCharacterWaitsForMoreInputUnlessAtTheEnd) {
    Kel_EncodingState state = nullptr;
    ConvertOut out = FromExternal("utf-8", "\xC3", KEL_ENCODING_START, 16, &state);
    // 0xC3 announces a two-byte character. Without the end flag nothing is consumed, so the caller
    // has to pass the byte again.
    EXPECT_EQ(out.result, KEL_CONVERT_MULTIBYTE);
    EXPECT_EQ(out.read, 0);
    EXPECT_EQ(out.wrote, 0);

    out = FromExternal("utf-8", "\xC3", KEL_ENCODING_START | KEL_ENCODING_END, 16, &state);
    EXPECT_EQ(out.result, KEL_OK);
    EXPECT_EQ(out.read, 1);
    EXPECT_EQ(out.chars, 1);
    EXPECT_EQ(out.text, "\xC3\x83"); /* the byte read as U+00C3 */

    /* Fed one byte at a time, a two-byte character is converted once it is complete. */
    state = nullptr;
    out = FromExternal("utf-8", "a\xC3", KEL_ENCODING_START, 16, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_MULTIBYTE);
    EXPECT_EQ(out.read, 1);
    // The unread 0xC3 is sent again in front of its trail byte. The start flag is gone because
    // this call continues the same text.
    out = FromExternal("utf-8", "\xC3\xA9", 0, 16, &state);
    EXPECT_EQ(out.result, KEL_OK);
    EXPECT_EQ(out.text, "\xC3\xA9");
}

// A byte that does not fit into a sequence stands for the character of its own value: 0x80 becomes
// U+0080, stored as C2 80, and 0xE4 becomes U+00E4, stored as C3 A4.
TEST_F(Registry, Utf8MakesMalformedBytesWellFormed) {
    struct Case {
        const char *name;
        std::string in, out;
    };
    const Case cases[] = {
        {"stray trail byte", "a\x80z", "a\xC2\x80z"},
        {"lead without trail", "\xE4x", "\xC3\xA4x"},
        {"encoded NUL stays", std::string("\xC0\x80", 2), std::string("\xC0\x80", 2)},
        {"raw NUL becomes C0 80", std::string("\0", 1), std::string("\xC0\x80", 2)},
        {"three bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    };
    Kel_Encoding utf8 = Kel_GetEncoding(nullptr, "utf-8");
    for (const Case &c : cases) {
        EXPECT_EQ(ToUtf(utf8, c.in), c.out) << c.name;
        // The same expectation holds in both directions, since both sides are UTF-8. The two-byte
        // form of NUL is therefore also kept in the external text.
        EXPECT_EQ(ToExternal(utf8, c.in), c.out) << c.name;
    }
    Kel_FreeEncoding(utf8);
}

TEST_F(Registry, UnicodeIsSixteenBitCharactersWithATwoByteTerminator) {
    Kel_Encoding unicode = Kel_GetEncoding(nullptr, "unicode");
    char dst[16];
    memset(dst, 'X', sizeof(dst));
    int wrote = -1;
    // The length -1 means up to the terminating NUL. The state and the counts that are not wanted
    // may be null.
    EXPECT_EQ(Kel_UtfToExternal(nullptr, unicode, "AB", -1, 0, nullptr, dst, sizeof(dst), nullptr,
                                &wrote, nullptr),
              KEL_OK);
    // Two characters of two bytes each; the terminator is not counted.
    EXPECT_EQ(wrote, 4);
    // Bytes 4 and 5 held 'X' before the call, so the zeros there are the written terminator. The
    // expected order is low byte first.
    EXPECT_EQ(std::string(dst, 6), std::string("A\0B\0\0\0", 6));

    /* A negative length counts up to the 16-bit zero. */
    const char external[] = {'\xAC', ' ', 'h', '\0', '\0', '\0'};
    // AC 20 is the unit 0x20AC, which takes three bytes in UTF-8. The length 4 leaves out the
    // terminator.
    EXPECT_EQ(ToUtf(unicode, std::string(external, 4)), "\xE2\x82\xAC" "h");
    Kel_DString ds;
    // A search for a single zero byte would stop after 3 bytes, at the high byte of 'h'; the
    // search by units finds the full 4.
    Kel_ExternalToUtfDString(unicode, external, -1, &ds);
    EXPECT_STREQ(Kel_DStringValue(&ds), "\xE2\x82\xAC" "h");
    Kel_DStringFree(&ds);

    /* The dynamic string of the external form ends in two zero bytes. */
    Kel_UtfToExternalDString(unicode, "A", -1, &ds);
    // The length covers 'A' and its zero high byte only, so the terminator lies at indexes 2 and
    // 3, behind the counted text.
    ASSERT_EQ(Kel_DStringLength(&ds), 2);
    EXPECT_EQ(Kel_DStringValue(&ds)[2], '\0');
    EXPECT_EQ(Kel_DStringValue(&ds)[3], '\0');
    Kel_DStringFree(&ds);
    Kel_FreeEncoding(unicode);

    // Three bytes are one whole unit and half of another. The half stays unread, just like a cut
    // UTF-8 character.
    ConvertOut out = FromExternal("unicode", std::string("A\0B", 3), KEL_ENCODING_START, 16, nullptr);
    EXPECT_EQ(out.result, KEL_CONVERT_MULTIBYTE);
    EXPECT_EQ(out.read, 2);
    EXPECT_EQ(out.text, "A");
    Kel_EncodingState state = nullptr;
    // In the other direction it is the UTF-8 source that is cut: 'A' is consumed and the lone lead
    // byte waits.
    out = FromUtf("unicode", "A\xC3", KEL_ENCODING_START, 16, &state);
    EXPECT_EQ(out.result, KEL_CONVERT_MULTIBYTE);
    EXPECT_EQ(out.read, 1);
}

TEST_F(Registry, NoSpaceReportsWhatWasDoneSoTheCallerCanGoOn) {
    struct Case {
        const char *encoding;
        int dstLen;
        int expectRead;
    };
    /* A byte is kept for the terminator; identity keeps back 2 more, the others stop when
     * less than a whole character's room (3 bytes) is left. */
    const Case cases[] = {{"identity", 5, 2}, {"utf-8", 5, 2}, {"utf-8", 7, 4}, {"unicode", 5, 2}};
    // With 5 bytes, identity copies 5 - 1 - 2 = 2. For utf-8, 4 bytes remain beside the
    // terminator: after two letters only 2 are left, so it stops. For unicode the two bytes read
    // form one unit, U+6261, whose three UTF-8 bytes leave just 1.
    for (const Case &c : cases) {
        ConvertOut out = FromExternal(c.encoding, "abcdef", 0, c.dstLen, nullptr);
        EXPECT_EQ(out.result, KEL_CONVERT_NOSPACE) << c.encoding << " " << c.dstLen;
        EXPECT_EQ(out.read, c.expectRead) << c.encoding << " " << c.dstLen;
    }
    /* Going on from where a conversion stopped gives the whole text. */
    std::string src = "h\xC3\xA9llo w\xC3\xB6rld, \xE2\x82\xAC";
    std::string all;
    size_t offset = 0;
    Kel_EncodingState state = nullptr;
    int flags = KEL_ENCODING_START | KEL_ENCODING_END;
    // The limit on rounds ends the loop if a conversion makes no progress; the comparison after it
    // then fails.
    for (int rounds = 0; offset < src.size() && rounds < 100; rounds++) {
        ConvertOut out = FromUtf("utf-8", src.substr(offset), flags, 6, &state);
        // Only the first call starts the text. The end flag stays, because each call gets the
        // whole remaining source.
        flags &= ~KEL_ENCODING_START;
        all += out.text;
        offset += (size_t)out.read;
        if (out.result == KEL_OK) {
            break;
        }
        ASSERT_EQ(out.result, KEL_CONVERT_NOSPACE);
    }
    EXPECT_EQ(all, src);
}

TEST_F(Registry, RunsOfAsciiConvertAsSingleCharactersWould) {
    /* Long ASCII runs (copied whole), a NUL byte and bytes above 0x7F between them: at every
     * room a conversion stops only when a whole character no longer fits, and going on from
     * there gives the text of the conversion in one piece. */
    std::string src = std::string("plain ascii text of some length ") + '\0' +
                      "after nul \xE9\xC3\xA9 more ascii, then the end";
    // The bytes E9 C3 A9 read differently in these encodings: utf-8 takes them as two characters,
    // a malformed lead and a valid pair, while iso8859-1 takes them as three.
    for (const char *name : {"utf-8", "iso8859-1", "cp850"}) {
        Kel_Encoding encoding = Kel_GetEncoding(nullptr, name);
        ASSERT_NE(encoding, nullptr) << name;
        Kel_DString whole;
        // The explicit length is needed because the source has a NUL in its middle.
        Kel_ExternalToUtfDString(encoding, src.data(), (int)src.size(), &whole);
        std::string expected(Kel_DStringValue(&whole), (size_t)Kel_DStringLength(&whole));
        Kel_DStringFree(&whole);
        Kel_FreeEncoding(encoding);
        // Four is the smallest room that can make progress: a terminator and one character of
        // three bytes. The largest rooms take the text in one call; in utf-8 it is 73 bytes long,
        // and its last character is accepted from a room of 76 on.
        for (int dstLen = 4; dstLen < 80; dstLen++) {
            std::string all;
            size_t offset = 0;
            int chars = 0;
            Kel_EncodingState state = nullptr;
            int flags = KEL_ENCODING_START | KEL_ENCODING_END;
            for (int rounds = 0; rounds < 1000; rounds++) {
                ConvertOut out = FromExternal(name, src.substr(offset), flags, dstLen, &state);
                flags &= ~KEL_ENCODING_START;
                all += out.text;
                offset += (size_t)out.read;
                chars += out.chars;
                if (out.result == KEL_OK) {
                    break;
                }
                ASSERT_EQ(out.result, KEL_CONVERT_NOSPACE) << name << " " << dstLen;
                /* One character at a time: each one while a whole character's room is left
                 * beside the terminator. */
                size_t at = all.size() - out.text.size();
                // The offset above is where this round began in the expected text, as the round's
                // output has already been appended to all.
                int wrote = 0;
                // The room is compared with the longest character, not with the next one. With
                // dstLen 4, the first letter finds 3 bytes free and is taken; then 2 are left and
                // the round must end, although another letter would fit.
                while (at < expected.size() && dstLen - 1 - wrote >= KEL_UTF_MAX) {
                    Kel_UniChar ch;
                    int length = Kel_UtfToUniChar(expected.data() + at, &ch);
                    at += (size_t)length;
                    wrote += length;
                }
                EXPECT_EQ(out.wrote, wrote) << name << " " << dstLen;
            }
            EXPECT_EQ(all, expected) << name << " " << dstLen;
            // The NUL counts as one character although it takes two bytes, and no character may be
            // counted twice across rounds.
            EXPECT_EQ(chars, Kel_NumUtfChars(expected.data(), (int)expected.size())) << name;
        }
    }
}

TEST_F(Registry, NullSourceAndZeroRoom) {
    char dst[4] = {'X', 'X', 'X', 'X'};
    int read = -1, wrote = -1, chars = -1;
    // The length 5 has no effect when the source is null: the call succeeds as for empty input and
    // still stores the terminator.
    EXPECT_EQ(Kel_ExternalToUtf(nullptr, nullptr, nullptr, 5, 0, nullptr, dst, 4, &read, &wrote, &chars),
              KEL_OK);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(wrote, 0);
    EXPECT_EQ(dst[0], '\0');
    /* Without any room nothing at all is stored. */
    dst[0] = 'X';
    EXPECT_EQ(Kel_ExternalToUtf(nullptr, nullptr, "abc", 3, 0, nullptr, dst, 0, nullptr, nullptr, nullptr),
              KEL_CONVERT_NOSPACE);
    EXPECT_EQ(dst[0], 'X');
    Kel_DString ds;
    EXPECT_STREQ(Kel_ExternalToUtfDString(nullptr, nullptr, 0, &ds), "");
    Kel_DStringFree(&ds);
}

// Shared by the tests that register their own encodings; each sets it to zero before creating any.
int freeCalls = 0;
void CountFree(ClientData) { freeCalls++; }

// A test conversion to upper case, one byte per character, so the three counts are equal. It
// converts what fits and asks for more room if source is left: 5 bytes into 3 gives n = 3 and
// KEL_CONVERT_NOSPACE.
int UpperProc(ClientData, const char *src, int srcLen, int, Kel_EncodingState *, char *dst,
              int dstLen, int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    int n = srcLen < dstLen ? srcLen : dstLen;
    for (int i = 0; i < n; i++) {
        dst[i] = (src[i] >= 'a' && src[i] <= 'z') ? (char)(src[i] - 32) : src[i];
    }
    *srcReadPtr = *dstWrotePtr = *dstCharsPtr = n;
    return n < srcLen ? KEL_CONVERT_NOSPACE : KEL_OK;
}

// Works like UpperProc but to lower case, so the case of the output tells which procedure ran.
int LowerProc(ClientData, const char *src, int srcLen, int, Kel_EncodingState *, char *dst,
              int dstLen, int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    int n = srcLen < dstLen ? srcLen : dstLen;
    for (int i = 0; i < n; i++) {
        dst[i] = (src[i] >= 'A' && src[i] <= 'Z') ? (char)(src[i] + 32) : src[i];
    }
    *srcReadPtr = *dstWrotePtr = *dstCharsPtr = n;
    return n < srcLen ? KEL_CONVERT_NOSPACE : KEL_OK;
}

TEST_F(Registry, ReferenceCountsDecideWhenAnEncodingIsFreed) {
    freeCalls = 0;
    // The procedure towards UTF-8 comes first, the one from UTF-8 second; the two conversions
    // below would fail if they were swapped.
    Kel_EncodingType type = {"kel-test-upper", UpperProc, LowerProc, CountFree, nullptr, 1};
    Kel_Encoding created = Kel_CreateEncoding(&type);
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(Kel_GetEncodingName(created), "kel-test-upper");
    // The lookup adds a second reference to the one held since creation, so two calls of
    // Kel_FreeEncoding are due.
    Kel_Encoding again = Kel_GetEncoding(nullptr, "kel-test-upper");
    EXPECT_EQ(again, created);
    EXPECT_EQ(ToUtf(again, "abc"), "ABC");
    EXPECT_EQ(ToExternal(again, "ABC"), "abc");

    Kel_FreeEncoding(created);
    EXPECT_EQ(freeCalls, 0);
    // The last reference is gone and the free procedure runs; neither pointer may be used after
    // this.
    Kel_FreeEncoding(again);
    EXPECT_EQ(freeCalls, 1);

    /* Freed and unregistered: the name is now looked for as a file. */
    TestInterp interp;
    EXPECT_EQ(Kel_GetEncoding(interp.interp(), "kel-test-upper"), nullptr);
    EXPECT_EQ(interp.result(), "unknown encoding \"kel-test-upper\"");
    // Freeing a null encoding is allowed and does nothing that needs an interpreter.
    Kel_FreeEncoding(nullptr);
}

TEST_F(Registry, ANewerEncodingOfTheSameNameTakesOverTheName) {
    freeCalls = 0;
    Kel_EncodingType first = {"kel-test-foo", UpperProc, UpperProc, CountFree, nullptr, 1};
    Kel_EncodingType second = {"kel-test-foo", LowerProc, LowerProc, CountFree, nullptr, 1};
    Kel_Encoding oldEncoding = Kel_CreateEncoding(&first);
    Kel_Encoding newEncoding = Kel_CreateEncoding(&second);
    Kel_Encoding found = Kel_GetEncoding(nullptr, "kel-test-foo");
    EXPECT_EQ(found, newEncoding);
    EXPECT_EQ(ToUtf(found, "aB"), "ab");
    /* The holder of the old one goes on using it. */
    EXPECT_EQ(ToUtf(oldEncoding, "aB"), "AB");
    // Creation gave the only reference to the old encoding, so this single call releases it at
    // once.
    Kel_FreeEncoding(oldEncoding);
    EXPECT_EQ(freeCalls, 1);
    /* Freeing the old one left the new one registered. */
    Kel_Encoding stillThere = Kel_GetEncoding(nullptr, "kel-test-foo");
    EXPECT_EQ(stillThere, newEncoding);
    Kel_FreeEncoding(stillThere);
    Kel_FreeEncoding(found);
    // The third and last reference to the new encoding, after those of the two lookups; only now
    // does the count reach 2.
    Kel_FreeEncoding(newEncoding);
    EXPECT_EQ(freeCalls, 2);
}

TEST_F(Registry, SystemEncodingIsUsedForANullEncoding) {
    TestInterp interp;
    // Copied into a string, so that the name can be restored at the end whatever happens to the
    // encoding it came from.
    std::string before = Kel_GetEncodingName(nullptr);
    ASSERT_EQ(Kel_SetSystemEncoding(interp.interp(), "unicode"), KEL_OK);
    EXPECT_STREQ(Kel_GetEncodingName(nullptr), "unicode");
    EXPECT_EQ(ToExternal(nullptr, "A"), std::string("A\0", 2));
    // A null name yields a counted reference to the system encoding, which must be given back like
    // any other.
    Kel_Encoding system = Kel_GetEncoding(nullptr, nullptr);
    EXPECT_STREQ(Kel_GetEncodingName(system), "unicode");
    Kel_FreeEncoding(system);

    // A failed change leaves the current system encoding in place.
    EXPECT_EQ(Kel_SetSystemEncoding(interp.interp(), "no-such-encoding"), KEL_ERROR);
    EXPECT_EQ(interp.result(), "unknown encoding \"no-such-encoding\"");
    EXPECT_STREQ(Kel_GetEncodingName(nullptr), "unicode");

    // A null name goes back to identity.
    ASSERT_EQ(Kel_SetSystemEncoding(nullptr, nullptr), KEL_OK);
    EXPECT_STREQ(Kel_GetEncodingName(nullptr), "identity");
    // The system encoding outlives this test, so the earlier one is put back for the tests that
    // follow.
    ASSERT_EQ(Kel_SetSystemEncoding(nullptr, before.c_str()), KEL_OK);
}

TEST_F(Registry, NamesWithSeparatorsAreNoEncodings) {
    TestInterp interp;
    // Joined to an encoding directory, "../encoding/cp850" would lead back to a file that exists,
    // so it has to be refused for its form and not for a missing file.
    for (const char *name : {"", "../encoding/cp850", "/etc/passwd", "c:cp850", "a\\b"}) {
        Kel_ResetResult(interp.interp());
        EXPECT_EQ(Kel_GetEncoding(interp.interp(), name), nullptr) << name;
        EXPECT_EQ(interp.result(), std::string("unknown encoding \"") + name + "\"");
    }
}

TEST_F(Registry, NamesListBuiltInsAndEveryFileOnce) {
    // The files hold no usable table, only a type line: names are listed from the directory
    // without a full encoding behind them.
    TempLibrary extra;
    extra.Write("utf-8.enc", "S\n");        /* same name as a registered encoding */
    extra.Write("cp850.enc", "S\n");        /* same name as a file of the first directory */
    extra.Write("kel-extra.enc", "S\n");
    extra.Write(".enc", "S\n");             /* nothing in front of the extension */
    extra.Write("notes.txt", "");
    // The last directory does not exist and must not keep the others from being listed.
    SetLibraryPath({SourceLibraryDir(), extra.dir(), "/nonexistent/kel-dir"});

    TestInterp interp;
    Kel_GetEncodingNames(interp.interp());
    int objc;
    Kel_Obj **objv;
    ASSERT_EQ(Kel_ListObjGetElements(nullptr, Kel_GetObjResult(interp.interp()), &objc, &objv), KEL_OK);
    // A multiset keeps duplicates, so a name listed twice gives a count of 2 and fails the check.
    std::multiset<std::string> names;
    for (int i = 0; i < objc; i++) {
        names.insert(Kel_GetString(objv[i]));
    }
    for (const char *name : {"identity", "utf-8", "unicode", "cp850", "cp437", "shiftjis",
                             "iso2022-jp", "jis0208", "kel-extra"}) {
        EXPECT_EQ(names.count(name), 1u) << name;
    }
    EXPECT_EQ(names.count(""), 0u);
    EXPECT_EQ(names.count("notes"), 0u);
    EXPECT_EQ(names.count("notes.txt"), 0u);
}

TEST_F(Registry, DefaultEncodingDirectory) {
    Kel_SetDefaultEncodingDir("/some/where");
    EXPECT_STREQ(Kel_GetDefaultEncodingDir(), "/some/where");
    Kel_SetDefaultEncodingDir("/else/where");
    EXPECT_STREQ(Kel_GetDefaultEncodingDir(), "/else/where");
    // Null clears the setting, so no made-up directory is left behind for later tests.
    Kel_SetDefaultEncodingDir(nullptr);
    EXPECT_EQ(Kel_GetDefaultEncodingDir(), nullptr);
}

} // namespace
