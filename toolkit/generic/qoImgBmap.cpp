/* The "bitmap" image type: two-colour pictures from X11 bitmap text with an optional mask,
 * their image command (cget, configure) and one instance per window. */
#include "qoInt.h"

#include <cstring>
#include <string>

namespace {

// Keeps a two-colour picture as one master, which holds the options and the parsed bits, and one
// counted instance per window, which holds the colours, pixmaps and graphics context made from
// them. Creating or configuring the image parses the options, reads bits and mask, rebuilds the
// instances and then reports the change to the toolkit. Drawing uses only the instance, while
// PostScript is written straight from the master's bits. The image and its command delete each
// other, and each side clears its own pointer first so that neither is deleted twice. Every
// instance must be freed before the master is deleted.
struct BitmapInstance;

// Allocated with Kel_Alloc and zeroed, so it must stay a plain structure without constructors. The
// option table writes into it by offset.
struct BitmapMaster {
    Qo_ImageMaster imageMaster; /* NULL while the image is being deleted */
    Kel_Interp *interp;
    Kel_Command imageCmd;       /* NULL once the command is gone */
    // Set when the bits are read. They keep their last values when the bits are removed, so check
    // data before relying on them.
    int width, height;
    // Rows of (width + 7) / 8 bytes with the leftmost pixel in the lowest bit, or NULL without a
    // picture. The master owns it.
    char *data;
    // Same layout and size as data, and present only together with it.
    char *maskData;
    Qo_Uid fgUid;
    // An empty name means a transparent background.
    Qo_Uid bgUid;
    char *fileString;
    char *dataString;
    char *maskFileString;
    char *maskDataString;
    // Head of the instance list, newest first.
    BitmapInstance *instancePtr;
};

// Shared by all uses of the image in one window. ImgBmapGetProc finds it by window and
// ImgBmapFreeProc releases it with the last use.
struct BitmapInstance {
    int refCount;
    BitmapMaster *masterPtr;
    Qo_Window qowin;
    XColor *fg;
    // NULL for a transparent background.
    XColor *bg;
    Pixmap bitmap;
    Pixmap mask;
    GC gc; /* None: nothing is drawn */
    BitmapInstance *nextPtr;
};

// Both -data and -file may be set at once, and ReadBits then prefers the inline text. The empty
// default of -background makes new images transparent.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_UID, "-background", NULL, NULL, "", (int)offsetof(BitmapMaster, bgUid), 0, NULL},
    {QO_CONFIG_STRING, "-data", NULL, NULL, NULL, (int)offsetof(BitmapMaster, dataString),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-file", NULL, NULL, NULL, (int)offsetof(BitmapMaster, fileString),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_UID, "-foreground", NULL, NULL, "#000000", (int)offsetof(BitmapMaster, fgUid), 0,
     NULL},
    {QO_CONFIG_STRING, "-maskdata", NULL, NULL, NULL,
     (int)offsetof(BitmapMaster, maskDataString), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-maskfile", NULL, NULL, NULL,
     (int)offsetof(BitmapMaster, maskFileString), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

// Rebuilds everything the window needs from the master's current options. It returns nothing, so a
// failure is reported as a background error and leaves the instance without a graphics context,
// which makes ImgBmapDisplayProc draw nothing.
void ImgBmapConfigureInstance(BitmapInstance *instPtr) {
    BitmapMaster *masterPtr = instPtr->masterPtr;
    Qo_Window qowin = instPtr->qowin;
    Display *display = Qo_Display(qowin);
    XColor *colorPtr;

    if (masterPtr->bgUid[0] != '\0') {
        colorPtr = Qo_GetColor(masterPtr->interp, qowin, masterPtr->bgUid);
        // The old background is still in the instance at this point, and is released by a later
        // configure or by ImgBmapFreeProc.
        if (colorPtr == NULL) {
            goto error;
        }
    } else {
        colorPtr = NULL;
    }
    if (instPtr->bg != NULL) {
        Qo_FreeColor(instPtr->bg);
    }
    instPtr->bg = colorPtr;

    colorPtr = Qo_GetColor(masterPtr->interp, qowin, masterPtr->fgUid);
    if (colorPtr == NULL) {
        goto error;
    }
    if (instPtr->fg != NULL) {
        Qo_FreeColor(instPtr->fg);
    }
    instPtr->fg = colorPtr;

    {
        // These variables sit in a block of their own because C++ does not let the gotos above
        // jump past their initialisation to the error label.
        Window root = RootWindow(display, Qo_ScreenNumber(qowin));
        if (instPtr->bitmap != None) {
            Qo_FreePixmap(display, instPtr->bitmap);
            instPtr->bitmap = None;
        }
        if (masterPtr->data != NULL) {
            instPtr->bitmap =
                XCreateBitmapFromData(display, root, masterPtr->data,
                                      (unsigned int)masterPtr->width,
                                      (unsigned int)masterPtr->height);
        }
        // The old mask is freed only after the new one exists, so the two cannot share an id and
        // the context requested below differs from one made for the old mask.
        Pixmap oldMask = instPtr->mask;
        instPtr->mask = None;
        if (masterPtr->maskData != NULL) {
            instPtr->mask =
                XCreateBitmapFromData(display, root, masterPtr->maskData,
                                      (unsigned int)masterPtr->width,
                                      (unsigned int)masterPtr->height);
        }
        if (oldMask != None) {
            Qo_FreePixmap(display, oldMask);
        }

        GC gc;
        if (masterPtr->data != NULL) {
            XGCValues gcValues;
            unsigned long mask = GCForeground | GCGraphicsExposures;
            gcValues.foreground = instPtr->fg->pixel;
            // Without this, XCopyPlane would send exposure events back for its copies.
            gcValues.graphics_exposures = False;
            // With a background, the 0 bits are painted too and only a mask limits the area.
            // Without one, the bitmap is its own clip mask, so that just its 1 bits reach the
            // window, in the foreground colour.
            if (instPtr->bg != NULL) {
                gcValues.background = instPtr->bg->pixel;
                mask |= GCBackground;
                if (instPtr->mask != None) {
                    gcValues.clip_mask = instPtr->mask;
                    mask |= GCClipMask;
                }
            } else {
                gcValues.clip_mask = instPtr->bitmap;
                mask |= GCClipMask;
            }
            gc = Qo_GetGC(qowin, mask, &gcValues);
        } else {
            // No bits means no context, and so nothing to draw.
            gc = None;
        }
        if (instPtr->gc != None) {
            Qo_FreeGC(display, instPtr->gc);
        }
        instPtr->gc = gc;
    }
    return;

error:
    // The colours and pixmaps stay in the instance for the next configure or for ImgBmapFreeProc.
    if (instPtr->gc != None) {
        Qo_FreeGC(display, instPtr->gc);
    }
    instPtr->gc = None;
    Kel_AddErrorInfo(masterPtr->interp, "\n    (while configuring image \"");
    Kel_AddErrorInfo(masterPtr->interp, Qo_NameOfImage(masterPtr->imageMaster));
    Kel_AddErrorInfo(masterPtr->interp, "\")");
    Kel_BackgroundError(masterPtr->interp);
}

/* Reads bits (or a mask) from the inline text or, failing that, the file. */
char *ReadBits(BitmapMaster *masterPtr, const char *string, const char *file, int *widthPtr,
               int *heightPtr) {
    // The hot spot is read because the call returns it, and then dropped.
    int hotX, hotY;
    return QoGetBitmapData(masterPtr->interp, string, file, widthPtr, heightPtr, &hotX, &hotY);
}

// Creation passes flags of 0 and the configure command passes QO_CONFIG_ARGV_ONLY. An error
// returns before the instances are touched, so they go on showing what they were last built from.
int ImgBmapConfigureMaster(BitmapMaster *masterPtr, int objc, Kel_Obj *const objv[],
                           int flags) {
    Kel_Interp *interp = masterPtr->interp;
    // One entry more than objc for the closing NULL. The strings belong to the objects, so only
    // the array is freed.
    const char **argv = (const char **)Kel_Alloc((unsigned int)((objc + 1) * sizeof(char *)));
    for (int i = 0; i < objc; i++) {
        argv[i] = Kel_GetString(objv[i]);
    }
    argv[objc] = NULL;
    int code = Qo_ConfigureWidget(interp, Qo_MainWindow(interp), configSpecs, objc, argv,
                                  (char *)masterPtr, flags);
    Kel_Free((char *)argv);
    if (code != KEL_OK) {
        return KEL_ERROR;
    }

    // The bits are read anew on every configure, even if only a colour was given, so a changed
    // file is picked up then.
    if (masterPtr->data != NULL) {
        Kel_Free(masterPtr->data);
        masterPtr->data = NULL;
    }
    if (masterPtr->fileString != NULL || masterPtr->dataString != NULL) {
        masterPtr->data = ReadBits(masterPtr, masterPtr->dataString, masterPtr->fileString,
                                   &masterPtr->width, &masterPtr->height);
        if (masterPtr->data == NULL) {
            return KEL_ERROR;
        }
    }
    if (masterPtr->maskData != NULL) {
        Kel_Free(masterPtr->maskData);
        masterPtr->maskData = NULL;
    }
    if (masterPtr->maskFileString != NULL || masterPtr->maskDataString != NULL) {
        // Must come after the bits are read, because the mask is checked against their size.
        if (masterPtr->data == NULL) {
            Kel_SetResult(interp, (char *)"can't have mask without bitmap", KEL_STATIC);
            return KEL_ERROR;
        }
        int maskWidth, maskHeight;
        masterPtr->maskData = ReadBits(masterPtr, masterPtr->maskDataString,
                                       masterPtr->maskFileString, &maskWidth, &maskHeight);
        if (masterPtr->maskData == NULL) {
            return KEL_ERROR;
        }
        // Bits and mask share one width and height in the master, so a 16 x 8 mask on a 16 x 16
        // bitmap is refused. The mask is freed at once so that no later use reads it with the
        // wrong size.
        if (maskWidth != masterPtr->width || maskHeight != masterPtr->height) {
            Kel_Free(masterPtr->maskData);
            masterPtr->maskData = NULL;
            Kel_SetResult(interp, (char *)"bitmap and mask have different sizes", KEL_STATIC);
            return KEL_ERROR;
        }
    }

    // The instances are rebuilt before the change is reported, so that a redraw finds the new
    // pixmaps.
    for (BitmapInstance *instPtr = masterPtr->instancePtr; instPtr != NULL;
         instPtr = instPtr->nextPtr) {
        ImgBmapConfigureInstance(instPtr);
    }
    Qo_ImageChanged(masterPtr->imageMaster, 0, 0, masterPtr->width, masterPtr->height,
                    masterPtr->width, masterPtr->height);
    return KEL_OK;
}

int ImgBmapCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *bmapOptions[] = {"cget", "configure", NULL};
    BitmapMaster *masterPtr = (BitmapMaster *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], bmapOptions, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // The cases follow the order of bmapOptions, so a new option has to be added in both places.
    switch (index) {
    case 0:
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "option");
            return KEL_ERROR;
        }
        return Qo_ConfigureValue(interp, Qo_MainWindow(interp), configSpecs,
                                 (char *)masterPtr, Kel_GetString(objv[2]), 0);
    case 1:
        // Without further words all options are listed, with one word only that option, and with
        // more the words are taken as settings.
        if (objc == 2) {
            return Qo_ConfigureInfo(interp, Qo_MainWindow(interp), configSpecs,
                                    (char *)masterPtr, NULL, 0);
        }
        if (objc == 3) {
            return Qo_ConfigureInfo(interp, Qo_MainWindow(interp), configSpecs,
                                    (char *)masterPtr, Kel_GetString(objv[2]), 0);
        }
        return ImgBmapConfigureMaster(masterPtr, objc - 2, objv + 2, QO_CONFIG_ARGV_ONLY);
    default:
        Kel_Panic("bad const entries to bmapOptions in ImgBmapCmd");
    }
    return KEL_OK;
}

// Runs when the command goes away, whether by itself or through ImgBmapDeleteProc. In the second
// case imageMaster is already NULL and the image is not deleted again.
void ImgBmapCmdDeletedProc(ClientData clientData) {
    BitmapMaster *masterPtr = (BitmapMaster *)clientData;
    masterPtr->imageCmd = NULL;
    if (masterPtr->imageMaster != NULL) {
        Qo_DeleteImage(masterPtr->interp, Qo_NameOfImage(masterPtr->imageMaster));
    }
}

// Instances point back to the master, so freeing it while any exist would leave them with a
// dangling pointer. The panic stops that.
void ImgBmapDeleteProc(ClientData masterData) {
    BitmapMaster *masterPtr = (BitmapMaster *)masterData;
    if (masterPtr->instancePtr != NULL) {
        Kel_Panic("tried to delete bitmap image when instances still exist");
    }
    // Has to be cleared before the command is deleted, since that runs ImgBmapCmdDeletedProc,
    // which would otherwise start deleting the image once more.
    masterPtr->imageMaster = NULL;
    if (masterPtr->imageCmd != NULL) {
        Kel_DeleteCommandFromToken(masterPtr->interp, masterPtr->imageCmd);
    }
    if (masterPtr->data != NULL) {
        Kel_Free(masterPtr->data);
    }
    if (masterPtr->maskData != NULL) {
        Kel_Free(masterPtr->maskData);
    }
    // Releases the option values held in the master, so it must run before the structure itself is
    // freed.
    Qo_FreeOptions(configSpecs, (char *)masterPtr, (Display *)NULL, 0);
    Kel_Free((char *)masterPtr);
}

int ImgBmapCreateProc(Kel_Interp *interp, char *name, int objc, Kel_Obj *const objv[],
                      Qo_ImageType *, Qo_ImageMaster master, ClientData *clientDataPtr) {
    BitmapMaster *masterPtr = (BitmapMaster *)Kel_Alloc(sizeof(BitmapMaster));
    // The first configure tests data, maskData and the instance list before anything has set them,
    // so they must start as NULL.
    memset(masterPtr, 0, sizeof(*masterPtr));
    masterPtr->imageMaster = master;
    masterPtr->interp = interp;
    masterPtr->imageCmd = Kel_CreateObjCommand(interp, name, ImgBmapCmd, (ClientData)masterPtr,
                                               ImgBmapCmdDeletedProc);
    if (ImgBmapConfigureMaster(masterPtr, objc, objv, 0) != KEL_OK) {
        // Undoes everything, the new command included. The caller's pointer is set only on
        // success.
        ImgBmapDeleteProc((ClientData)masterPtr);
        return KEL_ERROR;
    }
    *clientDataPtr = (ClientData)masterPtr;
    return KEL_OK;
}

// Gives a window its existing instance with one more use counted, or builds a new one and puts it
// at the head of the list.
ClientData ImgBmapGetProc(Qo_Window qowin, ClientData masterData) {
    BitmapMaster *masterPtr = (BitmapMaster *)masterData;
    for (BitmapInstance *instPtr = masterPtr->instancePtr; instPtr != NULL;
         instPtr = instPtr->nextPtr) {
        if (instPtr->qowin == qowin) {
            instPtr->refCount++;
            return (ClientData)instPtr;
        }
    }
    BitmapInstance *instPtr = (BitmapInstance *)Kel_Alloc(sizeof(BitmapInstance));
    memset(instPtr, 0, sizeof(*instPtr));
    instPtr->refCount = 1;
    instPtr->masterPtr = masterPtr;
    instPtr->qowin = qowin;
    instPtr->bitmap = instPtr->mask = None;
    instPtr->gc = None;
    instPtr->nextPtr = masterPtr->instancePtr;
    masterPtr->instancePtr = instPtr;
    // The count, master and window must be set before this call, which reads the last two.
    ImgBmapConfigureInstance(instPtr);
    // True when the list was empty before. The size is then reported with an empty changed area,
    // as there is a new user but no new picture.
    if (instPtr->nextPtr == NULL) {
        Qo_ImageChanged(masterPtr->imageMaster, 0, 0, 0, 0, masterPtr->width,
                        masterPtr->height);
    }
    return (ClientData)instPtr;
}

void ImgBmapDisplayProc(ClientData clientData, Display *display, Drawable drawable, int imageX,
                        int imageY, int width, int height, int drawableX, int drawableY) {
    BitmapInstance *instPtr = (BitmapInstance *)clientData;
    if (instPtr->gc == None) {
        return;
    }
    // The same two cases in which the context was given a clip mask.
    int masking = instPtr->mask != None || instPtr->bg == NULL;
    if (masking) {
        // Lines the clip mask up with the picture. Copying from imageX 10 to drawableX 50 puts the
        // mask's origin at 40, so mask column 10 falls on column 50.
        XSetClipOrigin(display, instPtr->gc, drawableX - imageX, drawableY - imageY);
    }
    XCopyPlane(display, instPtr->bitmap, drawable, instPtr->gc, imageX, imageY,
               (unsigned int)width, (unsigned int)height, drawableX, drawableY, 1);
    if (masking) {
        // Puts back the default origin with which the context was requested, so the shift does not
        // carry over to its next use.
        XSetClipOrigin(display, instPtr->gc, 0, 0);
    }
}

// Only the last use releases the resources. A failed configure may have left some of them unset,
// so each is tested first.
void ImgBmapFreeProc(ClientData clientData, Display *display) {
    BitmapInstance *instPtr = (BitmapInstance *)clientData;
    instPtr->refCount--;
    if (instPtr->refCount > 0) {
        return;
    }
    if (instPtr->fg != NULL) {
        Qo_FreeColor(instPtr->fg);
    }
    if (instPtr->bg != NULL) {
        Qo_FreeColor(instPtr->bg);
    }
    if (instPtr->bitmap != None) {
        Qo_FreePixmap(display, instPtr->bitmap);
    }
    if (instPtr->mask != None) {
        Qo_FreePixmap(display, instPtr->mask);
    }
    if (instPtr->gc != None) {
        Qo_FreeGC(display, instPtr->gc);
    }
    BitmapMaster *masterPtr = instPtr->masterPtr;
    if (masterPtr->instancePtr == instPtr) {
        masterPtr->instancePtr = instPtr->nextPtr;
    } else {
        BitmapInstance *prevPtr = masterPtr->instancePtr;
        // Relies on the instance being in its master's list, where ImgBmapGetProc put it. There is
        // no test for the end of the list.
        while (prevPtr->nextPtr != instPtr) {
            prevPtr = prevPtr->nextPtr;
        }
        prevPtr->nextPtr = instPtr->nextPtr;
    }
    Kel_Free((char *)instPtr);
}

/* Emits a colour named by uid; a name the display does not know is black. */
int PostscriptNamedColor(Kel_Interp *interp, Qo_Window qowin, Qo_PostscriptInfo psInfo,
                         Qo_Uid uid) {
    /* A whole colour record, not in the cache: the colour map lookup names it by value. */
    QoColor color;
    memset(&color, 0, sizeof(color));
    if (!XParseColor(Qo_Display(qowin), Qo_Colormap(qowin), uid, &color.color)) {
        color.color.red = color.color.green = color.color.blue = 0;
    }
    return Qo_PostscriptColor(interp, psInfo, &color.color);
}

// Fills the area with the background colour, if there is one, then paints the 1 bits in the
// foreground colour with imagemask. Like QoPostscriptImage it works in bands from the bottom row
// up.
int ImgBmapPostscriptProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                          Qo_PostscriptInfo psInfo, int x, int y, int width, int height,
                          int prepass) {
    BitmapMaster *masterPtr = (BitmapMaster *)clientData;
    if (prepass) {
        return KEL_OK;
    }
    char buf[200];
    if (masterPtr->bgUid != NULL && *masterPtr->bgUid != '\0') {
        // Traces the area as a closed path for the fill below. At 0, 0 a 16 x 8 area goes 16
        // right, 8 up and 16 back.
        snprintf(buf, sizeof(buf), "%d %d moveto %d 0 rlineto 0 %d rlineto %d %s\n", x, y,
                 width, height, -width, "0 rlineto closepath");
        Kel_AppendResult(interp, buf, (char *)NULL);
        if (PostscriptNamedColor(interp, qowin, psInfo, masterPtr->bgUid) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_AppendResult(interp, "fill\n", (char *)NULL);
    }
    if (masterPtr->fgUid == NULL || *masterPtr->fgUid == '\0') {
        return KEL_OK;
    }
    if (PostscriptNamedColor(interp, qowin, psInfo, masterPtr->fgUid) != KEL_OK) {
        return KEL_ERROR;
    }
    if (width > 60000) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "can't generate Postscript",
                         " for bitmaps more than 60000 pixels wide", (char *)NULL);
        return KEL_ERROR;
    }
    /* Without bits (none given, or removed) only the colours are emitted. */
    if (masterPtr->data == NULL || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        (long long)x + width > masterPtr->width || (long long)y + height > masterPtr->height) {
        return KEL_OK;
    }
    // A width of 700 gives bands of 85 rows. The width is above 0 here because empty areas have
    // already returned.
    int rowsPerBand = 60000 / width;
    if (rowsPerBand < 1) {
        rowsPerBand = 1;
    }
    snprintf(buf, sizeof(buf), "%d %d translate\n", x, y);
    Kel_AppendResult(interp, buf, (char *)NULL);
    // Taken from the full width of the picture, not of the area, because the rows in data are
    // stored whole: 10 pixels take 2 bytes.
    size_t stride = ((size_t)masterPtr->width + 7) / 8;
    const unsigned char *data = (const unsigned char *)masterPtr->data;
    for (int last = y + height - 1; last >= y; last -= rowsPerBand) {
        int rows = last - y + 1 < rowsPerBand ? last - y + 1 : rowsPerBand;
        std::string text;
        // The word true makes imagemask paint the 1 bits and leave the 0 bits alone, so the
        // background shows through.
        snprintf(buf, sizeof(buf), "%d %d true matrix {\n<", width, rows);
        text += buf;
        for (int row = last; row > last - rows; row--) {
            unsigned bits = 0;
            int count = 0;
            for (int col = x; col < x + width; col++) {
                // The lowest bit of a byte is its leftmost pixel, so column 10 is bit 2 of byte 1.
                // Shifting the bits in from the right turns this order round for PostScript: a
                // stored 0x01 comes out as 80.
                unsigned bit = (data[(size_t)row * stride + (size_t)col / 8] >> (col % 8)) & 1;
                bits = (bits << 1) | bit;
                if (++count == 8) {
                    snprintf(buf, sizeof(buf), "%02x", bits);
                    text += buf;
                    bits = 0;
                    count = 0;
                }
            }
            // PostScript starts each row on a new byte, so the rest of the last one is filled with
            // zeros on the right.
            if (count != 0) {
                snprintf(buf, sizeof(buf), "%02x", bits << (8 - count));
                text += buf;
            }
            text += '\n';
        }
        // Moves the origin up by the band's height, ready for the rows above it.
        snprintf(buf, sizeof(buf), ">\n} imagemask\n0 %.15g translate\n", (double)rows);
        text += buf;
        Kel_AppendResult(interp, text.c_str(), (char *)NULL);
    }
    return KEL_OK;
}

} // namespace

extern "C" {

// The toolkit reaches the functions above through this record, so their order here must match the
// fields of Qo_ImageType.
Qo_ImageType qoBitmapImageType = {
    "bitmap",        ImgBmapCreateProc, ImgBmapGetProc,        ImgBmapDisplayProc,
    ImgBmapFreeProc, ImgBmapDeleteProc, ImgBmapPostscriptProc, NULL,
};

} // extern "C"
