/* The "photo" image type's model: the photo master, its configuration, its size and the
 * block interface that writes pixels into it (tiling, zoom, subsampling, alpha). */
#include "qoImgPhoto.h"

#include <cstring>

namespace {

// Each row ties an option to a PhotoMaster field by its offset, and Qo_ConfigureWidget and
// Qo_FreeOptions both walk the table up to the QO_CONFIG_END row. "-data" and "-format" have no
// row: QoPhotoConfigureMaster takes them out of the argument list itself and keeps them as
// objects.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_STRING, "-file", NULL, NULL, NULL, (int)offsetof(PhotoMaster, fileString),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_DOUBLE, "-gamma", NULL, NULL, "1", (int)offsetof(PhotoMaster, gamma), 0, NULL},
    {QO_CONFIG_INT, "-height", NULL, NULL, "0", (int)offsetof(PhotoMaster, userHeight), 0,
     NULL},
    {QO_CONFIG_UID, "-palette", NULL, NULL, "", (int)offsetof(PhotoMaster, palette), 0, NULL},
    {QO_CONFIG_INT, "-width", NULL, NULL, "0", (int)offsetof(PhotoMaster, userWidth), 0, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

/* Largest coordinate a region rectangle holds. */
const int kRegionMax = 32767;

// The casts come before the multiplication, so the product is formed in size_t and not in int. A
// 100 x 50 photo gives 20000 bytes. Neither argument may be negative; QoPhotoSetMasterSize clamps
// sizes to 0 before they get here.
size_t PixelBytes(int width, int height) { return (size_t)width * (size_t)height * 4; }

/* True when an object holds a value: a string of some length, or a byte array with data. */
int ObjNotEmpty(Kel_Obj *objPtr) {
    static Kel_ObjType *byteArrayType = Kel_GetObjType("bytearray");
    // An object typed as a byte array that has no string form is measured by its bytes; everything
    // else is measured by its string length.
    if (objPtr->bytes == NULL && byteArrayType != NULL && objPtr->typePtr == byteArrayType) {
        int length;
        Kel_GetByteArrayFromObj(objPtr, &length);
        return length > 0;
    }
    int length;
    Kel_GetStringFromObj(objPtr, &length);
    return length > 0;
}

/* A block that views the photo's own pixels is copied first: growing the photo frees them,
 * and an overlapping copy would read pixels it has already written. */
unsigned char *PrivateSource(PhotoMaster *masterPtr, Qo_PhotoImageBlock *blockPtr) {
    // Returns NULL and leaves the block alone when its pixels lie outside the photo. Otherwise
    // *blockPtr is redirected to the copy, so callers pass their own copy of the block record, and
    // they must free the returned pointer after the last read.
    unsigned char *start = masterPtr->pix32;
    size_t size = PixelBytes(masterPtr->width, masterPtr->height);
    // The lower bound is four bytes loose because a view with unusual offsets may start slightly
    // before the first pixel and still address pixels of the photo.
    if (start == NULL || blockPtr->pixelPtr < start - 4 || blockPtr->pixelPtr >= start + size) {
        return NULL;
    }
    size_t rows = (size_t)blockPtr->height;
    size_t rowBytes = (size_t)blockPtr->width * (size_t)blockPtr->pixelSize;
    // Four spare bytes lie before and after the packed rows. A 10 x 2 block of 4-byte pixels takes
    // 2 * 40 + 8 = 88 bytes, and its second row starts at byte 44.
    unsigned char *copy = (unsigned char *)Kel_Alloc((unsigned int)(rows * rowBytes + 8));
    for (size_t r = 0; r < rows; r++) {
        const unsigned char *src = blockPtr->pixelPtr + r * (size_t)blockPtr->pitch;
        /* The block's view may begin one byte early (no alpha byte); stay within the buffer. */
        for (size_t i = 0; i < rowBytes; i++) {
            const unsigned char *p = src + i;
            // Bytes of the view that fall outside the photo's buffer become 0 in the copy.
            copy[4 + r * rowBytes + i] = (p >= start && p < start + size) ? *p : 0;
        }
    }
    // The rows are now packed, so the pitch shrinks to the bare row length. Pixel size and offsets
    // still hold because the bytes inside a row keep their order.
    blockPtr->pixelPtr = copy + 4;
    blockPtr->pitch = (int)rowBytes;
    // The start of the allocation is returned, not pixelPtr, which lies four bytes further on and
    // could not be passed to Kel_Free.
    return copy;
}

/* Writes one source pixel over one photo pixel. */
inline void PutPixel(unsigned char *destPtr, const unsigned char *srcPtr, int greenOffset,
                     int blueOffset, int alphaOffset) {
    // srcPtr points at the red byte, and the other offsets count from there, so they can be
    // negative. An alpha offset of 0 stands for a source without alpha.
    int alpha = alphaOffset != 0 ? srcPtr[alphaOffset] : 255;
    // A fully transparent photo pixel has no colour worth mixing with, so it takes a light grey
    // first. Black at alpha 128 over it gives 217 + (0 - 217) * 128 / 255 = 109 in each channel.
    if (destPtr[3] == 0) {
        destPtr[0] = destPtr[1] = destPtr[2] = 217;
    }
    if (alpha == 255) {
        destPtr[0] = srcPtr[0];
        destPtr[1] = srcPtr[greenOffset];
        destPtr[2] = srcPtr[blueOffset];
        destPtr[3] = 255;
    } else if (alpha != 0) {
        // The difference may be negative, and int arithmetic keeps its sign until the final cast.
        // The result stays between the old and the new value, so the cast loses nothing.
        destPtr[0] = (unsigned char)(destPtr[0] + (srcPtr[0] - destPtr[0]) * alpha / 255);
        destPtr[1] =
            (unsigned char)(destPtr[1] + (srcPtr[greenOffset] - destPtr[1]) * alpha / 255);
        destPtr[2] =
            (unsigned char)(destPtr[2] + (srcPtr[blueOffset] - destPtr[2]) * alpha / 255);
        // Coverage builds up towards 255: alpha 128 over an existing 128 gives 128 + 127 * 128 /
        // 255 = 191. A source alpha of 0 reaches neither branch and leaves the photo's alpha as it
        // was.
        destPtr[3] = (unsigned char)(destPtr[3] + (255 - destPtr[3]) * alpha / 255);
    }
}

/* The common start of both block writers: cuts the target to -width/-height, grows the photo
 * and moves the dither position back. Returns 0 when nothing is to be written. */
int PrepareTarget(PhotoMaster *masterPtr, Qo_PhotoImageBlock *blockPtr, int x, int y,
                  int *widthPtr, int *heightPtr) {
    // The cut sizes live in locals and reach the caller only on success, so a return of 0 leaves
    // *widthPtr and *heightPtr as they were.
    int width = *widthPtr, height = *heightPtr;
    // The sum is taken in 64 bits so that a large x cannot wrap. With -width 100, a 50 pixel wide
    // write at x = 80 is cut to 20; at x = 120 the width becomes -20 and the next test rejects it.
    if (masterPtr->userWidth > 0 && (long long)x + width > masterPtr->userWidth) {
        width = masterPtr->userWidth - x;
    }
    if (masterPtr->userHeight > 0 && (long long)y + height > masterPtr->userHeight) {
        height = masterPtr->userHeight - y;
    }
    // An empty block has to stop here: the tiling loops subtract the block's size from what is
    // left, and with a size of 0 they would never end.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || blockPtr->pixelPtr == NULL ||
        blockPtr->width <= 0 || blockPtr->height <= 0) {
        return 0;
    }
    long long xEnd = (long long)x + width, yEnd = (long long)y + height;
    if (!QoPhotoSizeOk(xEnd, yEnd)) {
        return 0;
    }
    // Growth is decided per axis, and an axis that is large enough keeps its size, so a write
    // never shrinks the photo through this request.
    if (xEnd > masterPtr->width || yEnd > masterPtr->height) {
        int newWidth = xEnd > masterPtr->width ? (int)xEnd : masterPtr->width;
        int newHeight = yEnd > masterPtr->height ? (int)yEnd : masterPtr->height;
        if (QoPhotoSetMasterSize(masterPtr, newWidth, newHeight) != KEL_OK) {
            return 0;
        }
    }
    // QoPhotoSetMasterSize puts -width and -height in place of the requested size, so the real
    // size is compared once more before the caller computes addresses from it.
    if (xEnd > masterPtr->width || yEnd > masterPtr->height) {
        return 0;
    }
    // ditherX and ditherY mark, in reading order, how far the picture has been dithered. A write
    // before that point makes the rest stale: with the mark at (0, 40), a write at (10, 20) pulls
    // it back to (10, 20). Qo_DitherPhoto moves it forward again.
    if (y < masterPtr->ditherY || (y == masterPtr->ditherY && x < masterPtr->ditherX)) {
        masterPtr->ditherX = x;
        masterPtr->ditherY = y;
    }
    *widthPtr = width;
    *heightPtr = height;
    return 1;
}

/* Offsets of green, blue and alpha relative to red; an alpha offset 0 means opaque. */
void RelativeOffsets(PhotoMaster *masterPtr, Qo_PhotoImageBlock *blockPtr, int *greenPtr,
                     int *bluePtr, int *alphaPtr) {
    *greenPtr = blockPtr->offset[1] - blockPtr->offset[0];
    *bluePtr = blockPtr->offset[2] - blockPtr->offset[0];
    // An alpha offset outside the pixel means that there is none. For 3-byte pixels, offset 3
    // fails the test and gives 0; for red, green, blue, alpha in 4 bytes it gives 3.
    int alpha = blockPtr->offset[3];
    if (alpha < 0 || alpha >= blockPtr->pixelSize) {
        *alphaPtr = 0;
    } else {
        *alphaPtr = alpha - blockPtr->offset[0];
    }
    // A grey block uses the same byte for all three colours, so both differences are 0 and the
    // flag is left alone. Once set, the flag survives later grey blocks until Qo_PhotoBlank clears
    // it.
    if (*greenPtr != 0 || *bluePtr != 0) {
        masterPtr->flags |= QO_PHOTO_COLOR_IMAGE;
    }
}

/* The common end: the valid region grows, instances are dithered, widgets are told. */
void FinishTarget(PhotoMaster *masterPtr, int alphaOffset, int x, int y, int width,
                  int height) {
    // Without alpha each pixel of the target has been made opaque, so the whole rectangle is
    // valid.
    if (alphaOffset == 0) {
        QoPhotoAddValid(masterPtr, x, y, width, height);
    } else {
        // With alpha, the photo's own pixels are examined after blending, not the source. Pixels
        // drawn earlier therefore still count where the new source was transparent.
        size_t pitch = (size_t)masterPtr->width * 4;
        for (int row = 0; row < height; row++) {
            const unsigned char *p = masterPtr->pix32 + (size_t)(y + row) * pitch + (size_t)x * 4;
            int col = 0;
            while (col < width) {
                while (col < width && p[(size_t)col * 4 + 3] == 0) {
                    col++;
                }
                int start = col;
                while (col < width && p[(size_t)col * 4 + 3] != 0) {
                    col++;
                }
                // Each run of visible pixels in a row becomes a rectangle one row high. Alphas 0,
                // 255, 255, 0, 9 add one of width 2 at x + 1 and one of width 1 at x + 4. The test
                // skips the empty run left when a row ends in transparent pixels.
                if (col > start) {
                    QoPhotoAddValid(masterPtr, x + start, y + row, col - start, 1);
                }
            }
        }
    }
    // Dithering goes first, so the instances have been brought up to date by the time the change
    // is announced.
    Qo_DitherPhoto((Qo_PhotoHandle)masterPtr, x, y, width, height);
    Qo_ImageChanged(masterPtr->imageMaster, x, y, width, height, masterPtr->width,
                    masterPtr->height);
}

int ImgPhotoCreateProc(Kel_Interp *interp, char *name, int objc, Kel_Obj *const objv[],
                       Qo_ImageType *, Qo_ImageMaster master, ClientData *clientDataPtr);
// Declared ahead because ImgPhotoCreateProc calls it to clean up when the first configuration
// fails.
void ImgPhotoDeleteProc(ClientData masterData);

// Command and image are deleted together, whichever goes first. Clearing imageCmd tells
// ImgPhotoDeleteProc that no command is left to delete; a NULL imageMaster tells this callback
// that the image is already on its way out, which ends the mutual calls.
void ImgPhotoCmdDeletedProc(ClientData clientData) {
    PhotoMaster *masterPtr = (PhotoMaster *)clientData;
    masterPtr->imageCmd = NULL;
    if (masterPtr->imageMaster != NULL) {
        Qo_DeleteImage(masterPtr->interp, Qo_NameOfImage(masterPtr->imageMaster));
    }
}

int ImgPhotoCreateProc(Kel_Interp *interp, char *name, int objc, Kel_Obj *const objv[],
                       Qo_ImageType *, Qo_ImageMaster master, ClientData *clientDataPtr) {
    PhotoMaster *masterPtr = (PhotoMaster *)Kel_Alloc(sizeof(PhotoMaster));
    // Zeroing matters for the failure path too: ImgPhotoDeleteProc tests the pixel buffer, the
    // objects and the instance list for NULL before it releases them.
    memset(masterPtr, 0, sizeof(*masterPtr));
    masterPtr->imageMaster = master;
    masterPtr->interp = interp;
    masterPtr->imageCmd = Kel_CreateObjCommand(interp, name, ImgPhotoCmdProc,
                                               (ClientData)masterPtr, ImgPhotoCmdDeletedProc);
    masterPtr->palette = NULL;
    // The region must exist before the configuration, because QoPhotoSetMasterSize intersects with
    // the old region and then destroys it.
    masterPtr->validRegion = QoCreateRegion();
    if (QoPhotoConfigureMaster(interp, masterPtr, objc, objv, 0) != KEL_OK) {
        // This releases the record and its command as well, so masterPtr must not be used
        // afterwards, and *clientDataPtr is left unset.
        ImgPhotoDeleteProc((ClientData)masterPtr);
        return KEL_ERROR;
    }
    *clientDataPtr = (ClientData)masterPtr;
    return KEL_OK;
}

void ImgPhotoDeleteProc(ClientData masterData) {
    PhotoMaster *masterPtr = (PhotoMaster *)masterData;
    PhotoInstance *instancePtr;
    // The loop takes the head of the list each time and so relies on QoPhotoDisposeInstance to
    // unlink what it disposes of. An instance with a count of 0 was only waiting for its queued
    // disposal; one still in use is a fatal error.
    while ((instancePtr = masterPtr->instancePtr) != NULL) {
        if (instancePtr->refCount > 0) {
            Kel_Panic("tried to delete photo image when instances still exist");
        }
        QoPhotoDisposeInstance(instancePtr);
    }
    // Cleared before the command is deleted, since that deletion runs ImgPhotoCmdDeletedProc,
    // which would otherwise ask for the image to be deleted a second time.
    masterPtr->imageMaster = NULL;
    if (masterPtr->imageCmd != NULL) {
        Kel_DeleteCommandFromToken(masterPtr->interp, masterPtr->imageCmd);
    }
    if (masterPtr->pix32 != NULL) {
        Kel_Free((char *)masterPtr->pix32);
    }
    if (masterPtr->validRegion != NULL) {
        QoDestroyRegion(masterPtr->validRegion);
    }
    // Gives back the reference that QoPhotoConfigureMaster took when it stored the object; the
    // same goes for formatObj.
    if (masterPtr->dataObj != NULL) {
        Kel_DecrRefCount(masterPtr->dataObj);
    }
    if (masterPtr->formatObj != NULL) {
        Kel_DecrRefCount(masterPtr->formatObj);
    }
    // The option values are fields of the record, so they have to be freed before the record
    // itself.
    Qo_FreeOptions(configSpecs, (char *)masterPtr, (Display *)NULL, 0);
    Kel_Free((char *)masterPtr);
}

/* Reads the picture of -file or -data; fills *readPtr when it did. */
int ReadPhotoSource(Kel_Interp *interp, PhotoMaster *masterPtr, char *oldFileString,
                    Kel_Obj *oldData, Kel_Obj *oldFormat) {
    // Pointers are compared, not contents. A new -format object is enough to read the file again,
    // because the format takes part in choosing the reader. When neither source needs reading, the
    // function returns KEL_OK and the pixels stay.
    if (masterPtr->fileString != NULL &&
        (masterPtr->fileString != oldFileString || masterPtr->formatObj != oldFormat)) {
        if (Kel_IsSafe(interp)) {
            Kel_AppendResult(interp, "can't get image from a file in a", " safe interpreter",
                             (char *)NULL);
            return KEL_ERROR;
        }
        Kel_Channel chan = Kel_OpenFileChannel(interp, masterPtr->fileString, "r", 0);
        if (chan == NULL) {
            return KEL_ERROR;
        }
        // Image files are binary: any newline translation or character decoding would change the
        // bytes before the format reader sees them.
        if (Kel_SetChannelOption(interp, chan, "-translation", "binary") != KEL_OK ||
            Kel_SetChannelOption(interp, chan, "-encoding", "binary") != KEL_OK) {
            // The channel is closed without passing the interpreter, whose result already holds
            // the error to report.
            Kel_Close(NULL, chan);
            return KEL_ERROR;
        }
        Qo_PhotoImageFormat *formatPtr;
        int width, height, oldMode;
        // The order counts. Matching yields the size, the size is checked with a message on
        // failure, and the photo is resized before the reader writes into it. The first step that
        // fails stops the chain.
        if (QoPhotoMatchFileFormat(interp, chan, masterPtr->fileString, masterPtr->formatObj,
                                   &formatPtr, &width, &height, &oldMode) != KEL_OK ||
            QoPhotoCheckSize(interp, width, height) != KEL_OK ||
            QoPhotoSetMasterSize(masterPtr, width, height) != KEL_OK) {
            Kel_Close(NULL, chan);
            return KEL_ERROR;
        }
        // The result is kept in a variable because the channel has to be closed whether the read
        // succeeded or not.
        int code = QoPhotoFileRead(formatPtr, oldMode, interp, chan, masterPtr->fileString,
                                   masterPtr->formatObj, masterPtr, 0, 0, width, height, 0, 0);
        Kel_Close(NULL, chan);
        if (code != KEL_OK) {
            return KEL_ERROR;
        }
        // Whatever the format code left in the result during a successful read is dropped, so it
        // does not show up as the command's result.
        Kel_ResetResult(interp);
        masterPtr->flags |= QO_PHOTO_IMAGE_CHANGED;
    } else if (masterPtr->dataObj != NULL &&
               (masterPtr->dataObj != oldData || masterPtr->formatObj != oldFormat)) {
        // The same sequence as for a file (match, check, resize, read), but with no channel to
        // open or close on the way out.
        Qo_PhotoImageFormat *formatPtr;
        int width, height, oldMode;
        if (QoPhotoMatchStringFormat(interp, masterPtr->dataObj, masterPtr->formatObj,
                                     &formatPtr, &width, &height, &oldMode) != KEL_OK ||
            QoPhotoCheckSize(interp, width, height) != KEL_OK ||
            QoPhotoSetMasterSize(masterPtr, width, height) != KEL_OK) {
            return KEL_ERROR;
        }
        if (QoPhotoStringRead(formatPtr, oldMode, interp, masterPtr->dataObj,
                              masterPtr->formatObj, masterPtr, 0, 0, width, height, 0,
                              0) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_ResetResult(interp);
        masterPtr->flags |= QO_PHOTO_IMAGE_CHANGED;
    }
    return KEL_OK;
}

} // namespace

/* ---------------------------------------------------------------- shared with the command */

Qo_ConfigSpec *QoPhotoConfigSpecs(void) { return configSpecs; }

void QoPhotoValidBox(PhotoMaster *masterPtr, int *xPtr, int *yPtr, int *widthPtr,
                     int *heightPtr) {
    // XRectangle has 16-bit fields. Handing the box out as ints lets callers add position and
    // size, as in by + bh, without wrapping.
    XRectangle box = {0, 0, 0, 0};
    QoClipBox(masterPtr->validRegion, &box);
    *xPtr = box.x;
    *yPtr = box.y;
    *widthPtr = box.width;
    *heightPtr = box.height;
}

void QoPhotoAddValid(PhotoMaster *masterPtr, int x, int y, int width, int height) {
    // The rectangle's origin is stored as a short, so one that starts past 32767 cannot be
    // expressed and is left out. Empty rectangles add nothing.
    if (x > kRegionMax || y > kRegionMax || width <= 0 || height <= 0) {
        return;
    }
    XRectangle rect;
    rect.x = (short)x;
    rect.y = (short)y;
    rect.width = (unsigned short)(width > 65535 - x ? 65535 - x : width);
    rect.height = (unsigned short)(height > 65535 - y ? 65535 - y : height);
    QoUnionRectWithRegion(&rect, masterPtr->validRegion, masterPtr->validRegion);
}

// The one place that changes the photo's size and replaces pix32. After it returns, pointers into
// the old pixels may be dangling, so callers compute their addresses afterwards.
int QoPhotoSetMasterSize(PhotoMaster *masterPtr, int width, int height) {
    // A fixed -width or -height overrides the request. With -width 80, asking for 200 x 50 gives
    // 80 x 50.
    if (masterPtr->userWidth > 0) {
        width = masterPtr->userWidth;
    }
    if (masterPtr->userHeight > 0) {
        height = masterPtr->userHeight;
    }
    if (width < 0) {
        width = 0;
    }
    if (height < 0) {
        height = 0;
    }
    // The refusal comes before the region or the pixels are touched, so a failed call leaves the
    // photo as it was. It leaves no message either; callers that need one use QoPhotoCheckSize.
    if (!QoPhotoSizeOk(width, height)) {
        return KEL_ERROR;
    }
    /* The valid region is clipped to the new size. */
    QoRegion clip = QoCreateRegion();
    QoRegion old = masterPtr->validRegion;
    // The new region is installed first so that QoPhotoAddValid can fill it with the full area.
    // The intersection with the old region then lands in the same object, and only after that can
    // the old one be destroyed.
    masterPtr->validRegion = clip;
    QoPhotoAddValid(masterPtr, 0, 0, width, height);
    QoIntersectRegion(old, clip, clip);
    QoDestroyRegion(old);
    int bx, by, bw, bh;
    QoPhotoValidBox(masterPtr, &bx, &by, &bw, &bh);

    if (width != masterPtr->width || height != masterPtr->height || masterPtr->pix32 == NULL) {
        size_t newPitch = (size_t)width * 4;
        size_t size = PixelBytes(width, height);
        // An empty photo still gets one byte, so a non-NULL pix32 tells that a size has been set
        // even when it is 0 x 0.
        unsigned char *newPix = (unsigned char *)Kel_Alloc((unsigned int)(size > 0 ? size : 1));
        // Everything is cleared when the copy below will leave gaps beside the valid columns, or
        // when there is nothing to copy from.
        if (masterPtr->pix32 == NULL || (width != masterPtr->width && width != bw)) {
            memset(newPix, 0, size);
        } else {
            // Here the copied rows fill the full width, so only the rows above and below them need
            // clearing. A photo 100 wide with valid rows 20 to 79, grown to height 200, has rows 0
            // to 19 and 80 to 199 zeroed.
            memset(newPix, 0, (size_t)by * newPitch);
            memset(newPix + (size_t)(by + bh) * newPitch, 0,
                   size - (size_t)(by + bh) * newPitch);
        }
        if (masterPtr->pix32 != NULL && bw > 0 && bh > 0) {
            size_t oldPitch = (size_t)masterPtr->width * 4;
            // With equal widths both pitches agree, so the valid rows form one contiguous piece.
            if (width == masterPtr->width) {
                memcpy(newPix + (size_t)by * newPitch, masterPtr->pix32 + (size_t)by * oldPitch,
                       (size_t)bh * newPitch);
            } else {
                // With different widths each row starts at another address in the two buffers, so
                // just the valid columns are moved, row by row.
                for (int row = by; row < by + bh; row++) {
                    memcpy(newPix + (size_t)row * newPitch + (size_t)bx * 4,
                           masterPtr->pix32 + (size_t)row * oldPitch + (size_t)bx * 4,
                           (size_t)bw * 4);
                }
            }
        }
        if (masterPtr->pix32 != NULL) {
            // The old pixels can go only now, after the valid part has been copied out of them.
            Kel_Free((char *)masterPtr->pix32);
        }
        masterPtr->pix32 = newPix;
        masterPtr->width = width;
        masterPtr->height = height;

        // The dither mark must not claim more than what survived. If the valid box does not start
        // at the top left corner, dithering starts over.
        if (bx > 0 || by > 0) {
            masterPtr->ditherX = 0;
            masterPtr->ditherY = 0;
        } else if (bw == width) {
            // Valid rows that span the full width keep their progress, but no further than the
            // last of them: a mark in row 80 drops to 50 when 50 rows are left.
            if (bh < masterPtr->ditherY) {
                masterPtr->ditherY = bh;
            }
        } else if (masterPtr->ditherY > 0 || bw < masterPtr->ditherX) {
            // The rows now have a part on the right that was not dithered, so only the start of
            // row 0 still counts. Widening a dithered photo from 100 to 150 moves the mark to
            // (100, 0).
            masterPtr->ditherX = bw;
            masterPtr->ditherY = 0;
        }
    }
    // Instances are visited even if the photo kept its size, because each holds a width and height
    // of its own for its pixmap and error buffer.
    for (PhotoInstance *instancePtr = masterPtr->instancePtr; instancePtr != NULL;
         instancePtr = instancePtr->nextPtr) {
        QoPhotoInstanceSetSize(instancePtr);
    }
    return KEL_OK;
}

int QoPhotoConfigureMaster(Kel_Interp *interp, PhotoMaster *masterPtr, int objc,
                           Kel_Obj *const objv[], int flags) {
    // One slot more than there are words, for the NULL that ends the list. The strings belong to
    // the objects in objv; only this array is freed.
    const char **args = (const char **)Kel_Alloc((unsigned int)((objc + 1) * sizeof(char *)));
    Kel_Obj *data = NULL, *format = NULL;
    int length = 0;
    for (int i = 0; i < objc; i++) {
        int wordLength;
        const char *word = Kel_GetStringFromObj(objv[i], &wordLength);
        // Abbreviations are accepted because the comparison covers just the letters given: "-d"
        // and "-dat" mean -data, "-fo" means -format. "-file" differs from "-format" in its third
        // character and goes on to the option table.
        if (wordLength >= 2 && word[0] == '-' &&
            ((word[1] == 'd' && strncmp(word, "-data", (size_t)wordLength) == 0) ||
             (word[1] == 'f' && strncmp(word, "-format", (size_t)wordLength) == 0))) {
            int isData = word[1] == 'd';
            if (++i >= objc) {
                Kel_AppendResult(interp, "value for \"", isData ? "-data" : "-format",
                                 "\" missing", (char *)NULL);
                Kel_Free((char *)args);
                return KEL_ERROR;
            }
            (isData ? data : format) = objv[i];
            continue;
        }
        args[length++] = word;
    }
    args[length] = NULL;

    // The old values have to be noted before Qo_ConfigureWidget overwrites the fields, since they
    // decide later whether the picture is read again.
    char *oldFileString = masterPtr->fileString;
    // While a file was in use, the old data counts as absent. Clearing -file on a photo that also
    // has -data then makes the data look new, and it is read.
    Kel_Obj *oldData = oldFileString == NULL ? masterPtr->dataObj : NULL;
    Kel_Obj *oldFormat = masterPtr->formatObj;
    Qo_Uid oldPalette = masterPtr->palette;
    double oldGamma = masterPtr->gamma;

    int code = Qo_ConfigureWidget(interp, Qo_MainWindow(interp), configSpecs, length, args,
                                  (char *)masterPtr, flags);
    Kel_Free((char *)args);
    // On failure the collected -data and -format have not been stored yet, so the objects held by
    // the photo keep their references.
    if (code != KEL_OK) {
        return KEL_ERROR;
    }
    // An empty name is turned into NULL, so the rest of the code can test for a file by the
    // pointer alone.
    if (masterPtr->fileString != NULL && masterPtr->fileString[0] == '\0') {
        Kel_Free(masterPtr->fileString);
        masterPtr->fileString = NULL;
    }
    if (data != NULL) {
        // The new object gains its reference before the old one loses its own. If the same object
        // is given again, the other order could free it in between. An empty value stores NULL and
        // so removes the data.
        if (ObjNotEmpty(data)) {
            Kel_IncrRefCount(data);
        } else {
            data = NULL;
        }
        if (masterPtr->dataObj != NULL) {
            Kel_DecrRefCount(masterPtr->dataObj);
        }
        masterPtr->dataObj = data;
    }
    if (format != NULL) {
        int formatLength;
        Kel_GetStringFromObj(format, &formatLength);
        if (formatLength > 0) {
            Kel_IncrRefCount(format);
        } else {
            format = NULL;
        }
        if (masterPtr->formatObj != NULL) {
            Kel_DecrRefCount(masterPtr->formatObj);
        }
        masterPtr->formatObj = format;
    }

    // Applies a new -width or -height at once, even when no picture is read: a 50 x 50 photo given
    // -width 80 becomes 80 x 50.
    if (QoPhotoSetMasterSize(masterPtr, masterPtr->width, masterPtr->height) != KEL_OK) {
        // The resize failed without a message, so the check is called with the interpreter for the
        // sake of its error; its return value is not needed. The limits are then dropped, or they
        // would make each later resize fail as well.
        QoPhotoCheckSize(interp, masterPtr->userWidth > 0 ? masterPtr->userWidth : 0,
                         masterPtr->userHeight > 0 ? masterPtr->userHeight : 0);
        masterPtr->userWidth = masterPtr->userHeight = 0;
        return KEL_ERROR;
    }
    /* oldFileString was freed when the option changed: it is only compared. */
    if (ReadPhotoSource(interp, masterPtr, oldFileString, oldData, oldFormat) != KEL_OK) {
        return KEL_ERROR;
    }
    // The correction precedes the comparison with the old gamma, so -gamma 0 on a photo whose
    // gamma is 1 does not count as a change.
    if (masterPtr->gamma <= 0) {
        masterPtr->gamma = 1.0;
    }
    if (masterPtr->gamma != oldGamma || masterPtr->palette != oldPalette) {
        masterPtr->flags |= QO_PHOTO_IMAGE_CHANGED;
    }
    // The instances are configured while QO_PHOTO_IMAGE_CHANGED is still set. The flag is cleared
    // last, so it describes this one configuration only.
    for (PhotoInstance *instancePtr = masterPtr->instancePtr; instancePtr != NULL;
         instancePtr = instancePtr->nextPtr) {
        QoPhotoConfigureInstance(instancePtr);
    }
    Qo_ImageChanged(masterPtr->imageMaster, 0, 0, masterPtr->width, masterPtr->height,
                    masterPtr->width, masterPtr->height);
    masterPtr->flags &= ~QO_PHOTO_IMAGE_CHANGED;
    return KEL_OK;
}

extern "C" {

/* The block of the region at (x, y), also in the prepass. */
int ImgPhotoPostscriptProc(ClientData masterData, Kel_Interp *interp, Qo_Window,
                           Qo_PostscriptInfo psInfo, int x, int y, int width, int height,
                           int) {
    Qo_PhotoImageBlock block;
    Qo_PhotoGetImage((Qo_PhotoHandle)masterData, &block);
    // A region that leaves the photo produces no output and still counts as success.
    if (x < 0 || y < 0 || width < 0 || height < 0 || (long long)x + width > block.width ||
        (long long)y + height > block.height) {
        return KEL_OK;
    }
    // Only the start moves; the pitch stays that of the full photo, so the rows still line up. In
    // a photo 100 wide, (10, 2) lies 2 * 400 + 10 * 4 = 840 bytes in.
    block.pixelPtr += (size_t)y * (size_t)block.pitch + (size_t)x * (size_t)block.pixelSize;
    return Qo_PostscriptPhoto(interp, &block, psInfo, width, height);
}

// The table's address also serves as the mark of a photo image: Qo_FindPhoto compares against it.
Qo_ImageType qoPhotoImageType = {
    "photo",          ImgPhotoCreateProc, ImgPhotoGet,            ImgPhotoDisplayProc,
    ImgPhotoFreeProc, ImgPhotoDeleteProc, ImgPhotoPostscriptProc, NULL,
};

Qo_PhotoHandle Qo_FindPhoto(Kel_Interp *interp, const char *imageName) {
    Qo_ImageType *typePtr;
    ClientData data = Qo_GetImageMasterData(interp, imageName, &typePtr);
    // The data of another image type has a different layout and must not be read as a PhotoMaster,
    // so such images yield NULL.
    if (typePtr != &qoPhotoImageType) {
        return NULL;
    }
    return (Qo_PhotoHandle)data;
}

void Qo_PhotoPutBlock(Qo_PhotoHandle handle, Qo_PhotoImageBlock *blockPtr, int x, int y,
                      int width, int height) {
    PhotoMaster *masterPtr = (PhotoMaster *)handle;
    // Works on a local copy of the block record, because PrivateSource may redirect its pointer
    // and pitch and the caller's record must stay as it is.
    Qo_PhotoImageBlock block = *blockPtr;
    // This has to run before PrepareTarget, which may grow the photo and free the pixels that the
    // block points to.
    unsigned char *copy = PrivateSource(masterPtr, &block);
    if (!PrepareTarget(masterPtr, &block, x, y, &width, &height)) {
        if (copy != NULL) {
            Kel_Free((char *)copy);
        }
        return;
    }
    int greenOffset, blueOffset, alphaOffset;
    RelativeOffsets(masterPtr, &block, &greenOffset, &blueOffset, &alphaOffset);
    size_t pitch = (size_t)masterPtr->width * 4;
    // Computed only after PrepareTarget, since growing changes both the buffer and the row length.
    unsigned char *destLinePtr = masterPtr->pix32 + (size_t)y * pitch + (size_t)x * 4;

    // A single copy needs the photo's own byte layout, a block that covers the target without
    // tiling, and contiguous memory: either one row, or full-width rows with the same pitch on
    // both sides.
    if (block.pixelSize == 4 && greenOffset == 1 && blueOffset == 2 && alphaOffset == 3 &&
        width <= block.width && height <= block.height &&
        (height == 1 ||
         (x == 0 && width == masterPtr->width && (size_t)block.pitch == pitch))) {
        memcpy(destLinePtr, block.pixelPtr + block.offset[0],
               height == 1 ? (size_t)width * 4 : (size_t)height * pitch);
    } else {
        // The block is repeated like a tile. A height of 50 with a block 20 high is written as 20,
        // 20 and 10 rows, and the source goes back to its first row each time while destLinePtr
        // runs on.
        for (int hLeft = height; hLeft > 0;) {
            const unsigned char *srcLinePtr = block.pixelPtr + block.offset[0];
            int hCopy = hLeft < block.height ? hLeft : block.height;
            hLeft -= hCopy;
            for (; hCopy > 0; hCopy--) {
                unsigned char *destPtr = destLinePtr;
                // The same tiling within a row: the source returns to the row's first pixel
                // whenever the block's width is used up.
                for (int wLeft = width; wLeft > 0;) {
                    int wCopy = wLeft < block.width ? wLeft : block.width;
                    wLeft -= wCopy;
                    const unsigned char *srcPtr = srcLinePtr;
                    for (; wCopy > 0; wCopy--) {
                        PutPixel(destPtr, srcPtr, greenOffset, blueOffset, alphaOffset);
                        destPtr += 4;
                        srcPtr += block.pixelSize;
                    }
                }
                srcLinePtr += block.pitch;
                destLinePtr += pitch;
            }
        }
    }
    if (copy != NULL) {
        Kel_Free((char *)copy);
    }
    // The private copy is no longer needed here, because marking the valid area and dithering work
    // from the photo.
    FinishTarget(masterPtr, alphaOffset, x, y, width, height);
}

void Qo_PhotoPutZoomedBlock(Qo_PhotoHandle handle, Qo_PhotoImageBlock *blockPtr, int x, int y,
                            int width, int height, int zoomX, int zoomY, int subsampleX,
                            int subsampleY) {
    if (zoomX == 1 && zoomY == 1 && subsampleX == 1 && subsampleY == 1) {
        Qo_PhotoPutBlock(handle, blockPtr, x, y, width, height);
        return;
    }
    // The inner loop subtracts zoomX from the remaining width, so a factor of 0 or less would
    // never bring it to an end.
    if (zoomX <= 0 || zoomY <= 0) {
        return;
    }
    PhotoMaster *masterPtr = (PhotoMaster *)handle;
    Qo_PhotoImageBlock block = *blockPtr;
    unsigned char *copy = PrivateSource(masterPtr, &block);
    if (!PrepareTarget(masterPtr, &block, x, y, &width, &height)) {
        if (copy != NULL) {
            Kel_Free((char *)copy);
        }
        return;
    }
    int greenOffset, blueOffset, alphaOffset;
    RelativeOffsets(masterPtr, &block, &greenOffset, &blueOffset, &alphaOffset);

    /* The tile period: the subsampled, zoomed block (the whole target for a factor 0). */
    long long blockWid = width, blockHt = height;
    if (subsampleX != 0) {
        long long step = subsampleX < 0 ? -(long long)subsampleX : subsampleX;
        // The division rounds up, so a last partial step still yields a sample. A block 10 wide
        // with subsampleX 3 uses pixels 0, 3, 6 and 9; with zoomX 2 the tile is 4 * 2 = 8 pixels
        // wide.
        blockWid = (block.width + step - 1) / step * zoomX;
    }
    if (subsampleY != 0) {
        long long step = subsampleY < 0 ? -(long long)subsampleY : subsampleY;
        blockHt = (block.height + step - 1) / step * zoomY;
    }
    // The steps keep the sign of the subsampling. A factor of 0 gives a step of 0, so one source
    // column or row fills the whole extent.
    long long blockXSkip = (long long)subsampleX * block.pixelSize;
    long long blockYSkip = (long long)subsampleY * block.pitch;
    const unsigned char *srcOrigPtr = block.pixelPtr + block.offset[0];
    // A negative factor mirrors the block by reading from its last pixel backwards: width 10 with
    // subsampleX -3 gives pixels 9, 6, 3 and 0. The vertical case does the same with rows.
    if (subsampleX < 0) {
        srcOrigPtr += (long long)(block.width - 1) * block.pixelSize;
    }
    if (subsampleY < 0) {
        srcOrigPtr += (long long)(block.height - 1) * block.pitch;
    }

    size_t pitch = (size_t)masterPtr->width * 4;
    unsigned char *destLinePtr = masterPtr->pix32 + (size_t)y * pitch + (size_t)x * 4;
    for (long long hLeft = height; hLeft > 0;) {
        long long hCopy = hLeft < blockHt ? hLeft : blockHt;
        hLeft -= hCopy;
        int yRepeat = zoomY;
        const unsigned char *srcLinePtr = srcOrigPtr;
        for (; hCopy > 0; hCopy--) {
            unsigned char *destPtr = destLinePtr;
            for (long long wLeft = width; wLeft > 0;) {
                long long wCopy = wLeft < blockWid ? wLeft : blockWid;
                wLeft -= wCopy;
                const unsigned char *srcPtr = srcLinePtr;
                for (; wCopy > 0; wCopy -= zoomX) {
                    // At the right edge a zoomed pixel may be cut off: 7 target pixels with zoomX
                    // 2 are written as 2, 2, 2 and 1.
                    for (long long xRepeat = wCopy < zoomX ? wCopy : zoomX; xRepeat > 0;
                         xRepeat--) {
                        PutPixel(destPtr, srcPtr, greenOffset, blueOffset, alphaOffset);
                        destPtr += 4;
                    }
                    srcPtr += blockXSkip;
                }
            }
            destLinePtr += pitch;
            // Each sampled source row is used for zoomY photo rows before the next one is taken,
            // and the counter starts afresh with each tile.
            if (--yRepeat <= 0) {
                srcLinePtr += blockYSkip;
                yRepeat = zoomY;
            }
        }
    }
    if (copy != NULL) {
        Kel_Free((char *)copy);
    }
    FinishTarget(masterPtr, alphaOffset, x, y, width, height);
}

int Qo_PhotoGetImage(Qo_PhotoHandle handle, Qo_PhotoImageBlock *blockPtr) {
    PhotoMaster *masterPtr = (PhotoMaster *)handle;
    // The block is a view of the photo's pixels, not a copy. Any call that resizes the photo frees
    // them, so the block must be fetched again afterwards.
    blockPtr->pixelPtr = masterPtr->pix32;
    blockPtr->width = masterPtr->width;
    blockPtr->height = masterPtr->height;
    blockPtr->pitch = masterPtr->width * 4;
    blockPtr->pixelSize = 4;
    for (int i = 0; i < 4; i++) {
        blockPtr->offset[i] = i;
    }
    return 1;
}

void Qo_PhotoBlank(Qo_PhotoHandle handle) {
    PhotoMaster *masterPtr = (PhotoMaster *)handle;
    // Blanking keeps the size and the options but drops everything known about the picture: dither
    // progress, colour flag and valid region. Zeroed pixels have alpha 0 and are thus transparent.
    masterPtr->ditherX = masterPtr->ditherY = 0;
    masterPtr->flags = 0;
    QoDestroyRegion(masterPtr->validRegion);
    masterPtr->validRegion = QoCreateRegion();
    if (masterPtr->pix32 != NULL) {
        memset(masterPtr->pix32, 0, PixelBytes(masterPtr->width, masterPtr->height));
    }
    for (PhotoInstance *instancePtr = masterPtr->instancePtr; instancePtr != NULL;
         instancePtr = instancePtr->nextPtr) {
        // Dithering carries errors from pixel to pixel, so what the old picture left behind would
        // otherwise disturb the next one.
        QoPhotoClearErrors(instancePtr);
    }
    Qo_ImageChanged(masterPtr->imageMaster, 0, 0, masterPtr->width, masterPtr->height,
                    masterPtr->width, masterPtr->height);
}

void Qo_PhotoExpand(Qo_PhotoHandle handle, int width, int height) {
    PhotoMaster *masterPtr = (PhotoMaster *)handle;
    // Sizes below the present ones are raised to them, so this call can only enlarge; if both
    // already fit, nothing happens.
    if (width <= masterPtr->width) {
        width = masterPtr->width;
    }
    if (height <= masterPtr->height) {
        height = masterPtr->height;
    }
    if (width != masterPtr->width || height != masterPtr->height) {
        if (QoPhotoSetMasterSize(masterPtr, width, height) == KEL_OK) {
            // The changed area is empty because no pixel got a new value; the notice just carries
            // the new size.
            Qo_ImageChanged(masterPtr->imageMaster, 0, 0, 0, 0, masterPtr->width,
                            masterPtr->height);
        }
    }
}

void Qo_PhotoGetSize(Qo_PhotoHandle handle, int *widthPtr, int *heightPtr) {
    PhotoMaster *masterPtr = (PhotoMaster *)handle;
    *widthPtr = masterPtr->width;
    *heightPtr = masterPtr->height;
}

void Qo_PhotoSetSize(Qo_PhotoHandle handle, int width, int height) {
    PhotoMaster *masterPtr = (PhotoMaster *)handle;
    // The values become the fixed size, as if set by -width and -height. Zero or less leaves that
    // axis free, and the current size is then passed on for it.
    masterPtr->userWidth = width;
    masterPtr->userHeight = height;
    if (QoPhotoSetMasterSize(masterPtr, width > 0 ? width : masterPtr->width,
                             height > 0 ? height : masterPtr->height) != KEL_OK) {
        // After a refused size the limits are removed, so that later writes are not measured
        // against it; the photo keeps the size it had.
        masterPtr->userWidth = masterPtr->userHeight = 0;
        return;
    }
    Qo_ImageChanged(masterPtr->imageMaster, 0, 0, 0, 0, masterPtr->width, masterPtr->height);
}

void Qo_DitherPhoto(Qo_PhotoHandle handle, int x, int y, int width, int height) {
    PhotoMaster *masterPtr = (PhotoMaster *)handle;
    if (width <= 0 || height <= 0) {
        return;
    }
    for (PhotoInstance *instancePtr = masterPtr->instancePtr; instancePtr != NULL;
         instancePtr = instancePtr->nextPtr) {
        QoPhotoDitherInstance(instancePtr, x, y, width, height);
    }
    // The mark advances only if the rectangle starts at or before it and reaches beyond it.
    // Otherwise a gap of undithered pixels would be counted as done.
    if ((y < masterPtr->ditherY || (y == masterPtr->ditherY && x <= masterPtr->ditherX)) &&
        y + height > masterPtr->ditherY) {
        // Full-width rows finish everything down to their end: with the mark at (0, 10), rows 10
        // to 29 move it to (0, 30).
        if (x == 0 && width == masterPtr->width) {
            masterPtr->ditherX = 0;
            masterPtr->ditherY = y + height;
        } else if (x <= masterPtr->ditherX) {
            // A narrower rectangle leaves gaps in its later rows, so whatever its height, progress
            // is counted along the mark's own row only.
            masterPtr->ditherX = x + width;
            // Reaching the right edge completes the row. In a photo 100 wide with the mark at (40,
            // 5), a rectangle from x = 40 of width 60 in row 5 moves it to (0, 6).
            if (masterPtr->ditherX >= masterPtr->width) {
                masterPtr->ditherX = 0;
                masterPtr->ditherY++;
            }
        }
    }
}

} // extern "C"
