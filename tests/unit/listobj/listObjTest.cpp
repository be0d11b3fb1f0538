// Tests of list values: construction, conversion from and to text, reading, appending and
// replacing elements, reference counts of elements and the shared-value checks.
#include "kelInt.h"
#include "kelTestInterp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies by the returned length, so a NUL byte inside the value does not cut the result short.
// Asking for the text also creates it when the object has none, so a test that expects bytes to be
// null must check that before it calls Str.
std::string Str(Kel_Obj *objPtr) {
    int length;
    const char *bytes = Kel_GetStringFromObj(objPtr, &length);
    return std::string(bytes, static_cast<size_t>(length));
}

// The fixture holds one reference for each Keep call until the test ends. A fresh object from Text
// or List therefore has a reference count of 1, and the counts expected in the tests are that 1
// plus one for each list slot holding the object.
class ListObjTest : public ::testing::Test {
protected:
    // Each call takes its own reference, even for an object already kept. Keeping an object twice
    // makes it count as shared, which the death test at the end relies on.
    Kel_Obj *Keep(Kel_Obj *objPtr) {
        Kel_IncrRefCount(objPtr);
        held.push_back(objPtr);
        return objPtr;
    }
    Kel_Obj *Text(const char *text) { return Keep(Kel_NewStringObj(text, -1)); }
    // A list of new string elements.
    Kel_Obj *List(std::vector<const char *> elems) {
        std::vector<Kel_Obj *> objv;
        for (const char *e : elems) {
            objv.push_back(Kel_NewStringObj(e, -1));
        }
        // The elements are not kept by the fixture, so the list is their only owner and they go
        // away with it.
        return Keep(Kel_NewListObj(static_cast<int>(objv.size()), objv.data()));
    }
    // Turns listPtr into a list in place if it is not one yet, so calling this changes the
    // object's type. The strings are copied because objv points into the list's own storage.
    std::vector<std::string> Elements(Kel_Obj *listPtr) {
        int objc;
        Kel_Obj **objv;
        // A non-fatal check is needed here because the fatal ASSERT macros only work in functions
        // returning void.
        EXPECT_EQ(Kel_ListObjGetElements(nullptr, listPtr, &objc, &objv), KEL_OK);
        std::vector<std::string> out;
        for (int i = 0; i < objc; i++) {
            out.push_back(Str(objv[i]));
        }
        return out;
    }
    // Runs even when a fatal assertion ended the test body early. Elements may be released before
    // the list that contains them, since the list has references of its own.
    void TearDown() override {
        for (Kel_Obj *objPtr : held) {
            Kel_DecrRefCount(objPtr);
        }
    }
    // One entry per reference taken, so the same object may appear more than once.
    std::vector<Kel_Obj *> held;
};

using Strings = std::vector<std::string>;

TEST_F(ListObjTest, EmptyNewListIsNotAListUntilAsked) {
    Kel_Obj *listPtr = Keep(Kel_NewListObj(0, nullptr));
    // An empty list starts without a type. The length call below is what converts it, after which
    // the type is set.
    EXPECT_EQ(listPtr->typePtr, nullptr);
    // The start value of -1 cannot be mistaken for a real length, so the 0 checked below must have
    // been written by the call.
    int length = -1;
    EXPECT_EQ(Kel_ListObjLength(nullptr, listPtr, &length), KEL_OK);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(listPtr->typePtr, &kelListType);
    EXPECT_EQ(Str(listPtr), "");
}

TEST_F(ListObjTest, NewListReferencesItsElementsAndHasNoText) {
    Kel_Obj *a = Text("a");
    Kel_Obj *b = Text("b c");
    Kel_Obj *objv[] = {a, b, a};
    Kel_Obj *listPtr = Keep(Kel_DbNewListObj(3, objv, "f.c", 1));
    // This must come before Str, which would generate the text.
    EXPECT_EQ(listPtr->bytes, nullptr);
    // One reference from the fixture plus two slots gives 3 for a; b fills one slot and has 2.
    EXPECT_EQ(a->refCount, 3);
    EXPECT_EQ(b->refCount, 2);
    // A list built from an array gets exactly as much room as it has elements, so the first append
    // must already grow it.
    EXPECT_EQ(KEL_LIST_REP(listPtr)->maxElemCount, 3);
    EXPECT_EQ(Str(listPtr), "a {b c} a");
}

TEST_F(ListObjTest, TextConvertsToElements) {
    // The regenerated text can differ from the original: extra blanks go, and quotes or
    // backslashes become braces. Inside braces \t stays two characters, while outside them it
    // becomes a real tab.
    struct Case {
        const char *text;
        Strings elements;
        const char *regenerated;
    } cases[] = {
        {"  a   b  ", {"a", "b"}, "a b"},
        {"", {}, ""},
        {"   ", {}, ""},
        {"{a b} c", {"a b", "c"}, "{a b} c"},
        {"a\\ b", {"a b"}, "{a b}"},
        {"\"x y\" z", {"x y", "z"}, "{x y} z"},
        {"a {} b", {"a", "", "b"}, "a {} b"},
        {"{a\\tb} c\\td", {"a\\tb", "c\td"}, "{a\\tb} {c\td}"},
        {"\t1\n2\r3 ", {"1", "2", "3"}, "1 2 3"},
        {"{{x}} \\{", {"{x}", "{"}, "{{x}} \\{"},
    };
    for (const Case &c : cases) {
        Kel_Obj *objPtr = Text(c.text);
        EXPECT_EQ(Elements(objPtr), c.elements) << c.text;
        EXPECT_EQ(Str(objPtr), c.text);  // conversion keeps the text
        // The conversion above has to happen first, because once the text is dropped the elements
        // are the only source left to rebuild it from.
        Kel_InvalidateStringRep(objPtr);
        EXPECT_EQ(Str(objPtr), c.regenerated) << c.text;
    }
}

TEST_F(ListObjTest, ElementsRegenerateWithTheQuotingTheyNeed) {
    // Braces are the usual quoting, but an element with an unbalanced brace or a final backslash
    // cannot be wrapped in them and is escaped instead: { becomes \{ and not {{}.
    struct Case {
        const char *element;
        const char *text;
    } cases[] = {
        {"plain", "plain"}, {"a b", "{a b}"}, {"", "{}"}, {"{", "\\{"}, {"a}", "a\\}"},
        {"$x", "{$x}"},     {"end\\", "end\\\\"},
    };
    for (const Case &c : cases) {
        Kel_Obj *listPtr = List({c.element});
        EXPECT_EQ(Str(listPtr), c.text) << c.element;
        // The text reads back as the same single element.
        Kel_Obj *backPtr = Text(c.text);
        EXPECT_EQ(Elements(backPtr), Strings{c.element});
    }
}

TEST_F(ListObjTest, MalformedTextFailsWithItsMessage) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"{a", "unmatched open brace in list"},
        {"x {a b", "unmatched open brace in list"},
        {"\"a", "unmatched open quote in list"},
        {"{a}b", "list element in braces followed by \"b\" instead of space"},
        {"\"a\"b c", "list element in quotes followed by \"b\" instead of space"},
    };
    for (const Case &c : cases) {
        TestInterp interp;
        // The object starts as an integer and is then overwritten with text, so the null type
        // expected below shows that neither the old type nor a half-made list type is left behind.
        Kel_Obj *objPtr = Keep(Kel_NewIntObj(0));
        Kel_SetStringObj(objPtr, c.text, -1);
        int length = -1;
        EXPECT_EQ(Kel_ListObjLength(interp.interp(), objPtr, &length), KEL_ERROR);
        EXPECT_EQ(interp.result(), c.message);
        EXPECT_EQ(objPtr->typePtr, nullptr);
        // A failed call leaves the caller's length variable untouched.
        EXPECT_EQ(length, -1);

        int objc;
        Kel_Obj **objv;
        Kel_Obj *elemPtr;
        // Every list operation has to parse the text itself and fail in the same way. Without an
        // interpreter only the return code reports the error.
        EXPECT_EQ(Kel_ListObjGetElements(nullptr, objPtr, &objc, &objv), KEL_ERROR);
        EXPECT_EQ(Kel_ListObjIndex(nullptr, objPtr, 0, &elemPtr), KEL_ERROR);
        // The new element is kept by the fixture, so it is released at the end although the append
        // never took it.
        EXPECT_EQ(Kel_ListObjAppendElement(nullptr, objPtr, Text("x")), KEL_ERROR);
        EXPECT_EQ(Kel_ListObjReplace(nullptr, objPtr, 0, 0, 0, nullptr), KEL_ERROR);
        // Here the malformed value is the source and the target is a valid list, so the source
        // must be parsed too.
        EXPECT_EQ(Kel_ListObjAppendList(nullptr, List({"a"}), objPtr), KEL_ERROR);
        // After all the failed attempts the value still has its original text.
        EXPECT_EQ(Str(objPtr), c.text);
    }
}

TEST_F(ListObjTest, IndexGivesTheElementOrNothing) {
    Kel_Obj *listPtr = Text("a b c");
    struct Case {
        int index;
        const char *expected;
    } cases[] = {{0, "a"}, {2, "c"}, {-1, nullptr}, {3, nullptr}, {1000, nullptr}};
    for (const Case &c : cases) {
        // Starting from a non-null pointer proves that an index out of range really stores null.
        // Such an index is not an error: with three elements, 3 and -1 both return KEL_OK.
        Kel_Obj *elemPtr = listPtr;
        EXPECT_EQ(Kel_ListObjIndex(nullptr, listPtr, c.index, &elemPtr), KEL_OK);
        if (c.expected == nullptr) {
            EXPECT_EQ(elemPtr, nullptr) << c.index;
        } else {
            ASSERT_NE(elemPtr, nullptr);
            EXPECT_EQ(Str(elemPtr), c.expected);
        }
    }
}

TEST_F(ListObjTest, GetElementsReturnsTheInternalArray) {
    Kel_Obj *listPtr = List({"x", "y"});
    int objc;
    Kel_Obj **objv;
    ASSERT_EQ(Kel_ListObjGetElements(nullptr, listPtr, &objc, &objv), KEL_OK);
    EXPECT_EQ(objc, 2);
    // The same address means that no copy was made. A caller must not keep using this array after
    // a change to the list, which may move or release what it points to.
    EXPECT_EQ(objv, KEL_LIST_REP(listPtr)->elements);
}

TEST_F(ListObjTest, AppendElementGrowsToTwiceTheCountPlusOne) {
    Kel_Obj *listPtr = List({"a"});
    // Gives the list a text, so that the null bytes checked after the append show that the stale
    // text was dropped.
    EXPECT_EQ(Str(listPtr), "a");
    Kel_Obj *elemPtr = Text("b");
    EXPECT_EQ(Kel_ListObjAppendElement(nullptr, listPtr, elemPtr), KEL_OK);
    // The list had room for 1 and now needs 2, so it gets room for 2 * 2 = 4. The third element
    // then fits and the capacity stays at 4.
    EXPECT_EQ(KEL_LIST_REP(listPtr)->maxElemCount, 4);
    EXPECT_EQ(elemPtr->refCount, 2);
    EXPECT_EQ(listPtr->bytes, nullptr);
    EXPECT_EQ(Kel_ListObjAppendElement(nullptr, listPtr, Text("c d")), KEL_OK);
    EXPECT_EQ(KEL_LIST_REP(listPtr)->maxElemCount, 4);
    EXPECT_EQ(Str(listPtr), "a b {c d}");

    // Starts from empty text, so the first append also has to convert the value, and the 100
    // appends pass through several rounds of growth.
    Kel_Obj *fromTextPtr = Text("");
    for (int i = 0; i < 100; i++) {
        // The new integer has no other owner, so the reference taken by the list is what keeps it
        // alive.
        ASSERT_EQ(Kel_ListObjAppendElement(nullptr, fromTextPtr, Kel_NewIntObj(i)), KEL_OK);
    }
    int length;
    Kel_ListObjLength(nullptr, fromTextPtr, &length);
    EXPECT_EQ(length, 100);
    Kel_Obj *lastPtr;
    Kel_ListObjIndex(nullptr, fromTextPtr, 99, &lastPtr);
    EXPECT_EQ(Str(lastPtr), "99");
}

TEST_F(ListObjTest, ReplaceClampsItsRange) {
    // A start below 0 becomes 0 and one past the end becomes 5, the element count. The number to
    // delete is then cut to what is left, and a negative one counts as 0: from 2 with 100 deletes
    // three elements, while 0 with -3 deletes none and only inserts.
    struct Case {
        int first, count;
        Strings added;
        const char *expected;
    } cases[] = {
        {1, 2, {"x"}, "a x d e"},
        {-5, 1, {"x"}, "x b c d e"},
        {10, 0, {"x", "y"}, "a b c d e x y"},
        {5, 3, {"x"}, "a b c d e x"},
        {2, 100, {}, "a b"},
        {0, -3, {"x"}, "x a b c d e"},
        {0, 5, {}, ""},
        {4, 1, {"p", "q", "r"}, "a b c d p q r"},
        {1, 3, {"y", "z"}, "a y z e"},
        {0, 0, {}, "a b c d e"},
    };
    for (const Case &c : cases) {
        // The list is changed in place, so each case needs a fresh one.
        Kel_Obj *listPtr = Text("a b c d e");
        std::vector<Kel_Obj *> objv;
        for (const std::string &s : c.added) {
            objv.push_back(Kel_NewStringObj(s.c_str(), -1));
        }
        ASSERT_EQ(Kel_ListObjReplace(nullptr, listPtr, c.first, c.count,
                                     static_cast<int>(objv.size()), objv.data()),
                  KEL_OK);
        // The text is dropped even when nothing is deleted or added, as in the last case.
        EXPECT_EQ(listPtr->bytes, nullptr);
        EXPECT_EQ(Str(listPtr), c.expected) << c.first << " " << c.count;
    }
}

TEST_F(ListObjTest, ReplaceBeyondTheCapacityMakesRoomForTwiceTheNewCount) {
    Kel_Obj *listPtr = List({"a", "b"});
    Kel_Obj *objv[] = {Kel_NewStringObj("x", 1), Kel_NewStringObj("y", 1)};
    ASSERT_EQ(Kel_ListObjReplace(nullptr, listPtr, 1, 0, 2, objv), KEL_OK);
    // Two old elements and two new ones make 4, more than the capacity of 2, so there is now room
    // for 2 * 4 = 8.
    EXPECT_EQ(KEL_LIST_REP(listPtr)->maxElemCount, 8);
    EXPECT_EQ(Str(listPtr), "a x y b");
}

TEST_F(ListObjTest, ReplacedElementsLoseTheirReference) {
    Kel_Obj *b = Text("b");
    Kel_Obj *c = Text("c");
    Kel_Obj *objv[] = {Text("a"), b, c};
    Kel_Obj *listPtr = Keep(Kel_NewListObj(3, objv));
    EXPECT_EQ(b->refCount, 2);
    ASSERT_EQ(Kel_ListObjReplace(nullptr, listPtr, 1, 1, 0, nullptr), KEL_OK);
    // The list gave up its reference to b and only the fixture's is left. Moving c down one slot
    // leaves its count at 2.
    EXPECT_EQ(b->refCount, 1);
    EXPECT_EQ(c->refCount, 2);
    EXPECT_EQ(Str(listPtr), "a c");
}

TEST_F(ListObjTest, ReplaceWithElementsOfTheSameList) {
    Kel_Obj *listPtr = Text("a b c");
    int objc;
    Kel_Obj **objv;
    // The array passed to the replacement below lies inside the list being changed. The new
    // elements b and c need their extra references before the old ones are dropped, or they would
    // be freed while still in use.
    ASSERT_EQ(Kel_ListObjGetElements(nullptr, listPtr, &objc, &objv), KEL_OK);
    // The replaced element is also the new one; it must survive.
    ASSERT_EQ(Kel_ListObjReplace(nullptr, listPtr, 0, 3, 2, objv + 1), KEL_OK);
    EXPECT_EQ(Str(listPtr), "b c");

    Kel_Obj *selfPtr = Text("x y");
    // Source and target are the same object, so the elements to add are the two present at the
    // start, not those being appended.
    ASSERT_EQ(Kel_ListObjAppendList(nullptr, selfPtr, selfPtr), KEL_OK);
    EXPECT_EQ(Str(selfPtr), "x y x y");
}

TEST_F(ListObjTest, AppendListAppendsEveryElement) {
    Kel_Obj *listPtr = Text("a");
    ASSERT_EQ(Kel_ListObjAppendList(nullptr, listPtr, Text("{b c} d")), KEL_OK);
    EXPECT_EQ(Elements(listPtr), (Strings{"a", "b c", "d"}));
    // Appending an empty list succeeds and adds nothing.
    ASSERT_EQ(Kel_ListObjAppendList(nullptr, listPtr, Text("")), KEL_OK);
    EXPECT_EQ(Str(listPtr), "a {b c} d");
}

TEST_F(ListObjTest, SetListObjReplacesTheValue) {
    Kel_Obj *objPtr = Text("a b");
    Kel_Obj *elemPtr;
    Kel_ListObjIndex(nullptr, objPtr, 1, &elemPtr);
    // Only the old list holds this element, so the call must take its reference before it releases
    // the old value.
    Kel_Obj *objv[] = {elemPtr};
    Kel_SetListObj(objPtr, 1, objv);
    EXPECT_EQ(objPtr->bytes, nullptr);
    EXPECT_EQ(Str(objPtr), "b");

    Kel_SetListObj(objPtr, 0, nullptr);
    // Setting zero elements gives no list type but the shared empty text, matching a new empty
    // list, which has no type either.
    EXPECT_EQ(objPtr->typePtr, nullptr);
    EXPECT_EQ(objPtr->bytes, kelEmptyStringRep);
}

TEST_F(ListObjTest, ShimmeringBetweenTextAndList) {
    Kel_Obj *elemPtr = Text("x");
    Kel_Obj *objv[] = {elemPtr, elemPtr};
    Kel_Obj *listPtr = Keep(Kel_NewListObj(2, objv));
    EXPECT_EQ(elemPtr->refCount, 3);

    // Becoming a string value releases the elements but keeps the text.
    EXPECT_EQ(Kel_GetCharLength(listPtr), 3);
    EXPECT_EQ(listPtr->typePtr, &kelStringType);
    EXPECT_EQ(elemPtr->refCount, 1);

    // Back to a list: new elements parsed from the text.
    EXPECT_EQ(Elements(listPtr), (Strings{"x", "x"}));
    EXPECT_EQ(listPtr->typePtr, &kelListType);

    // An integer value shimmers into a one-element list and back.
    Kel_Obj *intPtr = Keep(Kel_NewIntObj(42));
    EXPECT_EQ(Elements(intPtr), Strings{"42"});
    int value = 0;
    // The value is now a list, so the integer has to be read again from the text "42".
    EXPECT_EQ(Kel_GetIntFromObj(nullptr, intPtr, &value), KEL_OK);
    EXPECT_EQ(value, 42);
}

TEST_F(ListObjTest, DuplicateSharesElements) {
    Kel_Obj *listPtr = Text("a b");
    Kel_Obj *firstPtr;
    Kel_ListObjIndex(nullptr, listPtr, 0, &firstPtr);
    Kel_Obj *copyPtr = Keep(Kel_DuplicateObj(listPtr));
    EXPECT_EQ(copyPtr->typePtr, &kelListType);
    // One reference from each list: the copy has its own array but points to the same element
    // objects.
    EXPECT_EQ(firstPtr->refCount, 2);
    EXPECT_EQ(KEL_LIST_REP(copyPtr)->maxElemCount, KEL_LIST_REP(listPtr)->maxElemCount);
    // The original stays "a b" afterwards, since only the copy's array grows.
    ASSERT_EQ(Kel_ListObjAppendElement(nullptr, copyPtr, Text("c")), KEL_OK);
    EXPECT_EQ(Str(copyPtr), "a b c");
    EXPECT_EQ(Str(listPtr), "a b");
}

using ListObjDeathTest = ListObjTest;

// In the threadsafe style each death check runs the test again in a new process, so the panics
// never reach this one.
TEST_F(ListObjDeathTest, ChangingASharedListPanics) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Text already keeps the object, so this second Keep raises the count to 2 and makes the list
    // shared.
    Kel_Obj *listPtr = Keep(Text("a b"));
    Kel_Obj *elemPtr = Text("e");
    EXPECT_DEATH(Kel_SetListObj(listPtr, 1, &elemPtr), "Kel_SetListObj called with shared object");
    EXPECT_DEATH(Kel_ListObjAppendList(nullptr, listPtr, elemPtr),
                 "Kel_ListObjAppendList called with shared object");
    EXPECT_DEATH(Kel_ListObjAppendElement(nullptr, listPtr, elemPtr),
                 "Kel_ListObjAppendElement called with shared object");
    EXPECT_DEATH(Kel_ListObjReplace(nullptr, listPtr, 0, 1, 1, &elemPtr),
                 "Kel_ListObjReplace called with shared object");
}

} // namespace
