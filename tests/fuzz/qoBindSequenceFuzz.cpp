// Any bytes as an event sequence bound through the binding table: a sequence that parses
// must print, and its printed form must parse back and print the same.
#include "qoFuzzSetup.h"
#include "qoBind.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

/* The one sequence bound to an object, as the table prints it. */
std::string Printed(Kel_Interp *interp, Qo_BindingTable table, ClientData object) {
    Kel_ResetResult(interp);
    Qo_GetAllBindings(interp, table, object);
    Kel_Obj *element = NULL;
    if (Kel_ListObjIndex(interp, Kel_GetObjResult(interp), 0, &element) != KEL_OK ||
        element == NULL) {
        abort();
    }
    std::string text = Kel_GetString(element);
    Kel_ResetResult(interp);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    static Qo_BindingTable table = Qo_CreateBindingTable(interp);
    ClientData first = (ClientData)Qo_GetUid("first"), second = (ClientData)Qo_GetUid("second");
    std::string sequence(reinterpret_cast<const char *>(data), size);
    if (sequence.find('\0') != std::string::npos) {
        return 0;
    }
    if (Qo_CreateBinding(interp, table, first, sequence.c_str(), "set x 1", 0) == 0) {
        Kel_ResetResult(interp);
        return 0;
    }
    std::string printed = Printed(interp, table, first);
    if (Qo_CreateBinding(interp, table, second, printed.c_str(), "set x 1", 0) == 0) {
        abort(); /* the printed form does not parse */
    }
    if (Printed(interp, table, second) != printed) {
        abort(); /* it parses to another sequence */
    }
    Qo_DeleteAllBindings(table, first);
    Qo_DeleteAllBindings(table, second);
    return 0;
}
