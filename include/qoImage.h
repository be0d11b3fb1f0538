/* Public interface of the toolkit's images: image types and their instances, photo images,
 * the pixel block passed between photos and formats, and the photo format registry. */
#ifndef QO_IMAGE_H
#define QO_IMAGE_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- images and image types */
typedef struct Qo_Image__ *Qo_Image;
typedef struct Qo_ImageMaster_ *Qo_ImageMaster;
typedef struct Qo_PostscriptInfo_ *Qo_PostscriptInfo;
typedef struct Qo_ImageType Qo_ImageType;

/* A widget's callback: the region (x, y, width, height) changed; the image is now
 * imageWidth x imageHeight. */
typedef void(Qo_ImageChangedProc)(ClientData clientData, int x, int y, int width, int height,
                                  int imageWidth, int imageHeight);

/* Types of the object interface receive objects; those of the string interface
 * (Qo_CreateOldImageType) receive the strings, as Qo_ImageCreateProcOld. */
typedef int(Qo_ImageCreateProc)(Kel_Interp *interp, char *name, int objc, Kel_Obj *const objv[],
                                Qo_ImageType *typePtr, Qo_ImageMaster master,
                                ClientData *masterDataPtr);
typedef int(Qo_ImageCreateProcOld)(Kel_Interp *interp, char *name, int argc, char **argv,
                                   Qo_ImageType *typePtr, Qo_ImageMaster master,
                                   ClientData *masterDataPtr);
typedef ClientData(Qo_ImageGetProc)(Qo_Window qowin, ClientData masterData);
typedef void(Qo_ImageDisplayProc)(ClientData instanceData, Display *display, Drawable drawable,
                                  int imageX, int imageY, int width, int height, int drawableX,
                                  int drawableY);
typedef void(Qo_ImageFreeProc)(ClientData instanceData, Display *display);
typedef void(Qo_ImageDeleteProc)(ClientData masterData);
typedef int(Qo_ImagePostscriptProc)(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                                    Qo_PostscriptInfo psinfo, int x, int y, int width,
                                    int height, int prepass);

/* The record an image type registers; linked (not copied) into the thread's type list. */
struct Qo_ImageType {
    const char *name;
    Qo_ImageCreateProc *createProc;
    Qo_ImageGetProc *getProc;
    Qo_ImageDisplayProc *displayProc;
    Qo_ImageFreeProc *freeProc;
    Qo_ImageDeleteProc *deleteProc;
    Qo_ImagePostscriptProc *postscriptProc;
    struct Qo_ImageType *nextPtr;
};

void Qo_CreateImageType(Qo_ImageType *typePtr);
void Qo_CreateOldImageType(Qo_ImageType *typePtr);
Qo_Image Qo_GetImage(Kel_Interp *interp, Qo_Window qowin, const char *name,
                     Qo_ImageChangedProc *changeProc, ClientData clientData);
void Qo_FreeImage(Qo_Image image);
void Qo_RedrawImage(Qo_Image image, int imageX, int imageY, int width, int height,
                    Drawable drawable, int drawableX, int drawableY);
void Qo_SizeOfImage(Qo_Image image, int *widthPtr, int *heightPtr);
const char *Qo_NameOfImage(Qo_ImageMaster imageMaster);
void Qo_ImageChanged(Qo_ImageMaster imageMaster, int x, int y, int width, int height,
                     int imageWidth, int imageHeight);
void Qo_DeleteImage(Kel_Interp *interp, const char *name);
ClientData Qo_GetImageMasterData(Kel_Interp *interp, const char *name,
                                 Qo_ImageType **typePtrPtr);
void Qo_SetTSOrigin(Qo_Window qowin, GC gc, int x, int y);
/* PostScript of a region of an image (the type's own, or its pixels read back). */
int Qo_PostscriptImage(Qo_Image image, Kel_Interp *interp, Qo_Window qowin,
                       Qo_PostscriptInfo psInfo, int x, int y, int width, int height,
                       int prepass);
int Qo_ImageObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* ---------------------------------------------------------------- photo images */
typedef void *Qo_PhotoHandle;

/* A view of pixels: pixelSize bytes from one pixel to the next, pitch bytes from one row to
 * the next; offset[] are the red, green, blue and alpha bytes inside a pixel. */
typedef struct Qo_PhotoImageBlock {
    unsigned char *pixelPtr;
    int width;
    int height;
    int pitch;
    int pixelSize;
    int offset[4];
} Qo_PhotoImageBlock;

typedef struct Qo_PhotoImageFormat Qo_PhotoImageFormat;

/* Format procedures of the object interface. A format of the string interface
 * (Qo_CreateOldPhotoImageFormat, or a name starting with an upper-case letter) is called
 * with the strings of the same values: the ...Old signatures, cast into the record. */
typedef int(Qo_ImageFileMatchProc)(Kel_Channel chan, const char *fileName, Kel_Obj *format,
                                   int *widthPtr, int *heightPtr, Kel_Interp *interp);
typedef int(Qo_ImageStringMatchProc)(Kel_Obj *dataObj, Kel_Obj *format, int *widthPtr,
                                     int *heightPtr, Kel_Interp *interp);
typedef int(Qo_ImageFileReadProc)(Kel_Interp *interp, Kel_Channel chan, const char *fileName,
                                  Kel_Obj *format, Qo_PhotoHandle imageHandle, int destX,
                                  int destY, int width, int height, int srcX, int srcY);
typedef int(Qo_ImageStringReadProc)(Kel_Interp *interp, Kel_Obj *dataObj, Kel_Obj *format,
                                    Qo_PhotoHandle imageHandle, int destX, int destY,
                                    int width, int height, int srcX, int srcY);
typedef int(Qo_ImageFileWriteProc)(Kel_Interp *interp, const char *fileName, Kel_Obj *format,
                                   Qo_PhotoImageBlock *blockPtr);
typedef int(Qo_ImageStringWriteProc)(Kel_Interp *interp, Kel_Obj *format,
                                     Qo_PhotoImageBlock *blockPtr);

typedef int(Qo_ImageFileMatchProcOld)(Kel_Channel chan, const char *fileName,
                                      const char *format, int *widthPtr, int *heightPtr);
typedef int(Qo_ImageStringMatchProcOld)(const char *data, const char *format, int *widthPtr,
                                        int *heightPtr);
typedef int(Qo_ImageFileReadProcOld)(Kel_Interp *interp, Kel_Channel chan,
                                     const char *fileName, const char *format,
                                     Qo_PhotoHandle imageHandle, int destX, int destY,
                                     int width, int height, int srcX, int srcY);
typedef int(Qo_ImageStringReadProcOld)(Kel_Interp *interp, const char *data,
                                       const char *format, Qo_PhotoHandle imageHandle,
                                       int destX, int destY, int width, int height, int srcX,
                                       int srcY);
typedef int(Qo_ImageFileWriteProcOld)(Kel_Interp *interp, const char *fileName,
                                      const char *format, Qo_PhotoImageBlock *blockPtr);
typedef int(Qo_ImageStringWriteProcOld)(Kel_Interp *interp, const char *format,
                                        Qo_PhotoImageBlock *blockPtr);

/* A photo format; any procedure may be NULL. Registration copies the record and its name. */
struct Qo_PhotoImageFormat {
    const char *name;
    Qo_ImageFileMatchProc *fileMatchProc;
    Qo_ImageStringMatchProc *stringMatchProc;
    Qo_ImageFileReadProc *fileReadProc;
    Qo_ImageStringReadProc *stringReadProc;
    Qo_ImageFileWriteProc *fileWriteProc;
    Qo_ImageStringWriteProc *stringWriteProc;
    struct Qo_PhotoImageFormat *nextPtr;
};

void Qo_CreatePhotoImageFormat(Qo_PhotoImageFormat *formatPtr);
void Qo_CreateOldPhotoImageFormat(Qo_PhotoImageFormat *formatPtr);
void Qo_CreatePhotoOption(Kel_Interp *interp, const char *name, Kel_ObjCmdProc *proc);

Qo_PhotoHandle Qo_FindPhoto(Kel_Interp *interp, const char *imageName);
void Qo_PhotoPutBlock(Qo_PhotoHandle handle, Qo_PhotoImageBlock *blockPtr, int x, int y,
                      int width, int height);
void Qo_PhotoPutZoomedBlock(Qo_PhotoHandle handle, Qo_PhotoImageBlock *blockPtr, int x, int y,
                            int width, int height, int zoomX, int zoomY, int subsampleX,
                            int subsampleY);
int Qo_PhotoGetImage(Qo_PhotoHandle handle, Qo_PhotoImageBlock *blockPtr);
void Qo_PhotoBlank(Qo_PhotoHandle handle);
void Qo_PhotoExpand(Qo_PhotoHandle handle, int width, int height);
void Qo_PhotoGetSize(Qo_PhotoHandle handle, int *widthPtr, int *heightPtr);
void Qo_PhotoSetSize(Qo_PhotoHandle handle, int width, int height);
void Qo_DitherPhoto(Qo_PhotoHandle handle, int x, int y, int width, int height);
/* PostScript of a block of width x height pixels, transparent ones left out. */
int Qo_PostscriptPhoto(Kel_Interp *interp, Qo_PhotoImageBlock *blockPtr,
                       Qo_PostscriptInfo psInfo, int width, int height);

#ifdef __cplusplus
}
#endif

#endif /* QO_IMAGE_H */
