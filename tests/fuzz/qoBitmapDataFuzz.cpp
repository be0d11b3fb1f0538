// Any bytes as X11 bitmap text: the reader must refuse it or give bits of the size it read.
#include "qoFuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    std::string text(reinterpret_cast<const char *>(data), size);
    int width = 0, height = 0, hotX = 0, hotY = 0;
    Kel_ResetResult(interp);
    char *bits = QoGetBitmapData(interp, text.c_str(), NULL, &width, &height, &hotX, &hotY);
    if (bits != NULL) {
        if (width < 1 || height < 1) {
            abort();
        }
        size_t numBytes = (size_t)((width + 7LL) / 8) * (size_t)height;
        volatile char last = bits[numBytes - 1];
        (void)last;
        Kel_Free(bits);
    } else if (strncmp(Kel_GetStringResult(interp), "format error in bitmap data", 27) != 0) {
        abort();
    }
    return 0;
}
