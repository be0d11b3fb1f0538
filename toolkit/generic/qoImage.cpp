/* The image framework: image types, the application's table of image masters, instances
 * handed to widgets, the image command and the once-per-thread registrations. */
#include "qoInt.h"

#include <cstring>

extern "C" {

void QoImageThreadInit(void) {
    if (&qoImgFmtGIF != NULL) {
        Qo_CreatePhotoImageFormat(&qoImgFmtGIF);
    }
    if (&qoImgFmtPPM != NULL) {
        Qo_CreateOldPhotoImageFormat(&qoImgFmtPPM);
    }
}

} // extern "C"
