// Helpers for tests of the execution engine: bytecode assembled by hand and run by the real
// engine, a procedure frame with compiled locals, and value objects of a chosen type.
#ifndef KEL_EXEC_FIXTURE_H
#define KEL_EXEC_FIXTURE_H

#include "kelCompile.h"
#include "kelTestLiveInterp.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A value from a short description: "i:5" an integer object, "d:2.5" a double object without
// string form, "ds:3" text with the "double" type, "b:1" a boolean object,
// "s:" followed by text (or any text without such a prefix) a plain string.
inline Kel_Obj *MakeValue(const std::string &spec)
{
    if (spec.compare(0, 3, "ds:") == 0) {
        // Text given the "double" type, keeping its string form.
        Kel_Obj *objPtr = Kel_NewStringObj(spec.c_str() + 3, -1);
        double d;
        Kel_GetDoubleFromObj(nullptr, objPtr, &d);
        return objPtr;
    }
    if (spec.size() >= 2 && spec[1] == ':') {
        std::string rest = spec.substr(2);
        switch (spec[0]) {
        case 'i': return Kel_NewLongObj(std::stol(rest));
        case 'd': return Kel_NewDoubleObj(std::stod(rest));
        case 'b': return Kel_NewBooleanObj(std::stoi(rest));
        case 's': return Kel_NewStringObj(rest.c_str(), (int)rest.size());
        default: break;
        }
    }
    return Kel_NewStringObj(spec.c_str(), (int)spec.size());
}

// Builds one ByteCode by hand. Literals are held by the builder; the code is marked
// precompiled, so nothing is looked up in the literal table.
class CodeBuilder {
  public:
    CodeBuilder() = default;
    CodeBuilder(const CodeBuilder &) = delete;
    CodeBuilder &operator=(const CodeBuilder &) = delete;
    ~CodeBuilder()
    {
        for (Kel_Obj *objPtr : literals_) {
            Kel_DecrRefCount(objPtr);
        }
        for (AuxData &aux : auxData_) {
            if (aux.type->freeProc != nullptr) {
                aux.type->freeProc(aux.clientData);
            }
        }
    }

    CodeBuilder &Op(unsigned int op)
    {
        code_.push_back((unsigned char)op);
        return *this;
    }
    CodeBuilder &U1(unsigned int value) { return Op(value & 0xff); }
    CodeBuilder &S1(int value) { return Op((unsigned int)value & 0xff); }
    CodeBuilder &U4(unsigned int value)
    {
        return Op(value >> 24).Op((value >> 16) & 0xff).Op((value >> 8) & 0xff).Op(value & 0xff);
    }
    CodeBuilder &S4(int value) { return U4((unsigned int)value); }

    int AddLiteral(Kel_Obj *objPtr)
    {
        Kel_IncrRefCount(objPtr);
        literals_.push_back(objPtr);
        return (int)literals_.size() - 1;
    }
    CodeBuilder &Push(Kel_Obj *objPtr)
    {
        int index = AddLiteral(objPtr);
        if (index <= 255) {
            return Op(INST_PUSH1).U1((unsigned int)index);
        }
        return Op(INST_PUSH4).U4((unsigned int)index);
    }
    CodeBuilder &Push(const std::string &spec) { return Push(MakeValue(spec)); }
    CodeBuilder &Invoke(int numWords) { return Op(INST_INVOKE_STK1).U1((unsigned int)numWords); }

    int Here() const { return (int)code_.size(); }
    void PatchS1(int at, int value) { code_[(size_t)at] = (unsigned char)(value & 0xff); }

    int AddRange(int type, int level, int codeOffset, int numCodeBytes, int breakOffset,
                 int continueOffset, int catchOffset)
    {
        ExceptionRange r{type, level, codeOffset, numCodeBytes, breakOffset, continueOffset,
                         catchOffset};
        ranges_.push_back(r);
        if (level + 1 > maxExceptDepth_) {
            maxExceptDepth_ = level + 1;
        }
        return (int)ranges_.size() - 1;
    }
    int AddAux(AuxDataType *typePtr, ClientData clientData)
    {
        auxData_.push_back(AuxData{typePtr, clientData});
        return (int)auxData_.size() - 1;
    }

    // The source text and the location of one command in it (values below 128).
    void Source(const std::string &text) { source_ = text; }
    void Command(int codeOffset, int codeLength, int srcOffset, int srcLength)
    {
        commands_.push_back({codeOffset, codeLength, srcOffset, srcLength});
    }

    ByteCode *Build(int maxStackDepth)
    {
        codeDeltas_.clear();
        codeLengths_.clear();
        srcDeltas_.clear();
        srcLengths_.clear();
        int lastCode = 0, lastSrc = 0;
        for (const CmdLocation &loc : commands_) {
            codeDeltas_.push_back((unsigned char)(loc.codeOffset - lastCode));
            codeLengths_.push_back((unsigned char)loc.numCodeBytes);
            srcDeltas_.push_back((unsigned char)(loc.srcOffset - lastSrc));
            srcLengths_.push_back((unsigned char)loc.numSrcBytes);
            lastCode = loc.codeOffset;
            lastSrc = loc.srcOffset;
        }
        std::memset(&code, 0, sizeof(code));
        code.refCount = 1;
        code.flags = KEL_BYTECODE_PRECOMPILED;
        code.source = source_.c_str();
        code.numCommands = (int)commands_.size();
        code.numSrcBytes = (int)source_.size();
        code.numCodeBytes = (int)code_.size();
        code.numLiterals = (int)literals_.size();
        code.numExceptRanges = (int)ranges_.size();
        code.numAuxDataItems = (int)auxData_.size();
        code.maxExceptDepth = maxExceptDepth_;
        code.maxStackDepth = maxStackDepth;
        code.codeStart = code_.data();
        code.literals = literals_.data();
        code.exceptRanges = ranges_.empty() ? nullptr : ranges_.data();
        code.auxData = auxData_.empty() ? nullptr : auxData_.data();
        code.codeDeltaStart = codeDeltas_.data();
        code.codeLengthStart = codeLengths_.data();
        code.srcDeltaStart = srcDeltas_.data();
        code.srcLengthStart = srcLengths_.data();
        return &code;
    }

    // Runs the code; the stack is back at its entry level afterwards.
    int Run(Kel_Interp *interp, int maxStackDepth = 8)
    {
        return KelExecuteByteCode(interp, Build(maxStackDepth));
    }

    ByteCode code;

  private:
    std::vector<unsigned char> code_;
    std::vector<Kel_Obj *> literals_;
    std::vector<ExceptionRange> ranges_;
    std::vector<AuxData> auxData_;
    std::vector<CmdLocation> commands_;
    std::vector<unsigned char> codeDeltas_, codeLengths_, srcDeltas_, srcLengths_;
    std::string source_;
    int maxExceptDepth_ = 0;
};

// A procedure frame with compiled locals named as given (a name starting with '%' is an
// unnamed temporary).
class LocalsFrame {
  public:
    LocalsFrame(Kel_Interp *interp, std::vector<std::string> names)
        : interp_(interp), names_(std::move(names)), vars_(names_.size())
    {
        Kel_PushCallFrame(interp, &frame_, nullptr, 1);
        CallFrame *framePtr = reinterpret_cast<CallFrame *>(&frame_);
        CompiledLocal **lastPtr = &proc_.firstLocalPtr;
        for (size_t i = 0; i < names_.size(); i++) {
            bool temporary = names_[i][0] == '%';
            Var &v = vars_[i];
            std::memset(&v, 0, sizeof(Var));
            v.flags = VAR_SCALAR | VAR_UNDEFINED;
            v.name = temporary ? nullptr : names_[i].data();
            locals_.emplace_back(new CompiledLocal());
            CompiledLocal *localPtr = locals_.back().get();
            std::memset(localPtr, 0, sizeof(CompiledLocal));
            localPtr->nameLength = temporary ? 0 : (int)names_[i].size();
            localPtr->frameIndex = (int)i;
            localPtr->flags = VAR_SCALAR | (temporary ? VAR_TEMPORARY : 0);
            *lastPtr = localPtr;
            lastPtr = &localPtr->nextPtr;
        }
        proc_.numCompiledLocals = (int)names_.size();
        framePtr->procPtr = &proc_;
        framePtr->numCompiledLocals = (int)names_.size();
        framePtr->compiledLocals = vars_.data();
    }
    ~LocalsFrame() { Kel_PopCallFrame(interp_); }
    LocalsFrame(const LocalsFrame &) = delete;
    LocalsFrame &operator=(const LocalsFrame &) = delete;

    Var &Local(int i) { return vars_[(size_t)i]; }
    std::string Value(int i)
    {
        Var &v = vars_[(size_t)i];
        if (!(v.flags & VAR_SCALAR) || (v.flags & VAR_UNDEFINED) || v.value.objPtr == nullptr) {
            return "<undefined>";
        }
        return Kel_GetString(v.value.objPtr);
    }

  private:
    Kel_Interp *interp_;
    std::vector<std::string> names_;
    std::vector<Var> vars_;
    std::vector<std::unique_ptr<CompiledLocal>> locals_;
    Proc proc_{};
    Kel_CallFrame frame_;
};

// The interpreter's errorCode variable, or "<none>".
inline std::string ErrorCode(Kel_Interp *interp)
{
    return VarText(interp, "errorCode", nullptr, KEL_GLOBAL_ONLY);
}

#endif
