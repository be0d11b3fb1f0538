// Tests of string values: construction, character counts and their caching, the 16-bit
// form, ranges, and the growth of both forms under the append operations.
#include "kelInt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Calls the string functions and then looks into the value's fields to see which form it holds:
// UTF-8 bytes, 16-bit characters or both. A null bytes pointer means that only the characters are
// valid, a unicodeCapacity of 0 that there is no 16-bit form, and a charCount of -1 that nobody
// has counted yet. Str and Kel_GetCharLength can fill in what is missing, so checks of the raw
// fields have to come before them. Values are made and held through the fixture, which drops the
// references at the end.
std::string Str(Kel_Obj *objPtr) {
    int length;
    const char *bytes = Kel_GetStringFromObj(objPtr, &length);
    return std::string(bytes, static_cast<size_t>(length));
}

// A wrong type is reported but does not stop the read of the representation. Call this only after
// an operation that gives the value the string type; a value fresh from Make has no type.
StringRep *Rep(Kel_Obj *objPtr) {
    EXPECT_EQ(objPtr->typePtr, &kelStringType);
    return KEL_STRING_REP(objPtr);
}

// A new value holding one reference, released by the fixture.
class StringObjTest : public ::testing::Test {
protected:
    // A length of -1 takes the bytes up to the terminating zero; any other length is taken as
    // given, so embedded zeros survive.
    Kel_Obj *Make(const char *bytes, int length = -1) {
        Kel_Obj *objPtr = Kel_NewStringObj(bytes, length);
        return Keep(objPtr);
    }
    // Adds one reference and one entry in held, so TearDown drops exactly as many as were taken.
    // Keeping a value twice makes it shared, which the death test relies on.
    Kel_Obj *Keep(Kel_Obj *objPtr) {
        Kel_IncrRefCount(objPtr);
        held.push_back(objPtr);
        return objPtr;
    }
    void TearDown() override {
        for (Kel_Obj *objPtr : held) {
            Kel_DecrRefCount(objPtr);
        }
    }
    std::vector<Kel_Obj *> held;
};

TEST_F(StringObjTest, NewStringObjCopiesBytesWithoutInternalForm) {
    struct Case {
        const char *bytes;
        int length;
        std::string expected;
    } cases[] = {
        {"abc", -1, "abc"},
        {"abcdef", 3, "abc"},
        {"", -1, ""},
        {nullptr, -1, ""},
        {"xyz", 0, ""},
        {"a\0b", 3, std::string("a\0b", 3)},
    };
    for (const Case &c : cases) {
        Kel_Obj *objPtr = Make(c.bytes, c.length);
        EXPECT_EQ(objPtr->typePtr, nullptr);
        EXPECT_EQ(Str(objPtr), c.expected);
        // Empty values point at one common empty string instead of a block of their own, whether
        // they came from "", a null pointer or a length of 0.
        if (c.expected.empty()) {
            EXPECT_EQ(objPtr->bytes, kelEmptyStringRep);
        }
    }
    Kel_Obj *dbPtr = Keep(Kel_DbNewStringObj("dbg", -1, "file.c", 12));
    EXPECT_EQ(Str(dbPtr), "dbg");
}

TEST_F(StringObjTest, CharLengthCountsOnceAndBuildsUnicodeOnlyForMultiByteText) {
    struct Case {
        const char *bytes;
        int length;
        int chars;
        bool unicode;
    } cases[] = {
        {"abc", 3, 3, false},
        {"a\xC3\xA9", 3, 2, true},
        {"", 0, 0, false},
        {"\xE4\xB8\xAD", 3, 1, true},
        {"\xE9", 1, 1, false},          // a lone lead byte is its own character
        {"a\xC0\x80" "b", 4, 3, true},  // U+0000 takes two bytes
    };
    for (const Case &c : cases) {
        Kel_Obj *objPtr = Make(c.bytes, c.length);
        EXPECT_EQ(Kel_GetCharLength(objPtr), c.chars) << c.bytes;
        EXPECT_EQ(Rep(objPtr)->charCount, c.chars);
        // The 16-bit form appears when the count differs from the byte length: "a\xC3\xA9" has
        // three bytes but two characters, while the lone "\xE9" has one of each.
        EXPECT_EQ(Rep(objPtr)->unicodeCapacity != 0, c.unicode) << c.bytes;
        EXPECT_EQ(Str(objPtr), std::string(c.bytes, static_cast<size_t>(c.length)));
    }

    // The count is cached: a second call returns what the first stored.
    Kel_Obj *objPtr = Make("a\xC3\xA9");
    EXPECT_EQ(Kel_GetCharLength(objPtr), 2);
    Rep(objPtr)->charCount = 2;
    // An unchanged representation pointer shows that the second call did not rebuild anything.
    StringRep *before = Rep(objPtr);
    EXPECT_EQ(Kel_GetCharLength(objPtr), 2);
    EXPECT_EQ(Rep(objPtr), before);
}

TEST_F(StringObjTest, GetUniCharReadsCharactersOrBytes) {
    struct Case {
        const char *bytes;
        int index;
        Kel_UniChar expected;
    } cases[] = {
        {"a\xC3\xA9", 1, 0xE9}, {"abc", 2, 'c'},      {"\xE9x", 0, 0xE9},
        {"x\xE4\xB8\xADy", 1, 0x4E2D}, {"x\xE4\xB8\xADy", 2, 'y'}, {"a\xC0\x80", 1, 0},
    };
    // The index counts characters, not bytes: in "x\xE4\xB8\xADy" the 'y' is character 2 but byte
    // 4.
    for (const Case &c : cases) {
        Kel_Obj *objPtr = Make(c.bytes);
        EXPECT_EQ(Kel_GetUniChar(objPtr, c.index), c.expected) << c.bytes;
    }
    Kel_Obj *asciiPtr = Make("abc");
    Kel_GetUniChar(asciiPtr, 0);
    // Reading a character of one-byte text must not cost a 16-bit copy.
    EXPECT_EQ(Rep(asciiPtr)->unicodeCapacity, 0u);
}

TEST_F(StringObjTest, GetUnicodeBuildsTheFormEvenForOneByteText) {
    Kel_Obj *objPtr = Make("abc");
    Kel_UniChar *chars = Kel_GetUnicode(objPtr);
    EXPECT_EQ(chars[0], 'a');
    EXPECT_EQ(chars[2], 'c');
    // The 16-bit form carries its own terminating zero after the last character.
    EXPECT_EQ(chars[3], 0);
    EXPECT_NE(Rep(objPtr)->unicodeCapacity, 0u);

    Kel_Obj *emptyPtr = Make("");
    EXPECT_EQ(Kel_GetUnicode(emptyPtr)[0], 0);
}

TEST_F(StringObjTest, GetRangeOfOneByteTextIsCountedAtOnce) {
    Kel_Obj *objPtr = Make("hello");
    // Both ends are inclusive, so 1 to 3 gives three characters.
    Kel_Obj *rangePtr = Keep(Kel_GetRange(objPtr, 1, 3));
    EXPECT_EQ(Rep(rangePtr)->charCount, 3);
    EXPECT_EQ(Rep(rangePtr)->unicodeCapacity, 0u);
    EXPECT_EQ(Str(rangePtr), "ell");

    Kel_Obj *wholePtr = Keep(Kel_GetRange(objPtr, 0, 4));
    EXPECT_EQ(Str(wholePtr), "hello");
}

TEST_F(StringObjTest, GetRangeOfMultiByteTextUsesCharacters) {
    Kel_Obj *objPtr = Make("a\xC3\xA9" "b\xE4\xB8\xAD");
    struct Case {
        int first, last;
        std::string expected;
    } cases[] = {
        {0, 0, "a"}, {1, 2, "\xC3\xA9" "b"}, {3, 3, "\xE4\xB8\xAD"}, {0, 3, "a\xC3\xA9" "b\xE4\xB8\xAD"},
    };
    for (const Case &c : cases) {
        Kel_Obj *rangePtr = Keep(Kel_GetRange(objPtr, c.first, c.last));
        // Must be checked before Str, which creates the bytes from the characters.
        EXPECT_EQ(rangePtr->bytes, nullptr);
        EXPECT_EQ(Rep(rangePtr)->charCount, c.last - c.first + 1);
        EXPECT_EQ(Str(rangePtr), c.expected);
    }
}

TEST_F(StringObjTest, ByteAppendDoublesCapacityPastTheNeed) {
    Kel_Obj *objPtr = Make("a");
    Kel_AppendToObj(objPtr, "b", 1);
    // Growth reserves twice the length needed: two bytes give 4, and five bytes further down give
    // 10. The terminating zero is not part of the capacity.
    EXPECT_EQ(Rep(objPtr)->byteCapacity, 4u);
    EXPECT_EQ(Str(objPtr), "ab");

    // Within the capacity the block stays; one-byte text keeps the count known.
    EXPECT_EQ(Kel_GetCharLength(objPtr), 2);
    // Two more bytes fill the capacity of 4 exactly, so the block must not move.
    char *bytes = objPtr->bytes;
    Kel_AppendToObj(objPtr, "cd", -1);
    EXPECT_EQ(objPtr->bytes, bytes);
    EXPECT_EQ(Rep(objPtr)->charCount, 4);
    EXPECT_EQ(Str(objPtr), "abcd");
    EXPECT_EQ(Kel_GetCharLength(objPtr), 4);

    Kel_AppendToObj(objPtr, "e", 1);
    EXPECT_EQ(Rep(objPtr)->byteCapacity, 10u);
    EXPECT_EQ(Str(objPtr), "abcde");
}

TEST_F(StringObjTest, AppendKeepsCountsRightForAsciiAndMultiByteText) {
    // Steps of appends with the character count expected after each.
    struct Step {
        const char *bytes;
        std::string text;
        int chars;
    } steps[] = {
        {"ab", "ab", 2},
        {"\xC3\xA9", "ab\xC3\xA9", 3},
        {"\xC3\xBC", "ab\xC3\xA9\xC3\xBC", 4},  // now appended as characters
        {"x", "ab\xC3\xA9\xC3\xBCx", 5},
        {"\xE4\xB8\xAD", "ab\xC3\xA9\xC3\xBCx\xE4\xB8\xAD", 6},
    };
    Kel_Obj *objPtr = Make("");
    // The count is asked for before and after Str, because building the bytes must not disturb it.
    // Counting also creates the 16-bit form once the text is multi-byte, which moves the later
    // appends to the other path.
    for (const Step &s : steps) {
        Kel_AppendToObj(objPtr, s.bytes, -1);
        EXPECT_EQ(Kel_GetCharLength(objPtr), s.chars) << s.text;
        EXPECT_EQ(Str(objPtr), s.text);
        EXPECT_EQ(Kel_GetCharLength(objPtr), s.chars) << s.text;
    }
}

TEST_F(StringObjTest, AppendToAUnicodeFormInvalidatesTheBytes) {
    Kel_Obj *objPtr = Make("\xC3\xA9");
    EXPECT_EQ(Kel_GetCharLength(objPtr), 1);
    Kel_AppendToObj(objPtr, "\xC3\xBC", 2);
    EXPECT_EQ(objPtr->bytes, nullptr);
    EXPECT_EQ(Rep(objPtr)->charCount, 2);
    EXPECT_EQ(Kel_GetUniChar(objPtr, 1), 0xFC);
    EXPECT_EQ(Str(objPtr), "\xC3\xA9\xC3\xBC");
    // The rebuilt bytes get a block of just their size, two characters of two bytes each.
    EXPECT_EQ(Rep(objPtr)->byteCapacity, 4u);
}

TEST_F(StringObjTest, AppendNothing) {
    Kel_Obj *objPtr = Make("abc");
    Kel_AppendToObj(objPtr, nullptr, -1);
    Kel_AppendToObj(objPtr, "xyz", 0);
    Kel_AppendUnicodeToObj(objPtr, nullptr, -1);
    // The argument list ends at a null char pointer, so the empty string is an ordinary argument
    // and not the end. The cast gives the terminator the pointer type that the variable arguments
    // carry.
    Kel_AppendStringsToObj(objPtr, "", static_cast<char *>(nullptr));
    EXPECT_EQ(Str(objPtr), "abc");
}

TEST_F(StringObjTest, AppendStringsGrowsToTheNeedWhenEmptyElseToTwice) {
    Kel_Obj *emptyPtr = Make("");
    Kel_AppendStringsToObj(emptyPtr, "ab", "cd", static_cast<char *>(nullptr));
    EXPECT_EQ(Str(emptyPtr), "abcd");
    // An empty value gets exactly the four bytes needed, while the next one needs 1 + 4 = 5 and
    // gets 10.
    EXPECT_EQ(Rep(emptyPtr)->byteCapacity, 4u);

    Kel_Obj *onePtr = Make("a");
    Kel_AppendStringsToObj(onePtr, "bc", "de", static_cast<char *>(nullptr));
    EXPECT_EQ(Str(onePtr), "abcde");
    EXPECT_EQ(Rep(onePtr)->byteCapacity, 10u);
    EXPECT_EQ(Rep(onePtr)->charCount, -1);
}

TEST_F(StringObjTest, AppendStringsTakesMoreThanSixteenStrings) {
    Kel_Obj *objPtr = Make("");
    Kel_AppendStringsToObj(objPtr, "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c",
                           "d", "e", "f", "g", "h", "i", "j", static_cast<char *>(nullptr));
    EXPECT_EQ(Str(objPtr), "0123456789abcdefghij");
}

TEST_F(StringObjTest, AppendStringsToAUnicodeForm) {
    Kel_Obj *objPtr = Make("\xC3\xA9");
    // Called for its side effect: it builds the 16-bit form, so that the append below works on
    // characters.
    Kel_GetCharLength(objPtr);
    Kel_AppendStringsToObj(objPtr, "a", "\xC3\xBC", static_cast<char *>(nullptr));
    EXPECT_EQ(Rep(objPtr)->charCount, 3);
    EXPECT_EQ(Str(objPtr), "\xC3\xA9" "a\xC3\xBC");
}

TEST_F(StringObjTest, AppendStringsFromTheObjectItself) {
    Kel_Obj *objPtr = Make("abc");
    // Both sources point into the buffer that is about to grow, so the text must survive a move of
    // the block: "abc", then "abc" and "bc".
    Kel_AppendStringsToObj(objPtr, objPtr->bytes, objPtr->bytes + 1, static_cast<char *>(nullptr));
    EXPECT_EQ(Str(objPtr), "abcabcbc");
}

TEST_F(StringObjTest, NewUnicodeObjHoldsOnlyCharacters) {
    const Kel_UniChar chars[] = {'h', 0xE9, 0};
    Kel_Obj *objPtr = Keep(Kel_NewUnicodeObj(chars, 2));
    EXPECT_EQ(objPtr->bytes, nullptr);
    // Capacity is in bytes and here includes the terminator: two characters and a zero, two bytes
    // each, make 6.
    EXPECT_EQ(Rep(objPtr)->unicodeCapacity, 6u);
    EXPECT_EQ(Rep(objPtr)->byteCapacity, 0u);
    EXPECT_EQ(Kel_GetCharLength(objPtr), 2);

    const Kel_UniChar more[] = {0x4E2D};
    Kel_AppendUnicodeToObj(objPtr, more, 1);
    // Three characters and the terminator need 8 bytes, which growth doubles to 16.
    EXPECT_EQ(Rep(objPtr)->unicodeCapacity, 16u);
    EXPECT_EQ(Rep(objPtr)->charCount, 3);
    EXPECT_EQ(Str(objPtr), "h\xC3\xA9\xE4\xB8\xAD");

    Kel_Obj *countedPtr = Keep(Kel_NewUnicodeObj(chars, -1));
    EXPECT_EQ(Kel_GetCharLength(countedPtr), 2);
    Kel_Obj *nullPtr = Keep(Kel_NewUnicodeObj(nullptr, -1));
    EXPECT_EQ(Kel_GetCharLength(nullPtr), 0);
    EXPECT_EQ(Str(nullPtr), "");
}

TEST_F(StringObjTest, AppendUnicodeWithoutAUnicodeFormEncodesBytes) {
    Kel_Obj *objPtr = Make("a");
    const Kel_UniChar chars[] = {0xE9, 0};
    Kel_AppendUnicodeToObj(objPtr, chars, -1);
    EXPECT_EQ(Str(objPtr), "a\xC3\xA9");
    // With no 16-bit form the characters are encoded onto the bytes, and the count stays unknown
    // until someone asks.
    EXPECT_EQ(Rep(objPtr)->charCount, -1);
    EXPECT_EQ(Kel_GetCharLength(objPtr), 2);
}

TEST_F(StringObjTest, SetObjLengthCutsAndMarksUncounted) {
    Kel_Obj *objPtr = Make("hello");
    EXPECT_EQ(Kel_GetCharLength(objPtr), 5);
    Kel_SetObjLength(objPtr, 2);
    EXPECT_EQ(Str(objPtr), "he");
    // The length is in bytes, so the cut could fall anywhere in the text and the old count is
    // dropped.
    EXPECT_EQ(Rep(objPtr)->charCount, -1);
    EXPECT_EQ(Kel_GetCharLength(objPtr), 2);

    // Growing past the capacity allocates exactly the length.
    Kel_SetObjLength(objPtr, 40);
    EXPECT_EQ(Rep(objPtr)->byteCapacity, 40u);
    EXPECT_EQ(objPtr->length, 40);
    EXPECT_EQ(objPtr->bytes[40], '\0');
    // Only the old text and the final zero are checked; nothing here relies on the bytes between
    // them.
    EXPECT_EQ(std::string(objPtr->bytes, 2), "he");
}

TEST_F(StringObjTest, SetObjLengthKeepsTheCharactersOfAUnicodeOnlyValue) {
    const Kel_UniChar chars[] = {0xE9, 'x'};
    Kel_Obj *objPtr = Keep(Kel_NewUnicodeObj(chars, 2));
    // The value has no bytes yet, so they must be made before the cut. The text takes three bytes,
    // and two of them hold just the first character.
    Kel_SetObjLength(objPtr, 2);
    EXPECT_EQ(Str(objPtr), "\xC3\xA9");
    // The 16-bit form still held both characters, so it has to go.
    EXPECT_EQ(Rep(objPtr)->unicodeCapacity, 0u);
    EXPECT_EQ(Kel_GetCharLength(objPtr), 1);
}

TEST_F(StringObjTest, AppendObjToObjSumsKnownOneByteCounts) {
    Kel_Obj *targetPtr = Make("ab");
    EXPECT_EQ(Kel_GetCharLength(targetPtr), 2);
    Kel_Obj *appendPtr = Make("cde");
    EXPECT_EQ(Kel_GetCharLength(appendPtr), 3);
    Kel_AppendObjToObj(targetPtr, appendPtr);
    // Read from the field, not through Kel_GetCharLength, to show that the append itself added 2 +
    // 3.
    EXPECT_EQ(Rep(targetPtr)->charCount, 5);
    EXPECT_EQ(Str(targetPtr), "abcde");

    // An appended value of another type is counted by its one-byte text.
    Kel_Obj *intPtr = Keep(Kel_NewIntObj(42));
    Kel_AppendObjToObj(targetPtr, intPtr);
    EXPECT_EQ(Rep(targetPtr)->charCount, 7);
    EXPECT_EQ(Str(targetPtr), "abcde42");
    // Appending uses the text of the integer without converting the value.
    EXPECT_EQ(intPtr->typePtr, &kelIntType);
}

TEST_F(StringObjTest, AppendObjToObjIntoAUnicodeForm) {
    Kel_Obj *targetPtr = Make("\xC3\xA9");
    Kel_GetCharLength(targetPtr);

    Kel_Obj *stringPtr = Make("ab");  // uncounted: it gets a 16-bit form first
    EXPECT_EQ(Kel_GetCharLength(stringPtr), 2);
    Kel_AppendObjToObj(targetPtr, stringPtr);
    // The appended value is changed as well: it gains a 16-bit form although its text is plain
    // ASCII.
    EXPECT_NE(Rep(stringPtr)->unicodeCapacity, 0u);

    Kel_Obj *intPtr = Keep(Kel_NewIntObj(7));
    Kel_AppendObjToObj(targetPtr, intPtr);
    EXPECT_EQ(Rep(targetPtr)->charCount, 4);
    EXPECT_EQ(Str(targetPtr), "\xC3\xA9" "ab7");
}

TEST_F(StringObjTest, AppendingAValueToItself) {
    Kel_Obj *bytesPtr = Make("abc");
    Kel_AppendObjToObj(bytesPtr, bytesPtr);
    EXPECT_EQ(Str(bytesPtr), "abcabc");

    Kel_Obj *charsPtr = Make("\xC3\xA9z");
    Kel_GetCharLength(charsPtr);
    // Source and target share one buffer, which may move as it grows. Four doublings turn 2
    // characters into 32, that is 16 copies of the pair.
    for (int i = 0; i < 4; i++) {
        Kel_AppendObjToObj(charsPtr, charsPtr);
    }
    EXPECT_EQ(Kel_GetCharLength(charsPtr), 32);
    std::string expected;
    for (int i = 0; i < 16; i++) {
        expected += "\xC3\xA9z";
    }
    EXPECT_EQ(Str(charsPtr), expected);

    Kel_Obj *ownPtr = Make("xyz");
    Kel_AppendToObj(ownPtr, ownPtr->bytes, -1);
    EXPECT_EQ(Str(ownPtr), "xyzxyz");
}

TEST_F(StringObjTest, SetStringObjReplacesValueAndType) {
    Kel_Obj *objPtr = Keep(Kel_NewIntObj(5));
    Kel_SetStringObj(objPtr, "text", -1);
    EXPECT_EQ(objPtr->typePtr, nullptr);
    EXPECT_EQ(Str(objPtr), "text");

    // The new text lies inside the old bytes, so it must be copied before they are released.
    Kel_SetStringObj(objPtr, objPtr->bytes + 1, 2);
    EXPECT_EQ(Str(objPtr), "ex");

    Kel_SetStringObj(objPtr, "ignored", 0);
    EXPECT_EQ(objPtr->bytes, kelEmptyStringRep);
}

TEST_F(StringObjTest, SetUnicodeObjMakesAStringOfCharacters) {
    Kel_Obj *objPtr = Keep(Kel_NewIntObj(5));
    const Kel_UniChar chars[] = {'o', 0x4E2D, 'k', 0};
    Kel_SetUnicodeObj(objPtr, chars, -1);
    EXPECT_EQ(objPtr->bytes, nullptr);
    EXPECT_EQ(Kel_GetCharLength(objPtr), 3);
    EXPECT_EQ(Str(objPtr), "o\xE4\xB8\xAD" "k");

    // The same overlap for the 16-bit form: the source points into the characters being replaced.
    Kel_SetUnicodeObj(objPtr, Kel_GetUnicode(objPtr) + 1, 2);
    EXPECT_EQ(Str(objPtr), "\xE4\xB8\xAD" "k");
}

TEST_F(StringObjTest, DuplicateCopiesCountAndCharacters) {
    Kel_Obj *srcPtr = Make("a\xC3\xA9");
    Kel_GetCharLength(srcPtr);
    Kel_Obj *copyPtr = Keep(Kel_DuplicateObj(srcPtr));
    EXPECT_EQ(Rep(copyPtr)->charCount, 2);
    EXPECT_EQ(Rep(copyPtr)->unicodeCapacity, Rep(srcPtr)->unicodeCapacity);
    // The copy's capacity is that of its three bytes of text.
    EXPECT_EQ(Rep(copyPtr)->byteCapacity, 3u);
    EXPECT_EQ(Kel_GetUniChar(copyPtr, 1), 0xE9);

    Kel_Obj *asciiPtr = Make("xyz");
    Kel_GetCharLength(asciiPtr);
    Kel_Obj *asciiCopyPtr = Keep(Kel_DuplicateObj(asciiPtr));
    EXPECT_EQ(Rep(asciiCopyPtr)->unicodeCapacity, 0u);
    EXPECT_EQ(Rep(asciiCopyPtr)->charCount, 3);
    // Changing the copy must leave the source alone, so the two may not share a buffer.
    Kel_AppendToObj(asciiCopyPtr, "!", 1);
    EXPECT_EQ(Str(asciiCopyPtr), "xyz!");
    EXPECT_EQ(Str(asciiPtr), "xyz");
}

TEST_F(StringObjTest, ConversionFromAnotherTypeKeepsTheText) {
    Kel_Obj *objPtr = Keep(Kel_NewDoubleObj(2.5));
    // Asking for the count converts the double to a string value, and its text has to be made
    // before the old form is dropped.
    EXPECT_EQ(Kel_GetCharLength(objPtr), 3);
    EXPECT_EQ(objPtr->typePtr, &kelStringType);
    EXPECT_EQ(Str(objPtr), "2.5");
}

using StringObjDeathTest = StringObjTest;

TEST_F(StringObjDeathTest, ChangingASharedValuePanics) {
    struct Case {
        void (*change)(Kel_Obj *);
        const char *message;
    } cases[] = {
        {[](Kel_Obj *o) { Kel_SetStringObj(o, "x", 1); }, "Kel_SetStringObj called with shared object"},
        {[](Kel_Obj *o) { Kel_SetObjLength(o, 1); }, "Kel_SetObjLength called with shared object"},
        {[](Kel_Obj *o) { Kel_AppendToObj(o, "x", 1); }, "Kel_AppendToObj called with shared object"},
        {[](Kel_Obj *o) {
             const Kel_UniChar c = 'x';
             Kel_AppendUnicodeToObj(o, &c, 1);
         },
         "Kel_AppendUnicodeToObj called with shared object"},
        {[](Kel_Obj *o) { Kel_AppendStringsToObj(o, "x", static_cast<char *>(nullptr)); },
         "Kel_AppendStringsToObj called with shared object"},
    };
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (const Case &c : cases) {
        Kel_Obj *objPtr = Make("shared");
        // The second reference makes the value shared, which is what each function must refuse.
        Keep(objPtr);
        // The call runs in a child process, so the panic ends only that process and the loop goes
        // on with the next row.
        EXPECT_DEATH(c.change(objPtr), c.message);
    }
}

} // namespace

namespace {

TEST(TextTypes, AreRegisteredByName) {
    // No interpreter is created in this test, so the types are registered explicitly before the
    // lookups.
    KelInitObjSubsystem();
    EXPECT_EQ(Kel_GetObjType("string"), &kelStringType);
    EXPECT_EQ(Kel_GetObjType("bytearray"), &kelByteArrayType);
    EXPECT_EQ(Kel_GetObjType("list"), &kelListType);

    Kel_Obj *objPtr = Kel_NewStringObj("abc", 3);
    EXPECT_EQ(Kel_ConvertToType(nullptr, objPtr, &kelStringType), KEL_OK);
    EXPECT_EQ(objPtr->typePtr, &kelStringType);
    Kel_DecrRefCount(objPtr);
}

} // namespace
