// PPM and PGM bytes into the photo format's file reader through a memory channel; what reads
// must survive a write as P6 and a read back.
#include "qoImgFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!qo_img_fuzz::FuzzPpmChannel(data, size)) {
        abort();
    }
    return 0;
}
