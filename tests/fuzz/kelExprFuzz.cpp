/* Fuzz target of expressions: the input chooses a well-formed expression of numbers at the
 * integer limits, doubles, strings, variables, every operator and every math function,
 * which is evaluated as a value, in a script, in a procedure and as a string; all must agree.
 * KEL_FUZZ_SHOW=1 in the environment prints each expression and its result. */
#include "kelInt.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// Some entries, such as "+" and "1 2", are no operands at all: they bring in syntax errors, on
// which the ways of evaluating must agree too. Each variable named here needs a value in
// ResetVariables and a link in the upvar line of viaProc.
const char *const kOperands[] = {
    "0", "1", "-1", "7", "2147483647", "-2147483648", "2147483648", "4294967295", "0x7fffffff",
    "0xffffffff", "0x80000000", "017", "08", "0x", "1e308", "-1e308", "1e-320", "2.5", "-0.0",
    "0.1", ".5", "5.", "1e", "inf", "nan", "Inf", "NaN", "\"abc\"", "\"12\"", "\" 12 \"", "{}",
    "{3}", "\"0x10\"", "true", "false", "yes", "\"\"", "$i", "$d", "$s", "$e", "$big", "$neg",
    "$a(1)", "$sp", "$oct", "[set i]", "[llength {a b c}]", "[string length abc]", "31", "32",
    "-33", "1.7976931348623157e308", "4.9e-324", "123456789012", "0x1p3", "+", "1 2",
};
const char *const kUnary[] = {"-", "+", "~", "!"};
const char *const kBinary[] = {"+",  "-",  "*",  "/",  "%",  "<<", ">>", "&", "|", "^",
                               "&&", "||", "<",  "<=", ">",  ">=", "==", "!="};
struct MathFunc {
    const char *name;
    int arity;
};
const MathFunc kFuncs[] = {
    {"abs", 1},   {"acos", 1},  {"asin", 1}, {"atan", 1},  {"atan2", 2}, {"ceil", 1},
    {"cos", 1},   {"cosh", 1},  {"double", 1}, {"exp", 1}, {"floor", 1}, {"fmod", 2},
    {"hypot", 2}, {"int", 1},   {"log", 1},  {"log10", 1}, {"pow", 2},   {"rand", 0},
    {"round", 1}, {"sin", 1},   {"sinh", 1}, {"sqrt", 1},  {"srand", 1}, {"tan", 1},
    {"tanh", 1},
};

// Takes the array by reference, so a plain pointer does not compile, and the modulo that picks an
// entry follows the table when it grows.
template <typename T, size_t N> constexpr size_t Count(const T (&)[N]) { return N; }

/* Reads choices from the input; past its end every choice is 0. */
class Choices {
  public:
    Choices(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    unsigned Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool Done() const { return pos_ >= size_; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Appends one expression to out, using one byte for its kind and more for its parts. The bytes 3 0
// 1 0 0 2 give "(1 + -1)": kind 3 opens a binary expression, 0 1 picks operand 1, 0 picks "+", and
// 0 2 picks operand 2. Empty input gives "0".
void Generate(Choices &in, int depth, std::string &out, bool &usesRand)
{
    unsigned kind = in.Next();
    // Ends the recursion. A kind has at most three subexpressions, so six branching levels give no
    // more than 3^6 = 729 operands. A kind read from the very last byte also becomes an operand,
    // as no bytes are left for its parts.
    if (depth >= 6 || in.Done()) {
        kind = 0;
    }
    switch (kind % 8) {
    case 0:
    case 1:
        out += kOperands[in.Next() % Count(kOperands)];
        return;
    case 2:
        out += kUnary[in.Next() % Count(kUnary)];
        Generate(in, depth + 1, out, usesRand);
        return;
    case 3:
    case 4:
        out += '(';
        Generate(in, depth + 1, out, usesRand);
        out += ' ';
        out += kBinary[in.Next() % Count(kBinary)];
        out += ' ';
        Generate(in, depth + 1, out, usesRand);
        out += ')';
        return;
    // Written without parentheses, so precedence decides the grouping: a "!" put before "1 ? 7 :
    // 0" negates only the condition.
    case 5:
        Generate(in, depth + 1, out, usesRand);
        out += " ? ";
        Generate(in, depth + 1, out, usesRand);
        out += " : ";
        Generate(in, depth + 1, out, usesRand);
        return;
    case 6: {
        const MathFunc &f = kFuncs[in.Next() % Count(kFuncs)];
        usesRand = usesRand || f.name[0] == 'r' || f.name[0] == 's';
        out += f.name;
        out += '(';
        /* now and then a wrong number of arguments */
        int arity = f.arity;
        unsigned wrong = in.Next();
        // One value in 16 replaces the arity by 0 to 3: 32 gives 32 / 16 % 4 = 2 arguments. Past
        // the end of the input the byte is 0, so the call gets an empty argument list.
        if (wrong % 16 == 0) {
            arity = (int)(wrong / 16) % 4;
        }
        for (int i = 0; i < arity; i++) {
            if (i > 0) {
                out += ',';
            }
            Generate(in, depth + 1, out, usesRand);
        }
        out += ')';
        return;
    }
    default:
        /* a command substitution that changes a variable the expression may read later */
        out += "[set i ";
        Generate(in, depth + 1, out, usesRand);
        out += "]";
        return;
    }
}

Kel_Interp *SharedInterp()
{
    static Kel_Interp *interp = Kel_CreateInterp();
    return interp;
}

// Must run before each evaluation that is compared: the interpreter is shared between inputs, and
// an expression can itself change i through "[set i ...]", which would give the next evaluation
// another starting value.
void ResetVariables(Kel_Interp *interp)
{
    Kel_Eval(interp, "set i 7; set d 2.5; set s abc; set e {}; set big 2147483647;"
                     "set neg -2147483648; set a(1) 3; set sp { 12 }; set oct 010; srand 1");
}

struct Outcome {
    int code;
    std::string result;
};

// Copies the result text, because the next evaluation in the same interpreter replaces it. Call it
// straight after the evaluation whose code it is given.
Outcome Capture(Kel_Interp *interp, int code)
{
    return {code, Kel_GetStringResult(interp)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) {
        return 0;
    }
    Choices in(data, size);
    std::string text;
    bool usesRand = false;
    Generate(in, 0, text, usesRand);

    Kel_Interp *interp = SharedInterp();
    // This reference is held to the end of the run, since the typed entry points evaluate the same
    // object again.
    Kel_Obj *textPtr = Kel_NewStringObj(text.data(), (int)text.size());
    Kel_IncrRefCount(textPtr);

    /* compiled at global level */
    ResetVariables(interp);
    Kel_Obj *valuePtr = NULL;
    int code = Kel_ExprObj(interp, textPtr, &valuePtr);
    Outcome global;
    // On success the value comes back in valuePtr with a reference to release here; on failure
    // there is no value, and the error message is taken from the interpreter instead.
    if (code == KEL_OK) {
        global = {code, Kel_GetString(valuePtr)};
        Kel_DecrRefCount(valuePtr);
    } else {
        global = Capture(interp, code);
    }

    /* compiled into a script at global level */
    std::string script = "expr {" + text + "}";
    ResetVariables(interp);
    Kel_Obj *scriptPtr = Kel_NewStringObj(script.data(), (int)script.size());
    Kel_IncrRefCount(scriptPtr);
    Outcome inScript = Capture(interp, Kel_EvalObjEx(interp, scriptPtr, KEL_EVAL_GLOBAL));
    Kel_DecrRefCount(scriptPtr);

    /* compiled into a procedure body, the variables linked locals */
    std::string define = "proc viaProc {} {upvar #0 i i d d s s e e big big neg neg a a sp sp"
                         " oct oct\n" + script + "}";
    // This outcome stands if the definition fails, so a body that cannot be defined shows up as a
    // disagreement. The procedure is defined anew for each input.
    Outcome inProc = {KEL_ERROR, "no procedure"};
    if (Kel_Eval(interp, define.c_str()) == KEL_OK) {
        ResetVariables(interp);
        inProc = Capture(interp, Kel_Eval(interp, "viaProc"));
    }

    /* the string entry point */
    ResetVariables(interp);
    Outcome fromString = Capture(interp, Kel_ExprString(interp, text.c_str()));

    if (getenv("KEL_FUZZ_SHOW") != NULL) {
        fprintf(stderr, "%s => %d %s\n", text.c_str(), global.code, global.result.c_str());
    }
    if (!usesRand) {
        // Code and text must both match, so the error messages are compared as well, and 1 and 1.0
        // count as different.
        const Outcome *others[] = {&inScript, &inProc, &fromString};
        bool agree = true;
        for (const Outcome *o : others) {
            agree = agree && o->code == global.code && o->result == global.result;
        }
        if (!agree) {
            fprintf(stderr, "expression: %s\nobject: %d %s\nscript: %d %s\nproc: %d %s\n"
                            "string: %d %s\n",
                    text.c_str(), global.code, global.result.c_str(), inScript.code,
                    inScript.result.c_str(), inProc.code, inProc.result.c_str(),
                    fromString.code, fromString.result.c_str());
            __builtin_trap();
        }
    }

    /* the typed entry points */
    long longValue;
    double doubleValue;
    int boolValue;
    // The codes and values of these three calls are ignored: they only have to run without a
    // crash. One reset is enough, because nothing compares them.
    ResetVariables(interp);
    Kel_ExprLongObj(interp, textPtr, &longValue);
    Kel_ExprDoubleObj(interp, textPtr, &doubleValue);
    Kel_ExprBooleanObj(interp, textPtr, &boolValue);

    Kel_DecrRefCount(textPtr);
    Kel_ResetResult(interp);
    return 0;
}
