// Tests of byte-array values: their string form, conversion from strings (low 8 bits of
// each character), length changes and the shared-value checks.
#include "kelInt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Asking for the text also creates the string form in the object, which some tests need as a
// starting state.
std::string Str(Kel_Obj *objPtr) {
    int length;
    const char *bytes = Kel_GetStringFromObj(objPtr, &length);
    return std::string(bytes, static_cast<size_t>(length));
}

// Converts the object in place when it is not yet a byte array, so KEL_BYTE_ARRAY may be used on
// it afterwards.
Bytes ArrayOf(Kel_Obj *objPtr) {
    int length = -1;
    unsigned char *bytes = Kel_GetByteArrayFromObj(objPtr, &length);
    return Bytes(bytes, bytes + length);
}

class ByteArrayTest : public ::testing::Test {
protected:
    // Takes one reference per call and records the object once per call, so TearDown gives back
    // exactly what was taken. Keeping an object twice makes it shared.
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

// Bytes from 0x80 up take two bytes of text: 0xFF is U+00FF, giving 0xC0 | 3 = C3 and 0x80 | 0x3F
// = BF. Byte 0 becomes C0 80, so the text holds no NUL.
TEST_F(ByteArrayTest, StringFormMapsEachByteToItsCharacter) {
    struct Case {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{0x41, 0x00, 0xFF}, "\x41\xC0\x80\xC3\xBF"},
        {{'a', 'b', 'c'}, "abc"},
        {{0x7F, 0x80}, "\x7F\xC2\x80"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        Kel_Obj *objPtr = Keep(Kel_NewByteArrayObj(c.bytes.data(), static_cast<int>(c.bytes.size())));
        // A new byte array has no string form until Str asks for one; the type must then survive
        // that request.
        EXPECT_EQ(objPtr->bytes, nullptr);
        EXPECT_EQ(Str(objPtr), c.text);
        EXPECT_EQ(objPtr->typePtr, &kelByteArrayType);
        EXPECT_EQ(ArrayOf(objPtr), c.bytes);
    }
}

TEST_F(ByteArrayTest, ConversionKeepsTheLowEightBitsOfEachCharacter) {
    struct Case {
        const char *text;
        int length;
        Bytes bytes;
    } cases[] = {
        {"abc", 3, {'a', 'b', 'c'}},
        {"\xC5\x81", 2, {0x41}},          // U+0141
        {"\xC3\xA9", 2, {0xE9}},
        {"\xC0\x80", 2, {0x00}},
        {"\xE4\xB8\xAD", 3, {0x2D}},      // U+4E2D
        {"\xE9x", 2, {0xE9, 'x'}},        // a lone lead byte stands for itself
        {"", 0, {}},
    };
    for (const Case &c : cases) {
        Kel_Obj *objPtr = Keep(Kel_NewStringObj(c.text, c.length));
        EXPECT_EQ(ArrayOf(objPtr), c.bytes) << c.text;
        // The block is sized by the bytes of the text, not its characters: C5 81 is one character
        // and gives one byte, but a capacity of 2.
        EXPECT_EQ(KEL_BYTE_ARRAY(objPtr)->capacity, c.length);
        // The string form is kept by the conversion.
        ASSERT_NE(objPtr->bytes, nullptr);
        EXPECT_EQ(Str(objPtr), std::string(c.text, static_cast<size_t>(c.length)));
    }
}

// The text is 385 bytes long: 127 values take one byte, while 0 and 128 to 255 take two.
TEST_F(ByteArrayTest, EveryByteSurvivesARoundTripThroughText) {
    Bytes all;
    for (int i = 0; i < 256; i++) {
        all.push_back(static_cast<unsigned char>(i));
    }
    Kel_Obj *arrayPtr = Keep(Kel_NewByteArrayObj(all.data(), 256));
    std::string text = Str(arrayPtr);
    Kel_Obj *textPtr = Keep(Kel_NewStringObj(text.data(), static_cast<int>(text.size())));
    EXPECT_EQ(ArrayOf(textPtr), all);
}

TEST_F(ByteArrayTest, GetByteArrayAcceptsANullLength) {
    Kel_Obj *objPtr = Keep(Kel_NewStringObj("xy", 2));
    unsigned char *bytes = Kel_GetByteArrayFromObj(objPtr, nullptr);
    EXPECT_EQ(bytes[0], 'x');
    EXPECT_EQ(bytes[1], 'y');

    Kel_Obj *emptyPtr = Keep(Kel_NewObj());
    // Starts at -1 so that a 0 afterwards proves the length was stored.
    int length = -1;
    Kel_GetByteArrayFromObj(emptyPtr, &length);
    EXPECT_EQ(length, 0);
}

TEST_F(ByteArrayTest, SetByteArrayLengthShorterKeepsTheBlock) {
    const unsigned char data[] = {1, 2, 3, 4, 5};
    Kel_Obj *objPtr = Keep(Kel_NewByteArrayObj(data, 5));
    // Creates the string form first; otherwise the check below that it was dropped would prove
    // nothing.
    Str(objPtr);
    ByteArray *before = KEL_BYTE_ARRAY(objPtr);
    unsigned char *bytes = Kel_SetByteArrayLength(objPtr, 2);
    EXPECT_EQ(KEL_BYTE_ARRAY(objPtr), before);
    EXPECT_EQ(objPtr->bytes, nullptr);
    // The capacity stays 5 while the length is 2, so the shortened array still owns its whole
    // block.
    EXPECT_EQ(KEL_BYTE_ARRAY(objPtr)->capacity, 5);
    EXPECT_EQ(ArrayOf(objPtr), (Bytes{1, 2}));
    EXPECT_EQ(bytes, KEL_BYTE_ARRAY(objPtr)->bytes);
}

TEST_F(ByteArrayTest, SetByteArrayLengthLongerMakesAnExactBlock) {
    Kel_Obj *objPtr = Keep(Kel_NewStringObj("ab", 2));
    unsigned char *bytes = Kel_SetByteArrayLength(objPtr, 6);
    EXPECT_EQ(KEL_BYTE_ARRAY(objPtr)->capacity, 6);
    EXPECT_EQ(KEL_BYTE_ARRAY(objPtr)->length, 6);
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[1], 'b');
    // Fills the four added bytes with '2' to '5'. They are written straight into the block, which
    // works because the string form is made after them, by Str.
    for (int i = 2; i < 6; i++) {
        bytes[i] = static_cast<unsigned char>('0' + i);
    }
    EXPECT_EQ(Str(objPtr), "ab2345");
}

TEST_F(ByteArrayTest, SetByteArrayObjReplacesTheValue) {
    Kel_Obj *objPtr = Keep(Kel_NewIntObj(12));
    const unsigned char data[] = {0xC3, 0xA9};
    Kel_SetByteArrayObj(objPtr, data, 2);
    EXPECT_EQ(objPtr->bytes, nullptr);
    EXPECT_EQ(KEL_BYTE_ARRAY(objPtr)->capacity, 2);
    // The two bytes are taken as two characters, C3 as C3 83 and A9 as C2 A9, although together
    // they would also be valid UTF-8 for one.
    EXPECT_EQ(Str(objPtr), "\xC3\x83\xC2\xA9");

    // The new bytes may be the object's own.
    Kel_SetByteArrayObj(objPtr, KEL_BYTE_ARRAY(objPtr)->bytes + 1, 1);
    // The source lay inside the block being replaced, so its byte must be copied before that block
    // is released.
    EXPECT_EQ(ArrayOf(objPtr), (Bytes{0xA9}));
}

TEST_F(ByteArrayTest, DuplicateHasAnExactBlock) {
    Kel_Obj *objPtr = Keep(Kel_NewStringObj("abcdef", 6));
    // Leaves a length of 3 in a block for 6, so the copy's capacity of 3 shows that it is sized by
    // length.
    Kel_SetByteArrayLength(objPtr, 3);
    Kel_Obj *copyPtr = Keep(Kel_DuplicateObj(objPtr));
    EXPECT_EQ(copyPtr->typePtr, &kelByteArrayType);
    EXPECT_EQ(KEL_BYTE_ARRAY(copyPtr)->capacity, 3);
    EXPECT_EQ(ArrayOf(copyPtr), (Bytes{'a', 'b', 'c'}));
    Kel_Obj *debugPtr = Keep(Kel_DbNewByteArrayObj(nullptr, 0, "f.c", 1));
    EXPECT_EQ(Str(debugPtr), "");
}

using ByteArrayDeathTest = ByteArrayTest;

TEST_F(ByteArrayDeathTest, ChangingASharedValuePanics) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The two references make the value shared. Each death check runs in a child process, so the
    // object is unchanged for the next check and for TearDown.
    Kel_Obj *objPtr = Keep(Keep(Kel_NewByteArrayObj(nullptr, 0)));
    const unsigned char byte = 1;
    EXPECT_DEATH(Kel_SetByteArrayObj(objPtr, &byte, 1), "Kel_SetByteArrayObj called with shared object");
    EXPECT_DEATH(Kel_SetByteArrayLength(objPtr, 4), "Kel_SetObjLength called with shared object");
}

} // namespace
