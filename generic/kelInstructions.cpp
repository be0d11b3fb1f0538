/* The instruction table: name, size, operand count and operand kinds of every opcode, in
 * opcode order, for the compiler, the engine, the printer and extensions. */
#include "kelCompile.h"

// Describes each bytecode instruction by position: the row index is the opcode, so a row inserted
// or moved in the middle renumbers every opcode after it. The size counts the opcode byte plus its
// operand bytes, one for a UINT1 or INT1 and four for a UINT4 or INT4: incrScalar1Imm is 1 + 1 + 1
// = 3, jump4 is 1 + 4 = 5. Immediate increments and jumps take signed operands, so they can count
// down or go backwards; the other operands are unsigned. Unused operand slots hold OPERAND_NONE,
// and a row with a NULL name ends the table for readers that have no row count.
InstructionInfo instructionTable[] = {
    {"done", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 0 */
    {"push1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 1 */
    {"push4", 5, 1, {OPERAND_UINT4, OPERAND_NONE}}, /* 2 */
    {"pop", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 3 */
    {"dup", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 4 */
    {"concat1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 5 */
    {"invokeStk1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 6 */
    {"invokeStk4", 5, 1, {OPERAND_UINT4, OPERAND_NONE}}, /* 7 */
    {"evalStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 8 */
    {"exprStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 9 */
    {"loadScalar1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 10 */
    {"loadScalar4", 5, 1, {OPERAND_UINT4, OPERAND_NONE}}, /* 11 */
    {"loadScalarStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 12 */
    {"loadArray1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 13 */
    {"loadArray4", 5, 1, {OPERAND_UINT4, OPERAND_NONE}}, /* 14 */
    {"loadArrayStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 15 */
    {"loadStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 16 */
    {"storeScalar1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 17 */
    {"storeScalar4", 5, 1, {OPERAND_UINT4, OPERAND_NONE}}, /* 18 */
    {"storeScalarStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 19 */
    {"storeArray1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 20 */
    {"storeArray4", 5, 1, {OPERAND_UINT4, OPERAND_NONE}}, /* 21 */
    {"storeArrayStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 22 */
    {"storeStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 23 */
    {"incrScalar1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 24 */
    {"incrScalarStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 25 */
    {"incrArray1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 26 */
    {"incrArrayStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 27 */
    {"incrStk", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 28 */
    {"incrScalar1Imm", 3, 2, {OPERAND_UINT1, OPERAND_INT1}}, /* 29 */
    {"incrScalarStkImm", 2, 1, {OPERAND_INT1, OPERAND_NONE}}, /* 30 */
    {"incrArray1Imm", 3, 2, {OPERAND_UINT1, OPERAND_INT1}}, /* 31 */
    {"incrArrayStkImm", 2, 1, {OPERAND_INT1, OPERAND_NONE}}, /* 32 */
    {"incrStkImm", 2, 1, {OPERAND_INT1, OPERAND_NONE}}, /* 33 */
    {"jump1", 2, 1, {OPERAND_INT1, OPERAND_NONE}}, /* 34 */
    {"jump4", 5, 1, {OPERAND_INT4, OPERAND_NONE}}, /* 35 */
    {"jumpTrue1", 2, 1, {OPERAND_INT1, OPERAND_NONE}}, /* 36 */
    {"jumpTrue4", 5, 1, {OPERAND_INT4, OPERAND_NONE}}, /* 37 */
    {"jumpFalse1", 2, 1, {OPERAND_INT1, OPERAND_NONE}}, /* 38 */
    {"jumpFalse4", 5, 1, {OPERAND_INT4, OPERAND_NONE}}, /* 39 */
    {"lor", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 40 */
    {"land", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 41 */
    {"bitor", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 42 */
    {"bitxor", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 43 */
    {"bitand", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 44 */
    {"eq", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 45 */
    {"neq", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 46 */
    {"lt", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 47 */
    {"gt", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 48 */
    {"le", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 49 */
    {"ge", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 50 */
    {"lshift", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 51 */
    {"rshift", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 52 */
    {"add", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 53 */
    {"sub", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 54 */
    {"mult", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 55 */
    {"div", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 56 */
    {"mod", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 57 */
    {"uplus", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 58 */
    {"uminus", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 59 */
    {"bitnot", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 60 */
    {"not", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 61 */
    {"callBuiltinFunc1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 62 */
    {"callFunc1", 2, 1, {OPERAND_UINT1, OPERAND_NONE}}, /* 63 */
    {"tryCvtToNumeric", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 64 */
    {"break", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 65 */
    {"continue", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 66 */
    {"foreach_start4", 5, 1, {OPERAND_UINT4, OPERAND_NONE}}, /* 67 */
    {"foreach_step4", 5, 1, {OPERAND_UINT4, OPERAND_NONE}}, /* 68 */
    {"beginCatch4", 5, 1, {OPERAND_UINT4, OPERAND_NONE}}, /* 69 */
    {"endCatch", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 70 */
    {"pushResult", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 71 */
    {"pushReturnCode", 1, 0, {OPERAND_NONE, OPERAND_NONE}}, /* 72 */
    {NULL, 0, 0, {OPERAND_NONE, OPERAND_NONE}},
};

// Opcodes start at 0, so LAST_INST_OPCODE + 1 rows describe instructions and one more is the
// terminator: with the last opcode at 72, that is 73 + 1 = 74 rows, or 72 + 2. Adding an
// instruction therefore means adding its row before the NULL row and raising LAST_INST_OPCODE
// together, or the build stops here. Only the number of rows is checked: two swapped rows, or a
// size that disagrees with its operand kinds, still compile, so order and sizes must be checked by
// hand.
static_assert(sizeof(instructionTable) / sizeof(instructionTable[0]) == LAST_INST_OPCODE + 2,
              "one row per opcode and a terminating row");

// Hands out the address of the one static table, not a copy, so the caller must not free it, and a
// write through the pointer changes the rows for every user in the process. The pointer carries no
// length: a caller either indexes it with an opcode from 0 to LAST_INST_OPCODE or walks it until
// it meets the NULL name.
InstructionInfo *KelGetInstructionTable(void) { return instructionTable; }
