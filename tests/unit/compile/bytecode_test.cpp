/* Tests of the bytecode format: the instruction table and operand encoding, the "bytecode"
 * value type, the aux data registry with "ForeachInfo", and the instruction printer. */
#include "compileFixture.h"

#include <string>

namespace {

TEST(InstructionTable, RowsMatchTheirOperands)
{
    InstructionInfo *table = KelGetInstructionTable();
    EXPECT_EQ(instructionTable, table);
    int rows = 0;
    while (table[rows].name != NULL) {
        const InstructionInfo &info = table[rows];
        // One byte for the opcode, then 1 or 4 bytes per operand: incrScalar1Imm, with two
        // one-byte operands, comes to 3.
        int size = 1;
        for (int i = 0; i < info.numOperands; i++) {
            size += (info.opTypes[i] == OPERAND_INT1 || info.opTypes[i] == OPERAND_UINT1) ? 1 : 4;
        }
        EXPECT_EQ(size, info.numBytes) << info.name;
        for (int i = info.numOperands; i < MAX_INSTRUCTION_OPERANDS; i++) {
            EXPECT_EQ(OPERAND_NONE, info.opTypes[i]) << info.name;
        }
        rows++;
    }
    // A new instruction changes this count and LAST_INST_OPCODE together. The row after the last
    // has no name, which ends the loop above.
    EXPECT_EQ(73, rows);
    EXPECT_EQ(LAST_INST_OPCODE + 1, rows);
    EXPECT_EQ(0, table[rows].numBytes);
    EXPECT_EQ(0, table[rows].numOperands);
}

TEST(InstructionTable, NamesByOpcode)
{
    // The table is indexed by opcode, so a row in the wrong place would give another instruction's
    // name and length. Code that steps through instructions by numBytes would then lose its place.
    struct {
        int op;
        const char *name;
        int bytes;
    } cases[] = {
        {INST_DONE, "done", 1},
        {INST_PUSH4, "push4", 5},
        {INST_INVOKE_STK4, "invokeStk4", 5},
        {INST_LOAD_STK, "loadStk", 1},
        {INST_INCR_SCALAR1_IMM, "incrScalar1Imm", 3},
        {INST_INCR_STK_IMM, "incrStkImm", 2},
        {INST_JUMP_FALSE4, "jumpFalse4", 5},
        {INST_LNOT, "not", 1},
        {INST_CALL_BUILTIN_FUNC1, "callBuiltinFunc1", 2},
        {INST_TRY_CVT_TO_NUMERIC, "tryCvtToNumeric", 1},
        {INST_FOREACH_START4, "foreach_start4", 5},
        {INST_BEGIN_CATCH4, "beginCatch4", 5},
        {INST_PUSH_RETURN_CODE, "pushReturnCode", 1},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(c.name, instructionTable[c.op].name);
        EXPECT_EQ(c.bytes, instructionTable[c.op].numBytes) << c.name;
    }
    // The local index is unsigned and reaches 255, while the increment after it is signed. Jump
    // distances are signed too, as loops jump backwards.
    EXPECT_EQ(OPERAND_UINT1, instructionTable[INST_INCR_ARRAY1_IMM].opTypes[0]);
    EXPECT_EQ(OPERAND_INT1, instructionTable[INST_INCR_ARRAY1_IMM].opTypes[1]);
    EXPECT_EQ(OPERAND_INT4, instructionTable[INST_JUMP4].opTypes[0]);
    EXPECT_EQ(OPERAND_UINT4, instructionTable[INST_FOREACH_STEP4].opTypes[0]);
}

TEST(OperandEncoding, FourByteOperandsAreBigEndian)
{
    unsigned char bytes[4];
    KelStoreInt4AtPtr(0x12345678, bytes);
    EXPECT_EQ(0x12, bytes[0]);
    EXPECT_EQ(0x78, bytes[3]);
    EXPECT_EQ(0x12345678, KelGetInt4AtPtr(bytes));
    KelStoreInt4AtPtr(-300, bytes);
    EXPECT_EQ(0xFF, bytes[0]);
    EXPECT_EQ(-300, KelGetInt4AtPtr(bytes));
    // Read unsigned, -300 is 2^32 - 300: 300 is 0x12C, which leaves 0xFFFFFED4. The same bytes
    // serve both readings, and the operand type of the instruction decides which one applies.
    EXPECT_EQ(0xFFFFFED4u, KelGetUInt4AtPtr(bytes));
    KelStoreInt1AtPtr(-2, bytes);
    EXPECT_EQ(0xFE, bytes[0]);
    EXPECT_EQ(-2, KelGetInt1AtPtr(bytes));
    EXPECT_EQ(254u, KelGetUInt1AtPtr(bytes));
}

TEST_F(CompileTest, DuplicateCarriesOnlyTheString)
{
    ByteCode *codePtr = Compile("puts a");
    ASSERT_NE(nullptr, codePtr);
    Kel_Obj *dupPtr = Kel_DuplicateObj(objects.back());
    // The copy has no type and would have to be compiled afresh. The code's count stays at 1
    // because nothing is shared.
    EXPECT_EQ(NULL, dupPtr->typePtr);
    EXPECT_STREQ("puts a", Kel_GetString(dupPtr));
    EXPECT_EQ(1, codePtr->refCount);
    Kel_DecrRefCount(dupPtr);
}

TEST_F(CompileTest, RegisteredTypeAndConversion)
{
    EXPECT_EQ(&kelByteCodeType, Kel_GetObjType("bytecode"));
    Kel_Obj *objPtr = Kel_NewStringObj("puts x", -1);
    Kel_IncrRefCount(objPtr);
    objects.push_back(objPtr);
    ASSERT_EQ(KEL_OK, Kel_ConvertToType(interp, objPtr, &kelByteCodeType));
    EXPECT_EQ(&kelByteCodeType, objPtr->typePtr);
    EXPECT_EQ("push1 \"puts\"; push1 \"x\"; invokeStk1 2; done",
              Disasm((ByteCode *)objPtr->internalRep.otherValuePtr));
}

TEST_F(CompileTest, RunningCodeOutlivesItsObject)
{
    ByteCode *codePtr = Compile("puts a");
    ASSERT_NE(nullptr, codePtr);
    Kel_Obj *objPtr = objects.back();
    // Taken off the list because the reference it stood for is dropped by hand below.
    objects.pop_back();
    // Stands for an execution in progress. The object's own reference goes with the object, so the
    // count falls from 2 to 1.
    codePtr->refCount++;
    Kel_DecrRefCount(objPtr);
    /* The object is gone; the holder's reference keeps the code. */
    EXPECT_EQ(1, codePtr->refCount);
    EXPECT_STREQ("puts", Kel_GetString(codePtr->literals[0]));
    codePtr->refCount--;
    // Whoever drops the last reference must free the code; lowering refCount by itself does not.
    KelCleanupByteCode(codePtr);
}

TEST_F(CompileTest, FailedCompilationReleasesItsLiterals)
{
    // The first command enters its words in the literal table before "set" fails for want of
    // arguments. The count must return to where it was, or every failed compilation would leave
    // entries behind.
    int base = iPtr->literalTable.numEntries;
    CompileFails("puts fresh_a fresh_b; set");
    EXPECT_EQ(base, iPtr->literalTable.numEntries);
}

TEST_F(CompileTest, PrecompiledLiteralsArePlainReferences)
{
    CompileEnv env;
    KelInitCompileEnv(interp, &env, "", 0);
    Kel_Obj *litPtr = Kel_NewStringObj("plain_literal", -1);
    Kel_IncrRefCount(litPtr);
    // KelAddLiteralObj puts the object among the literals of env without entering it in the
    // interpreter's literal table.
    KelEmitPush(KelAddLiteralObj(&env, litPtr, NULL), &env);
    KelEmitInst(INST_DONE, &env);
    Kel_Obj *objPtr = Kel_NewObj();
    Kel_IncrRefCount(objPtr);
    KelInitByteCodeObj(objPtr, &env);
    KelFreeCompileEnv(&env);
    ((ByteCode *)objPtr->internalRep.otherValuePtr)->flags |= KEL_BYTECODE_PRECOMPILED;
    // One reference belongs to the test and one to the compiled code.
    EXPECT_EQ(2, litPtr->refCount);
    /* Released as an object only; it never was in the literal table. */
    Kel_DecrRefCount(objPtr);
    EXPECT_EQ(1, litPtr->refCount);
    EXPECT_EQ(nullptr, KelLookupLiteralEntry(interp, litPtr));
    Kel_DecrRefCount(litPtr);
}

int freedItems = 0;
// Counts each release and frees the block behind the item, so a test that uses countingType must
// get its items from Kel_Alloc.
void CountingFree(ClientData clientData)
{
    freedItems++;
    Kel_Free((char *)clientData);
}
AuxDataType countingType = {"CountingAux", NULL, CountingFree};

TEST_F(CompileTest, AuxDataItemsAreFreedWithTheCode)
{
    CompileEnv env;
    KelInitCompileEnv(interp, &env, "", 0);
    // Seven items are more than env holds in its own array, which makes it move to allocated
    // memory. The indices returned must run on across the move.
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(i, KelCreateAuxData((ClientData)Kel_Alloc(8), &countingType, &env));
    }
    EXPECT_TRUE(env.auxDataMalloced);
    KelEmitPush(KelRegisterLiteral(&env, (char *)"", 0, 0), &env);
    KelEmitInst(INST_DONE, &env);
    Kel_Obj *objPtr = Kel_NewObj();
    Kel_IncrRefCount(objPtr);
    KelInitByteCodeObj(objPtr, &env);
    KelFreeCompileEnv(&env);
    ByteCode *codePtr = (ByteCode *)objPtr->internalRep.otherValuePtr;
    EXPECT_EQ(7, codePtr->numAuxDataItems);
    EXPECT_EQ(&countingType, codePtr->auxData[6].type);
    // Set to zero after env is freed, so that the seven releases counted come from the code alone.
    freedItems = 0;
    Kel_DecrRefCount(objPtr);
    EXPECT_EQ(7, freedItems);
}

TEST(AuxDataRegistry, ForeachInfoIsBuiltIn)
{
    EXPECT_EQ(&kelForeachInfoType, KelGetAuxDataType("ForeachInfo"));
    EXPECT_EQ(nullptr, KelGetAuxDataType("NoSuchType"));
}

TEST(AuxDataRegistry, RegistrationReplacesByName)
{
    // Static because the registry keeps the pointers themselves, and an entry can stay there after
    // the test.
    static AuxDataType first = {"ReplacedAux", NULL, NULL};
    static AuxDataType second = {"ReplacedAux", NULL, NULL};
    KelRegisterAuxDataType(&first);
    EXPECT_EQ(&first, KelGetAuxDataType("ReplacedAux"));
    KelRegisterAuxDataType(&second);
    EXPECT_EQ(&second, KelGetAuxDataType("ReplacedAux"));
}

TEST(AuxDataRegistry, RebuiltAfterFinalisation)
{
    static AuxDataType extra = {"ExtraAux", NULL, NULL};
    KelRegisterAuxDataType(&extra);
    // Drops the registered types, so a later test cannot count on a type registered before this
    // one.
    KelFinalizeAuxDataTypeTable();
    /* The registry is built again, with only the built-in type. */
    EXPECT_EQ(nullptr, KelGetAuxDataType("ExtraAux"));
    EXPECT_EQ(&kelForeachInfoType, KelGetAuxDataType("ForeachInfo"));
    KelInitAuxDataTypeTable();
    EXPECT_EQ(&kelForeachInfoType, KelGetAuxDataType("ForeachInfo"));
}

TEST(AuxDataRegistry, ForeachInfoCopiesDeep)
{
    // ForeachInfo has room for one list pointer and ForeachVarIndices for one index, so two lists
    // need one more pointer, and three variables need two more ints.
    size_t size = sizeof(ForeachInfo) + sizeof(ForeachVarIndices *);
    ForeachInfo *infoPtr = (ForeachInfo *)Kel_Alloc((unsigned int)size);
    infoPtr->numLists = 2;
    infoPtr->firstValueTemp = 4;
    infoPtr->loopCounterTemp = 6;
    for (int i = 0; i < 2; i++) {
        ForeachVarIndices *v =
            (ForeachVarIndices *)Kel_Alloc(sizeof(ForeachVarIndices) + 2 * sizeof(int));
        v->numVars = 3;
        for (int j = 0; j < 3; j++) {
            // Distinct values reveal a mixed-up copy: list 1, variable 2 holds 10 * 1 + 2 = 12.
            v->varIndexes[j] = 10 * i + j;
        }
        infoPtr->varLists[i] = v;
    }
    ForeachInfo *dupPtr = (ForeachInfo *)kelForeachInfoType.dupProc((ClientData)infoPtr);
    // The original goes first, so a copy that shared its lists would be reading freed memory
    // below.
    kelForeachInfoType.freeProc((ClientData)infoPtr);
    EXPECT_EQ(2, dupPtr->numLists);
    EXPECT_EQ(4, dupPtr->firstValueTemp);
    EXPECT_EQ(6, dupPtr->loopCounterTemp);
    EXPECT_EQ(3, dupPtr->varLists[1]->numVars);
    EXPECT_EQ(12, dupPtr->varLists[1]->varIndexes[2]);
    kelForeachInfoType.freeProc((ClientData)dupPtr);
}

TEST_F(CompileTest, PrintSourceEscapesAndCuts)
{
    struct {
        const char *text;
        // Limits the characters taken from the text. The surrounding quotes are not counted, so a
        // limit of 3 on "abcdef" still prints "abc" in full quotes.
        int maxChars;
        const char *printed;
    } cases[] = {
        {NULL, 10, "\"\""},
        {"a\tb\nc\"d", 40, "\"a\\tb\\nc\\\"d\""},
        {"\v\f\r", 40, "\"\\v\\f\\r\""},
        {"abcdef", 3, "\"abc\""},
        {"", 5, "\"\""},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        KelPrintSource(stdout, c.text, c.maxChars);
        fflush(stdout);
        EXPECT_EQ(c.printed, testing::internal::GetCapturedStdout());
    }
}

TEST_F(CompileTest, PrintInstructionShowsOperands)
{
    // x is local 0 and gets the short local forms; y is no local, so its name is pushed.
    InProc({"x"});
    ByteCode *codePtr = Compile("set x $y; incr x 2; if {$x} {puts}");
    ASSERT_NE(nullptr, codePtr);
    std::string out;
    testing::internal::CaptureStdout();
    const unsigned char *pc = codePtr->codeStart;
    while (pc < codePtr->codeStart + codePtr->numCodeBytes) {
        // The return value is the instruction's length and so leads to the next one. Printed jump
        // targets are absolute: the jump at 13 carries 8 and goes to 21.
        pc += KelPrintInstruction(codePtr, pc);
    }
    fflush(stdout);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("(0) push1 0  \t# \"y\"\n"
              "(2) loadScalarStk \n"
              "(3) storeScalar1 0\t# var \"x\"\n"
              "(5) pop \n"
              "(6) incrScalar1Imm 0 2\n"
              "(9) pop \n"
              "(10) loadScalar1 0\t# var \"x\"\n"
              "(12) tryCvtToNumeric \n"
              "(13) jumpFalse1 8  \t# pc 21\n"
              "(15) push1 1  \t# \"puts\"\n"
              "(17) invokeStk1 1 \n"
              "(19) jump1 4  \t# pc 23\n"
              "(21) push1 2  \t# \"\"\n"
              "(23) done \n",
              out)
        << Disasm(codePtr, true);
}

} // namespace
