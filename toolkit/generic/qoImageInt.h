/* Internal calls of the toolkit's images: the per-thread registrations, the photo format
 * lists and the size limit that every photo size and image format checks. */
#ifndef QO_IMAGE_INT_H
#define QO_IMAGE_INT_H

#ifdef __cplusplus
extern "C" {
#endif

struct QoMainInfo;

/* Deletes every image of an application and its image table (its main window is gone). */
void QoDeleteAllImages(struct QoMainInfo *mainPtr);

/* Registers, once per thread, the image types "bitmap" and "photo" and the photo formats
 * "gif" and "PPM". */
void QoImageThreadInit(void);

/* The type records and the built-in formats (the formats are defined with their readers). */
extern Qo_ImageType qoBitmapImageType;
extern Qo_ImageType qoPhotoImageType;
extern Qo_PhotoImageFormat qoImgFmtGIF;
extern Qo_PhotoImageFormat qoImgFmtPPM;

/* A true-colour visual's red, green and blue masks (in, out) as this display's pixel values
 * hold them. */
void QoImagePixelMasks(Display *display, Colormap colormap, unsigned long masks[3]);

/* Emits a rectangle of a picture read from a window or pixmap as PostScript image data, the
 * colours decomposed by the window's visual (qoImagePs.cpp). */
int QoPostscriptImage(Kel_Interp *interp, Qo_Window qowin, Qo_PostscriptInfo psInfo,
                      XImage *ximage, int x, int y, int width, int height);

/* The thread's format lists: the object interface and the string interface. */
Qo_PhotoImageFormat *QoPhotoFormatList(void);
Qo_PhotoImageFormat *QoPhotoOldFormatList(void);

/* The registered photo sub-command whose name begins with word, or NULL (several matches
 * leave an "ambiguous option" error in the interpreter). */
Kel_ObjCmdProc *QoFindPhotoOption(Kel_Interp *interp, const char *word);

/* A photo may hold at most this many bytes of picture (4 a pixel), which is all the 32-bit
 * platform could address. QoPhotoCheckSize leaves "image of W x H pixels is too large" in the
 * interpreter (when there is one) and returns KEL_ERROR for a larger or negative size;
 * QoPhotoSizeOk is the same test without a message. Sizes are taken in 64 bits so that
 * products of script or file values cannot wrap. */
#define QO_PHOTO_MAX_BYTES 2147483647LL
int QoPhotoCheckSize(Kel_Interp *interp, long long width, long long height);
int QoPhotoSizeOk(long long width, long long height);

#ifdef __cplusplus
}
#endif

#endif /* QO_IMAGE_INT_H */
