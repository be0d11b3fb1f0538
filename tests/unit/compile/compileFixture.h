/* Test fixture for the compilers: an interpreter whose ten compiled commands carry their compile
 * procedures, an optional procedure being compiled, and a disassembler of the emitted code. */
#ifndef COMPILE_FIXTURE_H
#define COMPILE_FIXTURE_H

#include <gtest/gtest.h>

#include "kelCompile.h"

#include <string>
#include <vector>

class CompileTest : public ::testing::Test {
  protected:
    static int NoopCmd(ClientData, Kel_Interp *, int, Kel_Obj *const[]) { return KEL_OK; }

    void SetUp() override
    {
        interp = Kel_CreateInterp();
        iPtr = (Interp *)interp;
        static const struct {
            const char *name;
            CompileProc *compileProc;
        } commands[] = {
            {"break", KelCompileBreakCmd}, {"catch", KelCompileCatchCmd},
            {"continue", KelCompileContinueCmd}, {"expr", KelCompileExprCmd},
            {"for", KelCompileForCmd},     {"foreach", KelCompileForeachCmd},
            {"if", KelCompileIfCmd},       {"incr", KelCompileIncrCmd},
            {"set", KelCompileSetCmd},     {"while", KelCompileWhileCmd},
        };
        for (const auto &c : commands) {
            Command *cmdPtr =
                (Command *)Kel_CreateObjCommand(interp, c.name, NoopCmd, NULL, NULL);
            cmdPtr->compileProc = c.compileProc;
        }
        Kel_CreateObjCommand(interp, "puts", NoopCmd, NULL, NULL);
    }

    void TearDown() override
    {
        for (Kel_Obj *objPtr : objects) {
            Kel_DecrRefCount(objPtr);
        }
        objects.clear();
        iPtr->compiledProcPtr = NULL;
        FreeLocals();
        Kel_DeleteInterp(interp);
    }

    /* Compiles the body of a procedure from now on; formals are its first locals. */
    void InProc(const std::vector<std::string> &formals = {})
    {
        proc = Proc();
        proc.iPtr = iPtr;
        proc.refCount = 1;
        for (const std::string &f : formals) {
            KelFindCompiledLocal(f.data(), (int)f.size(), 1, VAR_SCALAR | VAR_ARGUMENT, &proc);
        }
        proc.numArgs = (int)formals.size();
        iPtr->compiledProcPtr = &proc;
    }

    void FreeLocals()
    {
        CompiledLocal *localPtr = proc.firstLocalPtr;
        while (localPtr != NULL) {
            CompiledLocal *nextPtr = localPtr->nextPtr;
            Kel_Free((char *)localPtr);
            localPtr = nextPtr;
        }
        proc = Proc();
    }

    /* The local names of the procedure, temporaries as "#". */
    std::string Locals()
    {
        std::string out;
        for (CompiledLocal *l = proc.firstLocalPtr; l != NULL; l = l->nextPtr) {
            if (!out.empty()) {
                out += ' ';
            }
            out += (l->flags & VAR_TEMPORARY) ? std::string("#") : std::string(l->name);
        }
        return out;
    }

    /* Compiles a script value; NULL with the code in *codePtr on failure. */
    ByteCode *Compile(const std::string &script, int *codePtr = nullptr)
    {
        Kel_Obj *objPtr = Kel_NewStringObj(script.data(), (int)script.size());
        Kel_IncrRefCount(objPtr);
        objects.push_back(objPtr);
        int code = KelSetByteCodeFromAny(interp, objPtr, NULL, NULL);
        if (codePtr != nullptr) {
            *codePtr = code;
        }
        if (code != KEL_OK) {
            return nullptr;
        }
        return (ByteCode *)objPtr->internalRep.otherValuePtr;
    }

    /* The code of a script that must compile, disassembled. */
    std::string Code(const std::string &script, bool withPc = false)
    {
        ByteCode *codePtr = Compile(script);
        if (codePtr == nullptr) {
            return "<compile error: " + Result() + ">";
        }
        return Disasm(codePtr, withPc);
    }

    /* The message of a script that must fail to compile. */
    std::string CompileFails(const std::string &script)
    {
        int code = KEL_OK;
        if (Compile(script, &code) != nullptr) {
            return "<compiled>";
        }
        EXPECT_EQ(KEL_ERROR, code);
        return Result();
    }

    std::string Result() { return Kel_GetString(Kel_GetObjResult(interp)); }
    std::string ErrorInfo()
    {
        const char *value = Kel_GetVar(interp, "errorInfo", KEL_GLOBAL_ONLY);
        return value != NULL ? value : "<unset>";
    }

  public:
    /* One instruction: name, then operands; pushes show the literal, jumps their target. */
    static std::string Instruction(ByteCode *codePtr, const unsigned char *pc)
    {
        unsigned char op = *pc;
        if (op > LAST_INST_OPCODE) {
            return "<bad " + std::to_string(op) + ">";
        }
        const InstructionInfo &info = instructionTable[op];
        std::string out = info.name;
        const unsigned char *p = pc + 1;
        for (int i = 0; i < info.numOperands; i++) {
            long value = 0;
            switch (info.opTypes[i]) {
            case OPERAND_INT1:
                value = KelGetInt1AtPtr(p);
                p += 1;
                break;
            case OPERAND_INT4:
                value = KelGetInt4AtPtr(p);
                p += 4;
                break;
            case OPERAND_UINT1:
                value = KelGetUInt1AtPtr(p);
                p += 1;
                break;
            case OPERAND_UINT4:
                value = KelGetUInt4AtPtr(p);
                p += 4;
                break;
            default:
                break;
            }
            if (op == INST_PUSH1 || op == INST_PUSH4) {
                Kel_Obj *lit = codePtr->literals[value];
                out += lit ? " \"" + std::string(Kel_GetString(lit)) + "\"" : " <null>";
            } else if (op >= INST_JUMP1 && op <= INST_JUMP_FALSE4) {
                out += " ->" + std::to_string((pc - codePtr->codeStart) + value);
            } else {
                out += " " + std::to_string(value);
            }
        }
        return out;
    }

    static std::string Disasm(ByteCode *codePtr, bool withPc = false)
    {
        std::string out;
        const unsigned char *pc = codePtr->codeStart;
        const unsigned char *end = pc + codePtr->numCodeBytes;
        while (pc < end) {
            if (!out.empty()) {
                out += "; ";
            }
            if (withPc) {
                out += std::to_string(pc - codePtr->codeStart) + ":";
            }
            out += Instruction(codePtr, pc);
            unsigned char op = *pc;
            pc += (op <= LAST_INST_OPCODE) ? instructionTable[op].numBytes : 1;
        }
        return out;
    }

    /* The decoded command-location map: "codeOffset+codeLength@srcOffset+srcLength" each. */
    static std::string CmdMap(ByteCode *codePtr)
    {
        std::string out;
        const unsigned char *streams[4] = {codePtr->codeDeltaStart, codePtr->codeLengthStart,
                                           codePtr->srcDeltaStart, codePtr->srcLengthStart};
        long codeOffset = 0, srcOffset = 0;
        for (int i = 0; i < codePtr->numCommands; i++) {
            long values[4];
            for (int s = 0; s < 4; s++) {
                const unsigned char *&p = streams[s];
                if (*p == 0xFF) {
                    values[s] = KelGetInt4AtPtr(p + 1);
                    p += 5;
                } else {
                    values[s] = (s == 2) ? KelGetInt1AtPtr(p) : (long)KelGetUInt1AtPtr(p);
                    p += 1;
                }
            }
            codeOffset += values[0];
            srcOffset += values[2];
            if (!out.empty()) {
                out += " ";
            }
            out += std::to_string(codeOffset) + "+" + std::to_string(values[1]) + "@" +
                   std::to_string(srcOffset) + "+" + std::to_string(values[3]);
        }
        return out;
    }

    /* The exception ranges: "type level code+len b c k" each. */
    static std::string Ranges(ByteCode *codePtr)
    {
        std::string out;
        for (int i = 0; i < codePtr->numExceptRanges; i++) {
            const ExceptionRange &r = codePtr->exceptRanges[i];
            if (!out.empty()) {
                out += " | ";
            }
            out += std::string(r.type == LOOP_EXCEPTION_RANGE ? "loop" : "catch") + " " +
                   std::to_string(r.nestingLevel) + " " + std::to_string(r.codeOffset) + "+" +
                   std::to_string(r.numCodeBytes) + " b" + std::to_string(r.breakOffset) + " c" +
                   std::to_string(r.continueOffset) + " k" + std::to_string(r.catchOffset);
        }
        return out;
    }

  protected:
    Kel_Interp *interp = NULL;
    Interp *iPtr = NULL;
    Proc proc = Proc();
    std::vector<Kel_Obj *> objects;
};

#endif /* COMPILE_FIXTURE_H */
