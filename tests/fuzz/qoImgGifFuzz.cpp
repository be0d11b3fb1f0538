// GIF bytes or base64 text into the photo format's string reader; what reads must survive a
// write and a read back.
#include "qoImgFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!qo_img_fuzz::FuzzGifString(data, size)) {
        abort();
    }
    return 0;
}
