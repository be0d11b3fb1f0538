// Any bytes as a font description and as an XLFD name: the parsers answer OK or an error with a
// message, the attributes stay in their ranges, and a font made from them can be measured.
#include "qoFuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    QoFontAttributes fa;
    QoXLFDAttributes xa;
    int code = QoFontParseXLFD(text.c_str(), &fa, &xa);
    if (code != KEL_OK && code != KEL_ERROR) {
        abort();
    }
    if (code == KEL_OK && (fa.weight < 0 || fa.weight > 1 || fa.slant < 0 || fa.slant > 1 ||
                           xa.slant < 0 || xa.slant > 2 || xa.charset == NULL)) {
        abort();
    }
    Kel_ResetResult(interp);
    Kel_Obj *obj = Kel_NewStringObj(text.c_str(), -1);
    Kel_IncrRefCount(obj);
    code = QoFontParseDescription(interp, obj, &fa);
    if (code == KEL_ERROR && *Kel_GetStringResult(interp) == '\0') {
        abort();
    }
    Qo_Font font = Qo_AllocFontFromObj(interp, Qo_MainWindow(interp), obj);
    if (code == KEL_OK && font == NULL) {
        abort(); /* every description the parser takes makes a font */
    }
    if (font != NULL) {
        int width = Qo_TextWidth(font, text.c_str(), -1);
        if (width < 0) {
            abort();
        }
        Qo_FreeFont(font);
    }
    Kel_DecrRefCount(obj);
    return 0;
}
