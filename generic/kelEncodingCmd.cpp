// The encoding command: converting data from and to an encoding, listing the encoding
// names, and reading or changing the system encoding.
#include "kelInt.h"

namespace {

/* The encoding named by the word before the data (or the system encoding) and the data word;
 * NULL after an error in the result. */
Kel_Encoding ConversionArgs(Kel_Interp *interp, int objc, Kel_Obj *const objv[], Kel_Obj **dataPtrPtr) {
    if (objc == 3) {
        *dataPtrPtr = objv[2];
        return Kel_GetEncoding(interp, nullptr);
    }
    if (objc == 4) {
        *dataPtrPtr = objv[3];
        return Kel_GetEncoding(interp, Kel_GetString(objv[2]));
    }
    Kel_WrongNumArgs(interp, 2, objv, "?encoding? data");
    return nullptr;
}

} // namespace

extern "C" int Kel_EncodingObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *options[] = {"convertfrom", "convertto", "names", "system", nullptr};
    enum { ENC_CONVERTFROM, ENC_CONVERTTO, ENC_NAMES, ENC_SYSTEM };

    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (index) {
    case ENC_CONVERTFROM:
    case ENC_CONVERTTO: {
        Kel_Obj *dataPtr;
        Kel_Encoding encoding = ConversionArgs(interp, objc, objv, &dataPtr);
        if (encoding == nullptr) {
            return KEL_ERROR;
        }
        Kel_DString ds;
        if (index == ENC_CONVERTFROM) {
            int length;
            unsigned char *bytes = Kel_GetByteArrayFromObj(dataPtr, &length);
            Kel_ExternalToUtfDString(encoding, reinterpret_cast<const char *>(bytes), length, &ds);
            /* The text may hold NUL bytes (the identity encoding passes them through): keep
             * its length rather than ending it at the first one. */
            Kel_SetObjResult(interp, Kel_NewStringObj(Kel_DStringValue(&ds), Kel_DStringLength(&ds)));
            Kel_DStringFree(&ds);
        } else {
            int length;
            const char *text = Kel_GetStringFromObj(dataPtr, &length);
            Kel_UtfToExternalDString(encoding, text, length, &ds);
            Kel_SetObjResult(interp, Kel_NewByteArrayObj(reinterpret_cast<unsigned char *>(Kel_DStringValue(&ds)),
                                                         Kel_DStringLength(&ds)));
            Kel_DStringFree(&ds);
        }
        Kel_FreeEncoding(encoding);
        return KEL_OK;
    }
    case ENC_NAMES:
        if (objc > 2) {
            Kel_WrongNumArgs(interp, 2, objv, nullptr);
            return KEL_ERROR;
        }
        Kel_GetEncodingNames(interp);
        return KEL_OK;
    case ENC_SYSTEM:
    default:
        if (objc > 3) {
            Kel_WrongNumArgs(interp, 2, objv, "?encoding?");
            return KEL_ERROR;
        }
        if (objc == 2) {
            Kel_SetResult(interp, const_cast<char *>(Kel_GetEncodingName(nullptr)), KEL_VOLATILE);
            return KEL_OK;
        }
        return Kel_SetSystemEncoding(interp, Kel_GetString(objv[2]));
    }
}
