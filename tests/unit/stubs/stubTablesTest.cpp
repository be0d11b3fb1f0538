/* Tests of the four published function tables: slot counts, a sample of slots spread over every
 * table against the functions they must hold, the reserved slots, and the interpreter's binding. */
#include "kelCompile.h"
#include "kelOS2.h"
#include "kelOS2Int.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

namespace {

// Stands for a slot of whatever signature. Slots read through it are only compared with null, not
// called.
typedef void (*AnySlot)(void);

/* A table seen as its slots, the first one following the magic word and the hooks pointer. */
template <typename Table> const AnySlot *Slots(const Table &table) {
    // The magic, padding included, takes the space of one pointer and the hooks pointer takes the
    // next. With 8-byte pointers the first slot therefore starts at byte 16, for all four tables
    // alike.
    return reinterpret_cast<const AnySlot *>(reinterpret_cast<const char *>(&table) +
                                             2 * sizeof(void *));
}
// Whatever follows the two header words is counted as slots. With 8-byte pointers the public table
// is 16 + 412 * 8 = 3312 bytes, and (3312 - 16) / 8 gives 412 again.
template <typename Table> size_t SlotCount() { return (sizeof(Table) - 2 * sizeof(void *)) / sizeof(AnySlot); }

// Pairs two independent checks: index against fieldIndex for the position, stored against expected
// for the content.
struct SlotCase {
    const char *function;
    size_t index;        // where the slot order puts it
    size_t fieldIndex;   // where the record's field lies
    const void *stored;  // what the table holds
    // The function's own address as linked into this test.
    const void *expected;
};

// The index is written by hand while the field's place is computed from the record, so the two can
// disagree. With 8-byte pointers kel_PkgRequireEx lies at byte 24, and (24 - 16) / 8 = 1. The
// casts to const void * let functions of different signatures share one array, and #function names
// the row when it fails.
#define SLOT(Table, table, field, function, index)                                                 \
    {#function, index, (offsetof(Table, field) - 2 * sizeof(void *)) / sizeof(AnySlot),           \
     reinterpret_cast<const void *>(table.field), reinterpret_cast<const void *>(&function)}

// Callers reach a function by its position, so the size of a table is part of its contract. A slot
// added or dropped past the last sampled one shows only here.
TEST(StubTables, SlotCounts) {
    EXPECT_EQ(412u, SlotCount<KelStubs>());
    EXPECT_EQ(165u, SlotCount<KelIntStubs>());
    EXPECT_EQ(7u, SlotCount<KelPlatStubs>());
    EXPECT_EQ(33u, SlotCount<KelIntPlatStubs>());
}

TEST(StubTables, MagicAndHooks) {
    EXPECT_EQ(0xFCA3BACFu, kelStubs.magic);
    EXPECT_EQ(0xFCA3BACFu, kelIntStubs.magic);
    EXPECT_EQ(0xFCA3BACFu, kelPlatStubs.magic);
    EXPECT_EQ(0xFCA3BACFu, kelIntPlatStubs.magic);
    // The public table is the single way to the other three: its hooks name them, while their own
    // hooks are null.
    ASSERT_EQ(&kelStubHooks, kelStubs.hooks);
    EXPECT_EQ(&kelPlatStubs, kelStubHooks.kelPlatStubs);
    EXPECT_EQ(&kelIntStubs, kelStubHooks.kelIntStubs);
    EXPECT_EQ(&kelIntPlatStubs, kelStubHooks.kelIntPlatStubs);
    EXPECT_EQ(nullptr, kelIntStubs.hooks);
    EXPECT_EQ(nullptr, kelPlatStubs.hooks);
    EXPECT_EQ(nullptr, kelIntPlatStubs.hooks);
}

TEST(StubTables, SampleSlotsHoldTheirFunctions) {
    // The samples include the first and last slot of each table, except that the platform table
    // starts at 1 because its slot 0 is reserved. A slot inserted or removed in between shifts the
    // later rows and makes them fail.
    const SlotCase cases[] = {
        SLOT(KelStubs, kelStubs, kel_PkgProvideEx, Kel_PkgProvideEx, 0),
        SLOT(KelStubs, kelStubs, kel_PkgRequireEx, Kel_PkgRequireEx, 1),
        SLOT(KelStubs, kelStubs, kel_Panic, Kel_Panic, 2),
        SLOT(KelStubs, kelStubs, kelFreeObj, KelFreeObj, 30),
        SLOT(KelStubs, kelStubs, kel_CreateAlias, Kel_CreateAlias, 86),
        SLOT(KelStubs, kelStubs, kel_CreateInterp, Kel_CreateInterp, 94),
        SLOT(KelStubs, kelStubs, kel_CreateSlave, Kel_CreateSlave, 97),
        SLOT(KelStubs, kelStubs, kel_DeleteInterp, Kel_DeleteInterp, 110),
        SLOT(KelStubs, kelStubs, kel_GetMaster, Kel_GetMaster, 164),
        SLOT(KelStubs, kelStubs, kel_GetObjResult, Kel_GetObjResult, 166),
        SLOT(KelStubs, kelStubs, kel_Write, Kel_Write, 263),
        SLOT(KelStubs, kelStubs, kel_WrongNumArgs, Kel_WrongNumArgs, 264),
        SLOT(KelStubs, kelStubs, kel_Init, Kel_Init, 180),
        SLOT(KelStubs, kelStubs, kel_MakeFileChannel, Kel_MakeFileChannel, 189),
        SLOT(KelStubs, kelStubs, kel_OpenTcpServer, Kel_OpenTcpServer, 200),
        SLOT(KelStubs, kelStubs, kel_SourceRCFile, Kel_SourceRCFile, 241),
        SLOT(KelStubs, kelStubs, kel_WaitPid, Kel_WaitPid, 277),
        SLOT(KelStubs, kelStubs, kel_GetVersion, Kel_GetVersion, 279),
        SLOT(KelStubs, kelStubs, kel_SetMainLoop, Kel_SetMainLoop, 284),
        SLOT(KelStubs, kelStubs, kel_EvalEx, Kel_EvalEx, 291),
        SLOT(KelStubs, kelStubs, kel_UniCharIsAlnum, Kel_UniCharIsAlnum, 345),
        SLOT(KelStubs, kelStubs, kel_RegExpMatchObj, Kel_RegExpMatchObj, 385),
        SLOT(KelStubs, kelStubs, kel_GetAllocMutex, Kel_GetAllocMutex, 387),
        SLOT(KelStubs, kelStubs, kel_ProcObjCmd, Kel_ProcObjCmd, 390),
        SLOT(KelStubs, kelStubs, kel_ChannelHandlerProc, Kel_ChannelHandlerProc, 411),
        SLOT(KelIntStubs, kelIntStubs, kelAccess, KelAccess, 0),
        SLOT(KelIntStubs, kelIntStubs, kelFreePackageInfo, KelFreePackageInfo, 25),
        SLOT(KelIntStubs, kelIntStubs, kelInterpInit, KelInterpInit, 51),
        SLOT(KelIntStubs, kelIntStubs, kelPreventAliasLoop, KelPreventAliasLoop, 89),
        SLOT(KelIntStubs, kelIntStubs, kel_AddInterpResolvers, Kel_AddInterpResolvers, 111),
        SLOT(KelIntStubs, kelIntStubs, kelpLoadFile, KelpLoadFile, 139),
        SLOT(KelIntStubs, kelIntStubs, kelGetStartupScriptFileName, KelGetStartupScriptFileName, 159),
        SLOT(KelIntStubs, kelIntStubs, kelGetInstructionTable, KelGetInstructionTable, 163),
        SLOT(KelIntStubs, kelIntStubs, kelExpandCodeArray, KelExpandCodeArray, 164),
        SLOT(KelPlatStubs, kelPlatStubs, kelOS2GetHAB, KelOS2GetHAB, 1),
        SLOT(KelPlatStubs, kelPlatStubs, kelOS2SetUsePm, KelOS2SetUsePm, 4),
        SLOT(KelPlatStubs, kelPlatStubs, kelOS2PMShutdown, KelOS2PMShutdown, 6),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelOS2ConvertError, KelOS2ConvertError, 0),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelOS2GetKelInstance, KelOS2GetKelInstance, 4),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelpGetPid, KelpGetPid, 8),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelpCreateProcess, KelpCreateProcess, 15),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelpCreateTempFile, KelpCreateTempFile, 22),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelpGetTZName, KelpGetTZName, 23),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelOS2NoBackslash, KelOS2NoBackslash, 24),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelOS2GetPlatform, KelOS2GetPlatform, 25),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelOS2FlushDirtyChannels, KelOS2FlushDirtyChannels, 27),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelOS2MakeFile, KelOS2MakeFile, 28),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelOS2OpenFileChannel, KelOS2OpenFileChannel, 30),
        SLOT(KelIntPlatStubs, kelIntPlatStubs, kelOS2WaitForFile, KelOS2WaitForFile, 32),
    };
    for (const SlotCase &c : cases) {
        // The first check fails when a field has moved, the second when the field is in place but
        // holds another function. Two functions of the same type swapped in the table would
        // compile, and only the second check would notice.
        EXPECT_EQ(c.index, c.fieldIndex) << c.function;
        EXPECT_EQ(c.expected, c.stored) << c.function;
    }
}

/* Reserved slots hold NULL and every other slot is filled. */
template <typename Table> void ExpectNullExactlyAt(const Table &table, const std::set<size_t> &reserved,
                                                   const char *name) {
    const AnySlot *slots = Slots(table);
    for (size_t i = 0; i < SlotCount<Table>(); i++) {
        // Comparing the two truth values tests both directions at once: a reserved slot that is
        // filled fails, and so does an empty slot that is not in the set. The loop goes on after a
        // failure, so one run names every wrong slot.
        EXPECT_EQ(reserved.count(i) != 0, slots[i] == nullptr) << name << " slot " << i;
    }
}

TEST(StubTables, ReservedSlotsAreEmptyAndTheOthersFilled) {
    // Seven of the 412 slots are reserved, which leaves 405 that must be filled. Filling a
    // reserved slot means taking its number out of the set here.
    ExpectNullExactlyAt(kelStubs, {111, 167, 188, 197, 207, 278, 285}, "kelStubs");
    ExpectNullExactlyAt(kelIntStubs,
                        {4, 5, 9, 15, 26, 30, 56, 57, 84, 85, 86, 87, 90, 101, 104, 110, 136, 154, 155},
                        "kelIntStubs");
    // The empty slot keeps its place, so the first real function of this table stays at index 1.
    ExpectNullExactlyAt(kelPlatStubs, {0}, "kelPlatStubs");
    ExpectNullExactlyAt(kelIntPlatStubs, {1, 2, 3, 5, 6, 7, 9, 10, 16, 17, 20, 21, 26},
                        "kelIntPlatStubs");
}

TEST(StubTables, InterpreterCarriesThePublicTableAsPackageKel) {
    Kel_Interp *interp = Kel_CreateInterp();
    // The table is reachable in two ways, through the record's field and as the client data of
    // package Kel, and both must give the same address.
    EXPECT_EQ(&kelStubs, ((Interp *)interp)->stubTable);
    // Starts as null, so the match below shows that the require call filled it in.
    ClientData clientData = nullptr;
    const char *version = Kel_PkgRequireEx(interp, "Kel", "8.3", 1, &clientData);
    // Stops before a null version is compared as a string, and prints the interpreter's reason.
    ASSERT_NE(nullptr, version) << Kel_GetStringResult(interp);
    EXPECT_STREQ("8.3", version);
    EXPECT_EQ(&kelStubs, clientData);
    Kel_DeleteInterp(interp);
}

} // namespace
