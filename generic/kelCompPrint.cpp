/* Printing of compiled code for the debug traces: one instruction with its operands, a source
 * text or value in double quotes with control characters escaped. */
#include "kelCompile.h"

// Bytecode is turned into readable text on an open stream, one instruction at a time.
// KelPrintInstruction uses the opcode to pick a table entry, whose operand types tell it how many
// bytes to read and how far to advance. Literal operands are followed to their value and local
// variable operands to their name through LocalAt; both end in KelPrintSource, which does the
// quoting and the cutting to length.
void KelPrintSource(FILE *outFile, const char *string, int maxChars)
{
    if (string == NULL) {
        fprintf(outFile, "\"\"");
        return;
    }
    fprintf(outFile, "\"");
    const char *p = string;
    // The limit counts bytes read, not characters written: with maxChars 2, a newline followed by
    // "ab" prints as an escaped newline and one letter. A zero byte also ends the text.
    for (; *p != '\0' && (p - string) < maxChars; p++) {
        switch (*p) {
        case '"':
            fprintf(outFile, "\\\"");
            break;
        case '\f':
            fprintf(outFile, "\\f");
            break;
        case '\n':
            fprintf(outFile, "\\n");
            break;
        case '\r':
            fprintf(outFile, "\\r");
            break;
        case '\t':
            fprintf(outFile, "\\t");
            break;
        case '\v':
            fprintf(outFile, "\\v");
            break;
        default:
            fprintf(outFile, "%c", *p);
            break;
        }
    }
    fprintf(outFile, "\"");
}

void KelPrintObject(FILE *outFile, Kel_Obj *objPtr, int maxChars)
{
    int length;
    const char *bytes = Kel_GetStringFromObj(objPtr, &length);
    // The value's length caps the limit, so a 12-byte value printed with maxChars 40 is read for
    // at most 12 bytes.
    KelPrintSource(outFile, bytes, (length < maxChars) ? length : maxChars);
}

/* The compiled local at index, or NULL; a local beyond the procedure's count is fatal. */
static CompiledLocal *LocalAt(ByteCode *codePtr, unsigned int index)
{
    Proc *procPtr = codePtr->procPtr;
    unsigned int numLocals = (procPtr != NULL) ? (unsigned int)procPtr->numCompiledLocals : 0;
    if (index >= numLocals) {
        Kel_Panic("KelPrintInstruction: bad local var index %u (%u locals)\n", index, numLocals);
        return NULL;
    }
    // Slots are list positions, so index 3 is reached by three steps from the head.
    CompiledLocal *localPtr = procPtr->firstLocalPtr;
    for (unsigned int i = 0; i < index && localPtr != NULL; i++) {
        localPtr = localPtr->nextPtr;
    }
    return localPtr;
}

static int IsLocalVarInst(unsigned char opCode)
{
    switch (opCode) {
    case INST_LOAD_SCALAR1:
    case INST_LOAD_SCALAR4:
    case INST_LOAD_ARRAY1:
    case INST_LOAD_ARRAY4:
    case INST_STORE_SCALAR1:
    case INST_STORE_SCALAR4:
    case INST_STORE_ARRAY1:
    case INST_STORE_ARRAY4:
        return 1;
    default:
        return 0;
    }
}

static int IsJumpInst(unsigned char opCode)
{
    // This range test relies on the jump opcodes having consecutive numbers. An unrelated opcode
    // placed between the two ends would have its operand printed as a jump distance.
    return opCode >= INST_JUMP1 && opCode <= INST_JUMP_FALSE4;
}

int KelPrintInstruction(ByteCode *codePtr, const unsigned char *pc)
{
    unsigned char opCode = *pc;
    // The opcode must be checked before it indexes the instruction table. Returning 1 lets a
    // caller step over the one unknown byte.
    if (opCode > LAST_INST_OPCODE) {
        fprintf(stdout, "(%u) <bad opcode %u>\n", (unsigned int)(pc - codePtr->codeStart),
                (unsigned int)opCode);
        return 1;
    }
    InstructionInfo *instDesc = &instructionTable[opCode];
    unsigned int pcOffset = (unsigned int)(pc - codePtr->codeStart);

    fprintf(stdout, "(%u) %s ", pcOffset, instDesc->name);
    const unsigned char *operandPtr = pc + 1;
    for (int i = 0; i < instDesc->numOperands; i++) {
        switch (instDesc->opTypes[i]) {
        case OPERAND_INT1: {
            int opnd = KelGetInt1AtPtr(operandPtr);
            operandPtr += 1;
            if (IsJumpInst(opCode)) {
                // A jump distance counts from the jump's own opcode byte. Unsigned wraparound
                // handles backward jumps: at offset 20, a distance of -6 gives target 14.
                fprintf(stdout, "%d  \t# pc %u", opnd, pcOffset + (unsigned int)opnd);
            } else {
                fprintf(stdout, "%d", opnd);
            }
            break;
        }
        case OPERAND_INT4: {
            int opnd = KelGetInt4AtPtr(operandPtr);
            operandPtr += 4;
            if (IsJumpInst(opCode)) {
                fprintf(stdout, "%d  \t# pc %u", opnd, pcOffset + (unsigned int)opnd);
            } else {
                fprintf(stdout, "%d", opnd);
            }
            break;
        }
        case OPERAND_UINT1:
        case OPERAND_UINT4: {
            unsigned int opnd;
            if (instDesc->opTypes[i] == OPERAND_UINT1) {
                opnd = KelGetUInt1AtPtr(operandPtr);
                operandPtr += 1;
            } else {
                opnd = KelGetUInt4AtPtr(operandPtr);
                operandPtr += 4;
            }
            if (opCode == INST_PUSH1 || opCode == INST_PUSH4) {
                fprintf(stdout, "%u  \t# ", opnd);
                // A literal slot may hold NULL, which is printed as an empty pair of quotes.
                if (codePtr->literals[opnd] != NULL) {
                    KelPrintObject(stdout, codePtr->literals[opnd], 40);
                } else {
                    KelPrintSource(stdout, NULL, 40);
                }
            } else if (IsLocalVarInst(opCode)) {
                CompiledLocal *localPtr = LocalAt(codePtr, opnd);
                // A temporary is shown by its slot number, because it was created without a name.
                if (localPtr == NULL || (localPtr->flags & VAR_TEMPORARY)) {
                    fprintf(stdout, "%u\t# temp var %u", opnd, opnd);
                } else {
                    fprintf(stdout, "%u\t# var ", opnd);
                    KelPrintSource(stdout, localPtr->name, 40);
                }
            } else {
                fprintf(stdout, "%u ", opnd);
            }
            break;
        }
        case OPERAND_NONE:
        default:
            break;
        }
    }
    fprintf(stdout, "\n");
    // The size comes from the table rather than from operandPtr, and gives the distance to the
    // next instruction.
    return instDesc->numBytes;
}
