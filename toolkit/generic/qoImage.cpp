/* The image framework: image types, the application's table of image masters, instances
 * handed to widgets, the image command and the once-per-thread registrations. */
#include "qoInt.h"

#include <cstdio>
#include <cstring>

namespace {

// Declared ahead because a master and its instances point to each other.
struct ImageInstance;

/* One image name of an application. */
struct ImageMaster {
    Qo_ImageType *typePtr; /* NULL once deleted while still in use */
    ClientData masterData;
    // Set to 1 by 1 for a new name and afterwards changed only by Qo_ImageChanged, so they hold
    // the last size the type announced. Deleting the image leaves them as they are.
    int width, height;
    // Kept beside hPtr because reading the name back from an entry needs its table as well.
    Kel_HashTable *tablePtr;
    Kel_HashEntry *hPtr; /* NULL once the application's table is gone */
    ImageInstance *instancePtr;
    int busy; /* image create or delete runs: the master stays without type and instances */
};

/* One use of an image by a widget: the Qo_Image handle. */
struct ImageInstance {
    Qo_Window qowin;
    Display *display;
    ImageMaster *masterPtr;
    // What the type's getProc returned for this window; NULL from the moment the image is detached
    // until a create of the same name succeeds.
    ClientData instanceData;
    Qo_ImageChangedProc *changeProc;
    ClientData widgetData;
    ImageInstance *nextPtr;
    ImageInstance *prevPtr; /* NULL: first of its master's (freeing one costs no walk) */
};

/* The thread's registered types, newest first. */
struct ThreadData {
    Qo_ImageType *imageTypeList;    /* object interface */
    Qo_ImageType *oldImageTypeList; /* string interface */
};
Kel_ThreadDataKey dataKey;

// Nothing here initialises the block, so both lists rely on it starting out zeroed for each
// thread.
ThreadData *GetThreadData() {
    return (ThreadData *)Kel_GetThreadData(&dataKey, (int)sizeof(ThreadData));
}

/* Masters are freed through the preserve mechanism: a change procedure may release the last
 * instance of a master while the framework still walks it. */
void FreeMaster(ImageMaster *masterPtr) {
    // The entry goes at once even if the block itself is still preserved, so the name can be
    // created afresh. Clearing hPtr also makes Qo_NameOfImage answer with an empty string from
    // here on.
    if (masterPtr->hPtr != NULL) {
        Kel_DeleteHashEntry(masterPtr->hPtr);
        masterPtr->hPtr = NULL;
    }
    Kel_EventuallyFree((ClientData)masterPtr, KEL_DYNAMIC);
}

/* Each instance loses its data (the type's freeProc) and its widget is told that the whole
 * old picture went away. The master's type is already cleared, so a widget that lets its
 * instance go meanwhile does not free it twice. */
void DetachInstances(ImageMaster *masterPtr, Qo_ImageType *typePtr) {
    // Copied before any callback runs, so the size reported stays the same through the whole loop.
    int width = masterPtr->width, height = masterPtr->height;
    Kel_Preserve((ClientData)masterPtr);
    ImageInstance *instPtr = masterPtr->instancePtr;
    while (instPtr != NULL) {
        ImageInstance *nextPtr = instPtr->nextPtr;
        // The change procedure may pass this very instance to Qo_FreeImage; the hold keeps its
        // block until the callbacks are done.
        Kel_Preserve((ClientData)instPtr);
        (*typePtr->freeProc)(instPtr->instanceData, instPtr->display);
        instPtr->instanceData = NULL;
        (*instPtr->changeProc)(instPtr->widgetData, 0, 0, width, height, width, height);
        Kel_Release((ClientData)instPtr);
        instPtr = nextPtr;
    }
    Kel_Release((ClientData)masterPtr);
}

// Clears the type first, which makes Qo_RedrawImage and Qo_GetImage treat the image as gone while
// the callbacks run. A master that still has instances stays in the table without a type: the
// widgets' handles remain usable, a later create of the same name picks them up again, and
// otherwise the last Qo_FreeImage frees it. For a master already without a type only the final
// check does anything.
void DeleteImage(ImageMaster *masterPtr) {
    Qo_ImageType *typePtr = masterPtr->typePtr;
    masterPtr->typePtr = NULL;
    Kel_Preserve((ClientData)masterPtr);
    // Without this count, a widget releasing the last instance from its change procedure would
    // make Qo_FreeImage free the master, and the check below would then free it a second time.
    masterPtr->busy++;
    if (typePtr != NULL) {
        DetachInstances(masterPtr, typePtr);
        (*typePtr->deleteProc)(masterPtr->masterData);
        masterPtr->masterData = NULL;
    }
    masterPtr->busy--;
    // Called from inside a running create or an outer delete, busy is still above zero here and
    // the outer call decides about the master.
    if (masterPtr->instancePtr == NULL && !masterPtr->busy) {
        FreeMaster(masterPtr);
    }
    Kel_Release((ClientData)masterPtr);
}

ImageMaster *FindMaster(QoMainInfo *mainPtr, const char *name) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&mainPtr->imageTable, name);
    return hPtr == NULL ? NULL : (ImageMaster *)Kel_GetHashValue(hPtr);
}

// Returns KEL_ERROR so that a command can report the failure and return in one statement.
int NoSuchImage(Kel_Interp *interp, const char *name) {
    Kel_AppendResult(interp, "image \"", name, "\" doesn't exist", (char *)NULL);
    return KEL_ERROR;
}

// Object types are searched before string types, so they win when a name is in both lists; within
// a list the latest registration wins. When nothing matches, *oldPtr is left unchanged.
Qo_ImageType *FindType(const char *name, int *oldPtr) {
    ThreadData *tsdPtr = GetThreadData();
    for (Qo_ImageType *typePtr = tsdPtr->imageTypeList; typePtr != NULL;
         typePtr = typePtr->nextPtr) {
        if (strcmp(name, typePtr->name) == 0) {
            *oldPtr = 0;
            return typePtr;
        }
    }
    for (Qo_ImageType *typePtr = tsdPtr->oldImageTypeList; typePtr != NULL;
         typePtr = typePtr->nextPtr) {
        if (strcmp(name, typePtr->name) == 0) {
            *oldPtr = 1;
            return typePtr;
        }
    }
    return NULL;
}

// Finds the type, then finds or makes the master for the name, takes down an image already there,
// runs the type's createProc and finally gives surviving instances new data. Reusing the master is
// what lets widgets keep their handles when an image is replaced.
int CreateImage(Kel_Interp *interp, QoWindow *winPtr, int objc, Kel_Obj *const objv[]) {
    if (objc < 3) {
        Kel_WrongNumArgs(interp, 2, objv, "type ?name? ?options?");
        return KEL_ERROR;
    }
    const char *typeName = Kel_GetString(objv[2]);
    int old = 0;
    Qo_ImageType *typePtr = FindType(typeName, &old);
    if (typePtr == NULL) {
        Kel_AppendResult(interp, "image type \"", typeName, "\" doesn't exist", (char *)NULL);
        return KEL_ERROR;
    }
    // Large enough for a 32-bit number: 5 letters, at most 11 characters of digits and sign, and
    // the terminator make 17 bytes.
    char idString[30];
    const char *name;
    int first;
    // The name is optional and a leading dash marks an option. "image create T -a b" has objc 5,
    // so options start at 3 and a name is generated; "image create T n -a b" has objc 6 and
    // options start at 4.
    if (objc == 3 || Kel_GetString(objv[3])[0] == '-') {
        // The counter belongs to the display, so applications sharing a display also share the
        // numbering.
        winPtr->dispPtr->imageId++;
        snprintf(idString, sizeof(idString), "image%d", winPtr->dispPtr->imageId);
        name = idString;
        first = 3;
    } else {
        name = Kel_GetString(objv[3]);
        first = 4;
    }

    QoMainInfo *mainPtr = winPtr->mainPtr;
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&mainPtr->imageTable, name, &isNew);
    ImageMaster *masterPtr;
    if (isNew) {
        masterPtr = (ImageMaster *)Kel_Alloc(sizeof(ImageMaster));
        // Zeroing leaves the master without type, instances or busy count, the state the code
        // below expects of a new name.
        memset(masterPtr, 0, sizeof(*masterPtr));
        masterPtr->width = masterPtr->height = 1;
        masterPtr->tablePtr = &mainPtr->imageTable;
        masterPtr->hPtr = hPtr;
        Kel_SetHashValue(hPtr, masterPtr);
    } else {
        masterPtr = (ImageMaster *)Kel_GetHashValue(hPtr);
    }
    // From here until createProc returns the master has no type and perhaps no instances, which is
    // exactly when Qo_FreeImage and DeleteImage would free it.
    masterPtr->busy++;
    Kel_Preserve((ClientData)masterPtr);
    // The old image is taken down before the new one is attempted, so a failing createProc does
    // not bring it back.
    if (masterPtr->typePtr != NULL) {
        Qo_ImageType *oldType = masterPtr->typePtr;
        masterPtr->typePtr = NULL;
        DetachInstances(masterPtr, oldType);
        (*oldType->deleteProc)(masterPtr->masterData);
        masterPtr->masterData = NULL;
    }

    // The name may point into idString on this stack frame, so the type and the command result get
    // the key held by the table entry.
    char *key = Kel_GetHashKey(&mainPtr->imageTable, hPtr);
    int count = objc - first;
    ClientData masterData = NULL;
    int code;
    if (old) {
        // One slot more than there are options, for the closing NULL: two options take three
        // pointers. Only the array is freed afterwards; the strings belong to the argument
        // objects.
        char **args = (char **)Kel_Alloc((unsigned int)((count + 1) * sizeof(char *)));
        for (int i = 0; i < count; i++) {
            args[i] = (char *)Kel_GetString(objv[first + i]);
        }
        args[count] = NULL;
        Qo_ImageCreateProcOld *createProc = (Qo_ImageCreateProcOld *)typePtr->createProc;
        code = (*createProc)(interp, key, count, args, typePtr, (Qo_ImageMaster)masterPtr,
                             &masterData);
        Kel_Free((char *)args);
    } else {
        code = (*typePtr->createProc)(interp, key, count, objv + first, typePtr,
                                      (Qo_ImageMaster)masterPtr, &masterData);
    }
    masterPtr->busy--;
    // The busy count is already lowered, so DeleteImage can free the master. The type is still
    // NULL, so no deleteProc runs for an image that was not made; a master with instances from an
    // earlier image stays on without a type.
    if (code != KEL_OK) {
        DeleteImage(masterPtr);
        Kel_Release((ClientData)masterPtr);
        return KEL_ERROR;
    }
    // Set only after createProc has succeeded; until then Qo_GetImage refuses the name and redraws
    // do nothing.
    masterPtr->typePtr = typePtr;
    masterPtr->masterData = masterData;
    // These are instances left from an earlier image of this name. For a new name the list is
    // empty, since Qo_GetImage gives out none while the type is NULL.
    for (ImageInstance *instPtr = masterPtr->instancePtr; instPtr != NULL;
         instPtr = instPtr->nextPtr) {
        instPtr->instanceData = (*typePtr->getProc)(instPtr->qowin, masterData);
    }
    Kel_SetObjResult(interp, Kel_NewStringObj(key, -1));
    Kel_Release((ClientData)masterPtr);
    return KEL_OK;
}

} // namespace

extern "C" {

void QoImageThreadInit(void) {
    Qo_CreateImageType(&qoBitmapImageType);
    Qo_CreateImageType(&qoPhotoImageType);
    Qo_CreatePhotoImageFormat(&qoImgFmtGIF);
    Qo_CreateOldPhotoImageFormat(&qoImgFmtPPM);
}

// Links the caller's structure itself, not a copy, so it has to stay allocated. It must not be
// registered again while in the list: as the head, it would become its own successor and FindType
// would loop.
void Qo_CreateImageType(Qo_ImageType *typePtr) {
    ThreadData *tsdPtr = GetThreadData();
    typePtr->nextPtr = tsdPtr->imageTypeList;
    tsdPtr->imageTypeList = typePtr;
}

// Same list handling, but CreateImage casts createProc of these types to the string signature, so
// the list a type is put in must match the procedure it supplies.
void Qo_CreateOldImageType(Qo_ImageType *typePtr) {
    ThreadData *tsdPtr = GetThreadData();
    typePtr->nextPtr = tsdPtr->oldImageTypeList;
    tsdPtr->oldImageTypeList = typePtr;
}

int Qo_ImageObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // The index found in this table is compared with the enum below, so both must keep the same
    // order.
    static const char *options[] = {"create", "delete", "height", "names",
                                    "type",   "types",  "width",  NULL};
    enum { IMAGE_CREATE, IMAGE_DELETE, IMAGE_HEIGHT, IMAGE_NAMES, IMAGE_TYPE, IMAGE_TYPES,
           IMAGE_WIDTH };
    QoWindow *winPtr = (QoWindow *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?args?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    QoMainInfo *mainPtr = winPtr->mainPtr;
    switch (index) {
    case IMAGE_CREATE:
        return CreateImage(interp, winPtr, objc, objv);
    case IMAGE_DELETE:
        // Names are deleted from left to right. An unknown one stops the loop with an error, and
        // those before it stay deleted; with no names the command succeeds.
        for (int i = 2; i < objc; i++) {
            const char *name = Kel_GetString(objv[i]);
            ImageMaster *masterPtr = FindMaster(mainPtr, name);
            if (masterPtr == NULL) {
                return NoSuchImage(interp, name);
            }
            DeleteImage(masterPtr);
        }
        return KEL_OK;
    case IMAGE_HEIGHT:
    case IMAGE_WIDTH:
    case IMAGE_TYPE: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        const char *name = Kel_GetString(objv[2]);
        ImageMaster *masterPtr = FindMaster(mainPtr, name);
        if (masterPtr == NULL) {
            return NoSuchImage(interp, name);
        }
        if (index == IMAGE_TYPE) {
            // An image deleted while in use has no type, and the command then succeeds without
            // setting a result. Width and height still answer with the last known size.
            if (masterPtr->typePtr != NULL) {
                Kel_SetObjResult(interp, Kel_NewStringObj(masterPtr->typePtr->name, -1));
            }
        } else {
            Kel_SetObjResult(interp, Kel_NewIntObj(index == IMAGE_WIDTH ? masterPtr->width
                                                                        : masterPtr->height));
        }
        return KEL_OK;
    }
    case IMAGE_NAMES: {
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 2, objv, NULL);
            return KEL_ERROR;
        }
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        Kel_HashSearch search;
        // This walks the table itself, so names of deleted images that widgets still hold are
        // listed too.
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&mainPtr->imageTable, &search);
             hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
            Kel_ListObjAppendElement(
                NULL, list, Kel_NewStringObj(Kel_GetHashKey(&mainPtr->imageTable, hPtr), -1));
        }
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    case IMAGE_TYPES: {
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 2, objv, NULL);
            return KEL_ERROR;
        }
        ThreadData *tsdPtr = GetThreadData();
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        for (Qo_ImageType *typePtr = tsdPtr->imageTypeList; typePtr != NULL;
             typePtr = typePtr->nextPtr) {
            Kel_ListObjAppendElement(NULL, list, Kel_NewStringObj(typePtr->name, -1));
        }
        for (Qo_ImageType *typePtr = tsdPtr->oldImageTypeList; typePtr != NULL;
             typePtr = typePtr->nextPtr) {
            Kel_ListObjAppendElement(NULL, list, Kel_NewStringObj(typePtr->name, -1));
        }
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    }
    return KEL_OK;
}

// Makes a handle for one widget and puts it first in the master's list. A name whose image was
// deleted counts as missing, even though its entry is still there. The interpreter may be NULL, in
// which case the caller gets only the NULL return. The handle is given back with Qo_FreeImage.
Qo_Image Qo_GetImage(Kel_Interp *interp, Qo_Window qowin, const char *name,
                     Qo_ImageChangedProc *changeProc, ClientData clientData) {
    QoWindow *winPtr = (QoWindow *)qowin;
    ImageMaster *masterPtr = FindMaster(winPtr->mainPtr, name);
    if (masterPtr == NULL || masterPtr->typePtr == NULL) {
        if (interp != NULL) {
            NoSuchImage(interp, name);
        }
        return NULL;
    }
    ImageInstance *instPtr = (ImageInstance *)Kel_Alloc(sizeof(ImageInstance));
    instPtr->qowin = qowin;
    instPtr->display = Qo_Display(qowin);
    instPtr->masterPtr = masterPtr;
    instPtr->instanceData = (*masterPtr->typePtr->getProc)(qowin, masterPtr->masterData);
    instPtr->changeProc = changeProc;
    instPtr->widgetData = clientData;
    instPtr->nextPtr = masterPtr->instancePtr;
    instPtr->prevPtr = NULL;
    if (masterPtr->instancePtr != NULL) {
        masterPtr->instancePtr->prevPtr = instPtr;
    }
    masterPtr->instancePtr = instPtr;
    return (Qo_Image)instPtr;
}

// Frees the type's data, unlinks the instance and, if the image was deleted earlier, takes the
// master along with its last instance. A master that still has its type stays even with no
// instances left.
void Qo_FreeImage(Qo_Image image) {
    ImageInstance *instPtr = (ImageInstance *)image;
    ImageMaster *masterPtr = instPtr->masterPtr;
    if (masterPtr->typePtr != NULL) {
        (*masterPtr->typePtr->freeProc)(instPtr->instanceData, instPtr->display);
    }
    // A first instance has no predecessor, so the master's own list head has to move on.
    if (instPtr->prevPtr == NULL) {
        masterPtr->instancePtr = instPtr->nextPtr;
    } else {
        instPtr->prevPtr->nextPtr = instPtr->nextPtr;
    }
    if (instPtr->nextPtr != NULL) {
        instPtr->nextPtr->prevPtr = instPtr->prevPtr;
    }
    Kel_EventuallyFree((ClientData)instPtr, KEL_DYNAMIC);
    // While busy is set, the create or delete in progress still uses the master and settles its
    // fate itself.
    if (masterPtr->typePtr == NULL && masterPtr->instancePtr == NULL && !masterPtr->busy) {
        FreeMaster(masterPtr);
    }
}

void Qo_RedrawImage(Qo_Image image, int imageX, int imageY, int width, int height,
                    Drawable drawable, int drawableX, int drawableY) {
    ImageInstance *instPtr = (ImageInstance *)image;
    ImageMaster *masterPtr = instPtr->masterPtr;
    if (masterPtr->typePtr == NULL) {
        return;
    }
    // Cutting the left side moves the target by the same amount. With imageX -10, width 50 and
    // drawableX 5, the call goes on with imageX 0, width 40 and drawableX 15.
    if (imageX < 0) {
        width += imageX;
        drawableX -= imageX;
        imageX = 0;
    }
    if (imageY < 0) {
        height += imageY;
        drawableY -= imageY;
        imageY = 0;
    }
    // In an image 100 wide, a request for 40 from imageX 80 shrinks to 20. One starting at 120
    // gets width -20 and is dropped by the test below.
    if (imageX + width > masterPtr->width) {
        width = masterPtr->width - imageX;
    }
    if (imageY + height > masterPtr->height) {
        height = masterPtr->height - imageY;
    }
    /* A region clipped away draws nothing; display procedures never see an empty one. */
    if (width <= 0 || height <= 0) {
        return;
    }
    (*masterPtr->typePtr->displayProc)(instPtr->instanceData, instPtr->display, drawable,
                                       imageX, imageY, width, height, drawableX, drawableY);
}

void Qo_SizeOfImage(Qo_Image image, int *widthPtr, int *heightPtr) {
    ImageInstance *instPtr = (ImageInstance *)image;
    *widthPtr = instPtr->masterPtr->width;
    *heightPtr = instPtr->masterPtr->height;
}

// The empty string stands for a master no longer in a table, either freed but still preserved or
// outliving its application's table.
const char *Qo_NameOfImage(Qo_ImageMaster imageMaster) {
    ImageMaster *masterPtr = (ImageMaster *)imageMaster;
    if (masterPtr->hPtr == NULL) {
        return "";
    }
    return Kel_GetHashKey(masterPtr->tablePtr, masterPtr->hPtr);
}

// Called by an image type when its picture or size changes. The size is stored before the widgets
// are told, so a change procedure that asks Qo_SizeOfImage gets the new one.
void Qo_ImageChanged(Qo_ImageMaster imageMaster, int x, int y, int width, int height,
                     int imageWidth, int imageHeight) {
    ImageMaster *masterPtr = (ImageMaster *)imageMaster;
    masterPtr->width = imageWidth;
    masterPtr->height = imageHeight;
    ImageInstance *instPtr = masterPtr->instancePtr;
    while (instPtr != NULL) {
        // Read before the callback, which may free the current instance.
        ImageInstance *nextPtr = instPtr->nextPtr;
        (*instPtr->changeProc)(instPtr->widgetData, x, y, width, height, imageWidth,
                               imageHeight);
        instPtr = nextPtr;
    }
}

// Does nothing when the interpreter has no main window or the name is unknown; no error is left
// behind.
void Qo_DeleteImage(Kel_Interp *interp, const char *name) {
    Qo_Window qowin = Qo_MainWindow(interp);
    if (qowin == NULL) {
        return;
    }
    ImageMaster *masterPtr = FindMaster(((QoWindow *)qowin)->mainPtr, name);
    if (masterPtr != NULL) {
        DeleteImage(masterPtr);
    }
}

// Both the return value and *typePtrPtr are NULL for an unknown name or without a main window, and
// also once a deleted image has been fully taken down, because DeleteImage clears both fields.
ClientData Qo_GetImageMasterData(Kel_Interp *interp, const char *name,
                                 Qo_ImageType **typePtrPtr) {
    Qo_Window qowin = Qo_MainWindow(interp);
    ImageMaster *masterPtr =
        qowin == NULL ? NULL : FindMaster(((QoWindow *)qowin)->mainPtr, name);
    if (masterPtr == NULL) {
        *typePtrPtr = NULL;
        return NULL;
    }
    *typePtrPtr = masterPtr->typePtr;
    return masterPtr->masterData;
}

// Clearing hPtr before each delete keeps FreeMaster from removing entries from the table during
// the search. Masters that widgets still hold live on without a name until their last instance is
// released.
void QoDeleteAllImages(QoMainInfo *mainPtr) {
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&mainPtr->imageTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        ImageMaster *masterPtr = (ImageMaster *)Kel_GetHashValue(hPtr);
        /* The table goes as a whole below: a master still in use forgets its entry. */
        masterPtr->hPtr = NULL;
        DeleteImage(masterPtr);
    }
    Kel_DeleteHashTable(&mainPtr->imageTable);
}

// Uses the type's own procedure if there is one and otherwise turns the drawn pixels into
// PostScript. A deleted image yields nothing and still counts as success.
int Qo_PostscriptImage(Qo_Image image, Kel_Interp *interp, Qo_Window qowin,
                       Qo_PostscriptInfo psInfo, int x, int y, int width, int height,
                       int prepass) {
    ImageMaster *masterPtr = ((ImageInstance *)image)->masterPtr;
    if (masterPtr->typePtr == NULL) {
        return KEL_OK;
    }
    if (masterPtr->typePtr->postscriptProc != NULL) {
        return masterPtr->typePtr->postscriptProc(masterPtr->masterData, interp, qowin, psInfo,
                                                  x, y, width, height, prepass);
    }
    // The fallback has nothing to prepare, so a prepass ends here; an empty region must not reach
    // the pixmap call, as X does not allow a zero size.
    if (prepass || width <= 0 || height <= 0) {
        return KEL_OK;
    }
    /* Types without PostScript: the region drawn on white into a pixmap and read back. */
    Display *display = Qo_Display(qowin);
    Pixmap pixmap = Qo_GetPixmap(display, Qo_WindowId(qowin), width, height, Qo_Depth(qowin));
    XGCValues gcValues;
    gcValues.foreground = WhitePixelOfScreen(Qo_Screen(qowin));
    GC gc = Qo_GetGC(qowin, GCForeground, &gcValues);
    // A new pixmap has undefined contents, and the image may leave parts of the region undrawn, so
    // it is filled first.
    XFillRectangle(display, pixmap, gc, 0, 0, (unsigned)width, (unsigned)height);
    Qo_FreeGC(display, gc);
    // Goes through the clipping above: with x -10 the image lands at pixmap column 10 and the
    // columns before it stay white.
    Qo_RedrawImage(image, x, y, width, height, pixmap, 0, 0);
    XImage *ximage = XGetImage(display, pixmap, 0, 0, (unsigned)width, (unsigned)height,
                               AllPlanes, ZPixmap);
    // XGetImage has already copied the pixels to the client, so the pixmap is no longer needed,
    // whether or not the read worked.
    Qo_FreePixmap(display, pixmap);
    if (ximage == NULL) {
        return KEL_OK;
    }
    int result = QoPostscriptImage(interp, qowin, psInfo, ximage, 0, 0, width, height);
    XDestroyImage(ximage);
    return result;
}

// Shifts the origin so that it is expressed in the toplevel's coordinates, which lets tiles and
// stipples line up across nested windows. For a child at 10 with border 2 directly inside the
// toplevel, x 0 becomes -12. The toplevel's own position is not subtracted.
void Qo_SetTSOrigin(Qo_Window qowin, GC gc, int x, int y) {
    while (!Qo_IsTopLevel(qowin)) {
        x -= Qo_X(qowin) + Qo_Changes(qowin)->border_width;
        y -= Qo_Y(qowin) + Qo_Changes(qowin)->border_width;
        qowin = Qo_Parent(qowin);
    }
    XSetTSOrigin(Qo_Display(qowin), gc, x, y);
}

} // extern "C"
