// Any bytes as a tag-or-id word of a canvas: compiled as an expression, then evaluated on items
// with every combination of four tags; a search through the widget command must agree.
#include "qoFuzzSetup.h"

#include "qoCanvInt.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    static bool made = false;
    if (!made) {
        /* Sixteen items: item k has tag t<i> when bit i of k - 1 is set. */
        const char *script =
            "canvas .fz; for {set k 0} {$k < 16} {incr k} {set t {}; "
            "for {set i 0} {$i < 4} {incr i} {if {$k & (1 << $i)} {lappend t t$i}}; "
            ".fz create rectangle 0 0 1 1 -tags $t}";
        if (Kel_Eval(interp, script) != KEL_OK) {
            abort();
        }
        made = true;
    }
    std::string text((const char *)data, size);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    TagSearchExpr *expr = NULL;
    int code = QoTagExprCompile(interp, text.c_str(), &expr);
    std::string expected;
    if (code == KEL_OK) {
        Qo_Uid tags[4] = {Qo_GetUid("t0"), Qo_GetUid("t1"), Qo_GetUid("t2"), Qo_GetUid("t3")};
        for (int k = 0; k < 16; k++) {
            Qo_Item item;
            memset(&item, 0, sizeof(item));
            item.tagPtr = item.staticTagSpace;
            Qo_Uid held[4];
            for (int i = 0; i < 4; i++) {
                if (k & (1 << i)) {
                    held[item.numTags++] = tags[i];
                }
            }
            item.tagPtr = held;
            expr->index = 0;
            int match = QoTagSearchEvalExpr(expr, &item);
            if (match != 0 && match != 1) {
                abort();
            }
            if (match) {
                expected += (expected.empty() ? "" : " ") + std::to_string(k + 1);
            }
        }
        QoTagSearchExprDestroy(expr);
    }
    /* The widget command treats words with an operator as expressions: compare when it did. */
    Kel_Obj *word = Kel_NewStringObj(text.c_str(), (int)text.size());
    Kel_Obj *objv[4] = {Kel_NewStringObj(".fz", -1), Kel_NewStringObj("find", -1),
                        Kel_NewStringObj("withtag", -1), word};
    for (Kel_Obj *o : objv) {
        Kel_IncrRefCount(o);
    }
    int findCode = Kel_EvalObjv(interp, 4, objv, 0);
    std::string found = Kel_GetStringResult(interp);
    bool isExpr = false;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quoted) {
            if (c == '\\') {
                i++;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '!' || c == '^' ||
                   ((c == '&' || c == '|') && i + 1 < text.size() && text[i + 1] == c)) {
            isExpr = true;
        }
    }
    bool isId = !text.empty() && text[0] >= '0' && text[0] <= '9';
    if (isExpr && !isId) {
        if ((findCode == KEL_OK) != (code == KEL_OK) ||
            (code == KEL_OK && found != expected)) {
            abort();
        }
    }
    for (Kel_Obj *o : objv) {
        Kel_DecrRefCount(o);
    }
    return 0;
}
