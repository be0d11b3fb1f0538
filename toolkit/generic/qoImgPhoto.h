/* Records and calls shared by the photo image's model, command and instances: the photo
 * master, its instances per display and colormap, and the valid-region helpers. */
#ifndef QO_IMG_PHOTO_H
#define QO_IMG_PHOTO_H

#include "qoInt.h"

struct PhotoInstance;
struct ColorTable;

/* Bits of PhotoMaster.flags. */
#define QO_PHOTO_COLOR_IMAGE 1   /* some block written had distinct red, green, blue */
#define QO_PHOTO_IMAGE_CHANGED 2 /* the picture changed during configuration */

struct PhotoMaster {
    Qo_ImageMaster imageMaster; /* NULL while the image is being deleted */
    Kel_Interp *interp;
    Kel_Command imageCmd; /* NULL once the command is gone */
    int flags;
    int width, height;
    int userWidth, userHeight; /* -width, -height; 0: grow as needed */
    Qo_Uid palette;
    double gamma;
    char *fileString;
    Kel_Obj *dataObj;
    Kel_Obj *formatObj;
    unsigned char *pix32; /* width x height pixels of red, green, blue, alpha */
    int ditherX, ditherY;
    QoRegion validRegion;
    PhotoInstance *instancePtr;
};

struct PhotoInstance {
    PhotoMaster *masterPtr;
    Display *display;
    Colormap colormap;
    PhotoInstance *nextPtr;
    int refCount; /* 0: disposal is queued */
    Qo_Uid palette;
    double gamma;
    Qo_Uid defaultPalette;
    ColorTable *colorTablePtr;
    Pixmap pixmap;
    int width, height; /* the size the pixmap and error buffer were made for */
    signed char *errorBuf; /* 3 a pixel */
    XImage *imagePtr;
    XVisualInfo visualInfo;
    GC gc;
    XColor *white, *black; /* the GC's colours, held while the instance lives */
};

/* The valid region's bounding box, as ints. */
void QoPhotoValidBox(PhotoMaster *masterPtr, int *xPtr, int *yPtr, int *widthPtr,
                     int *heightPtr);
/* Adds a rectangle (clipped to what regions hold) to the valid region. */
void QoPhotoAddValid(PhotoMaster *masterPtr, int x, int y, int width, int height);

/* Instances (qoImgPhotoInst.cpp). */
ClientData ImgPhotoGet(Qo_Window qowin, ClientData masterData);
void ImgPhotoDisplayProc(ClientData clientData, Display *display, Drawable drawable,
                         int imageX, int imageY, int width, int height, int drawableX,
                         int drawableY);
void ImgPhotoFreeProc(ClientData clientData, Display *display);
void QoPhotoConfigureInstance(PhotoInstance *instancePtr);
/* Resizes the instance's pixmap and error buffer to the photo. */
void QoPhotoInstanceSetSize(PhotoInstance *instancePtr);
void QoPhotoDitherInstance(PhotoInstance *instancePtr, int x, int y, int width, int height);
void QoPhotoDisposeInstance(PhotoInstance *instancePtr);
void QoPhotoClearErrors(PhotoInstance *instancePtr);

/* The model (qoImgPhoto.cpp). */
int QoPhotoSetMasterSize(PhotoMaster *masterPtr, int width, int height);
int QoPhotoConfigureMaster(Kel_Interp *interp, PhotoMaster *masterPtr, int objc,
                           Kel_Obj *const objv[], int flags);
Qo_ConfigSpec *QoPhotoConfigSpecs(void);

/* The command and the format matching (qoImgPhotoCmd.cpp). */
int ImgPhotoCmdProc(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int QoPhotoMatchFileFormat(Kel_Interp *interp, Kel_Channel chan, const char *fileName,
                           Kel_Obj *formatObj, Qo_PhotoImageFormat **formatPtrPtr,
                           int *widthPtr, int *heightPtr, int *oldModePtr);
int QoPhotoMatchStringFormat(Kel_Interp *interp, Kel_Obj *data, Kel_Obj *formatObj,
                             Qo_PhotoImageFormat **formatPtrPtr, int *widthPtr, int *heightPtr,
                             int *oldModePtr);
/* Calls a format's readers, giving a string-interface format the strings. */
int QoPhotoFileRead(Qo_PhotoImageFormat *formatPtr, int oldMode, Kel_Interp *interp,
                    Kel_Channel chan, const char *fileName, Kel_Obj *formatObj,
                    PhotoMaster *masterPtr, int destX, int destY, int width, int height,
                    int srcX, int srcY);
int QoPhotoStringRead(Qo_PhotoImageFormat *formatPtr, int oldMode, Kel_Interp *interp,
                      Kel_Obj *data, Kel_Obj *formatObj, PhotoMaster *masterPtr, int destX,
                      int destY, int width, int height, int srcX, int srcY);

#endif /* QO_IMG_PHOTO_H */
