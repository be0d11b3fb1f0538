// Any bytes as a canvas distance: Qo_CanvasGetCoord either fails with a message or gives a
// value that the canvas's conversions to ints and drawable points take without overflow.
#include "qoFuzzSetup.h"

#include "qoCanvInt.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    std::string text((const char *)data, size);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    static QoCanvas canvas;
    canvas.qowin = Qo_MainWindow(interp);
    canvas.display = Qo_Display(canvas.qowin);
    canvas.pixelsPerMM = 3.7795;
    canvas.drawableXOrigin = -30;
    canvas.drawableYOrigin = 1 << 30;
    double d = 0;
    Kel_ResetResult(interp);
    if (Qo_CanvasGetCoord(interp, (Qo_Canvas)&canvas, text.c_str(), &d) != KEL_OK) {
        if (*Kel_GetStringResult(interp) == '\0') {
            abort();
        }
        return 0;
    }
    short x, y;
    Qo_CanvasDrawableCoords((Qo_Canvas)&canvas, d, -d, &x, &y);
    Qo_CanvasWindowCoords((Qo_Canvas)&canvas, d, d, &x, &y);
    int i = QoCanvInt(d);
    int r = QoCanvRound(d);
    if (i > (1 << 30) || i < -(1 << 30) || r > (1 << 30) || r < -(1 << 30)) {
        abort();
    }
    Qo_Item item;
    memset(&item, 0, sizeof(item));
    double p[2] = {d, -d};
    QoIncludePoint(&item, p);
    return 0;
}
