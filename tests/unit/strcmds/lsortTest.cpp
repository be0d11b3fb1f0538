// Tests of lsort on long lists through a real interpreter: stability against a stable sort
// in both orders, -unique keeping the last of each group, and comparison commands that end
// with a code other than ok or error.
#include "kelInt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

class LsortTest : public ::testing::Test {
  protected:
    void SetUp() override { interp_ = Kel_CreateInterp(); }
    void TearDown() override { Kel_DeleteInterp(interp_); }

    int Eval(const std::string &script) {
        return Kel_EvalEx(interp_, script.data(), static_cast<int>(script.size()), 0);
    }
    std::string Result() { return Kel_GetString(Kel_GetObjResult(interp_)); }

    Kel_Interp *interp_ = nullptr;
};

// Pairs {key serial} with few distinct keys, so that groups of equal keys are large.
std::vector<std::pair<int, int>> MakePairs(size_t count) {
    std::mt19937 random(12345);
    std::vector<std::pair<int, int>> pairs;
    for (size_t i = 0; i < count; i++) {
        pairs.emplace_back(static_cast<int>(random() % 17) - 8, static_cast<int>(i));
    }
    return pairs;
}

std::string ListText(const std::vector<std::pair<int, int>> &pairs) {
    std::string text;
    for (const auto &p : pairs) {
        if (!text.empty()) {
            text += ' ';
        }
        text += "{" + std::to_string(p.first) + " " + std::to_string(p.second) + "}";
    }
    return text;
}

TEST_F(LsortTest, StableInBothOrders) {
    for (size_t count : {1u, 2u, 3u, 31u, 1000u, 4097u}) {
        auto pairs = MakePairs(count);
        std::string list = ListText(pairs);

        auto increasing = pairs;
        std::stable_sort(increasing.begin(), increasing.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        ASSERT_EQ(Eval("lsort -integer -index 0 {" + list + "}"), KEL_OK) << Result();
        EXPECT_EQ(Result(), ListText(increasing)) << count;

        auto decreasing = pairs;
        std::stable_sort(decreasing.begin(), decreasing.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        ASSERT_EQ(Eval("lsort -decreasing -integer -index 0 {" + list + "}"), KEL_OK) << Result();
        EXPECT_EQ(Result(), ListText(decreasing)) << count;
    }
}

TEST_F(LsortTest, UniqueKeepsTheLastOfEachGroup) {
    for (const char *order : {"-increasing", "-decreasing"}) {
        auto pairs = MakePairs(2000);
        std::vector<std::pair<int, int>> expected;
        for (int key = -8; key <= 8; key++) {
            auto last = std::find_if(pairs.rbegin(), pairs.rend(),
                                     [key](const auto &p) { return p.first == key; });
            if (last != pairs.rend()) {
                expected.push_back(*last);
            }
        }
        if (std::string(order) == "-decreasing") {
            std::reverse(expected.begin(), expected.end());
        }
        ASSERT_EQ(Eval(std::string("lsort -unique -integer ") + order + " -index 0 {" +
                       ListText(pairs) + "}"),
                  KEL_OK)
            << Result();
        EXPECT_EQ(Result(), ListText(expected)) << order;
    }
}

// A comparison command that orders by string but ends with the code in its client data
// once it has been called `limit` times.
struct CodeAfter {
    int calls;
    int limit;
    int code;
};

int CompareCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    CodeAfter *state = static_cast<CodeAfter *>(clientData);
    if (++state->calls > state->limit) {
        return state->code;
    }
    int order = std::string(Kel_GetString(objv[objc - 2])).compare(Kel_GetString(objv[objc - 1]));
    Kel_SetObjResult(interp, Kel_NewIntObj(order < 0 ? -1 : (order > 0 ? 1 : 0)));
    return KEL_OK;
}

TEST_F(LsortTest, CommandCodeStopsTheSort) {
    CodeAfter state = {0, 3, KEL_BREAK};
    Kel_CreateObjCommand(interp_, "cmp", CompareCmd, &state, nullptr);
    EXPECT_EQ(Eval("lsort -command cmp {e d c b a}"), KEL_BREAK);
    // No comparison is made once the first one failed.
    EXPECT_EQ(state.calls, 4);

    state = {0, 1000, KEL_OK};
    ASSERT_EQ(Eval("lsort -command cmp {e d c b a}"), KEL_OK);
    EXPECT_EQ(Result(), "a b c d e");
}

// A comparison command that changes the form of the list being sorted: the elements stay
// alive because the sort holds references to them.
int ShimmerCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    Kel_Obj *listPtr = Kel_GetVar2Ex(interp, "l", nullptr, 0);
    if (listPtr != nullptr) {
        Kel_GetCharLength(listPtr);
    }
    int order = std::string(Kel_GetString(objv[objc - 2])).compare(Kel_GetString(objv[objc - 1]));
    Kel_SetObjResult(interp, Kel_NewIntObj(order));
    return KEL_OK;
}

TEST_F(LsortTest, CommandThatChangesTheListForm) {
    Kel_CreateObjCommand(interp_, "shimmer", ShimmerCmd, nullptr, nullptr);
    Kel_SetVar(interp_, "l", "delta alpha charlie bravo", 0);
    Kel_Obj *listPtr = Kel_GetVar2Ex(interp_, "l", nullptr, 0);
    Kel_Obj *objv[] = {Kel_NewStringObj("lsort", -1), Kel_NewStringObj("-command", -1),
                       Kel_NewStringObj("shimmer", -1), listPtr};
    for (Kel_Obj *objPtr : objv) {
        Kel_IncrRefCount(objPtr);
    }
    ASSERT_EQ(Kel_LsortObjCmd(nullptr, interp_, 4, objv), KEL_OK) << Result();
    EXPECT_EQ(Result(), "alpha bravo charlie delta");
    for (Kel_Obj *objPtr : objv) {
        Kel_DecrRefCount(objPtr);
    }
}

} // namespace
