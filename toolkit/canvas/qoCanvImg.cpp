/* The image item type: an instance of a named image placed at an anchor point, with active
 * and disabled images, following the image as it changes size. */
#include "qoCanvInt.h"

#include <cstring>

namespace {

// The Qo_Item header comes first, so the procedures below may cast between Qo_Item * and ImageItem
// *. The option parser writes the three names; ConfigureImage then turns each name into an image
// instance in the matching field, and DeleteImage releases both.
struct ImageItem {
    Qo_Item header;
    Qo_Canvas canvas;
    double xy[2];
    Qo_Anchor anchor;
    char *imageString;
    char *activeImageString;
    char *disabledImageString;
    Qo_Image image;
    Qo_Image activeImage;
    Qo_Image disabledImage;
};

Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)2};
Qo_CustomOption tagsOption = {Qo_CanvasTagsParseProc, Qo_CanvasTagsPrintProc, NULL};

#define OFF(field) ((int)offsetof(ImageItem, field))
#define NUL QO_CONFIG_NULL_OK
#define DSD QO_CONFIG_DONT_SET_DEFAULT
// Parsing stores only the image names; the instances are obtained afterwards in ConfigureImage.
// The anchor's default is not written by the parser, so CreateImage has to set it before
// configuring.
Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_STRING, "-activeimage", NULL, NULL, NULL, OFF(activeImageString), NUL, NULL},
    {QO_CONFIG_ANCHOR, "-anchor", NULL, NULL, "center", OFF(anchor), DSD, NULL},
    {QO_CONFIG_STRING, "-disabledimage", NULL, NULL, NULL, OFF(disabledImageString), NUL,
     NULL},
    {QO_CONFIG_STRING, "-image", NULL, NULL, NULL, OFF(imageString), NUL, NULL},
    {QO_CONFIG_CUSTOM, "-state", NULL, NULL, NULL, OFF(header.state), NUL, &stateOption},
    {QO_CONFIG_CUSTOM, "-tags", NULL, NULL, NULL, 0, NUL, &tagsOption},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};
#undef OFF
#undef NUL
#undef DSD

QoCanvas *CanvasOf(Qo_Canvas canvas) {
    return (QoCanvas *)canvas;
}

// The current-item test comes first, so the disabled image is considered only for an item that is
// not current. A variant that is not set falls back to the normal image, which may itself be NULL,
// so callers check the result.
Qo_Image ShownImage(Qo_Canvas canvas, ImageItem *m) {
    if (CanvasOf(canvas)->currentItemPtr == &m->header) {
        if (m->activeImage != NULL) {
            return m->activeImage;
        }
    } else if (QoCanvItemState(CanvasOf(canvas), &m->header) == QO_STATE_DISABLED) {
        if (m->disabledImage != NULL) {
            return m->disabledImage;
        }
    }
    return m->image;
}

// A hidden item or one without an image gets a box of zero size at the rounded anchor point, which
// the bbox sub-command and the hit tests treat as nothing shown. An anchor at (10.5, -2.5) gives
// the point (11, -3).
void ComputeImageBbox(Qo_Canvas canvas, ImageItem *m) {
    Qo_Image image = ShownImage(canvas, m);
    if (QoCanvItemHidden(CanvasOf(canvas), &m->header) || image == NULL) {
        int x = QoCanvRound(m->xy[0]), y = QoCanvRound(m->xy[1]);
        m->header.x1 = m->header.x2 = x;
        m->header.y1 = m->header.y2 = y;
        return;
    }
    int width = 0, height = 0;
    Qo_SizeOfImage(image, &width, &height);
    QoCanvAnchorBox(&m->header, m->anchor, m->xy[0], m->xy[1], width, height);
}

// All three instances share this callback. The area x, y, width, height is relative to the image's
// own corner, while the box is always computed from the image now shown, whichever instance
// changed.
void ImageChangedProc(ClientData clientData, int x, int y, int width, int height,
                      int imageWidth, int imageHeight) {
    ImageItem *m = (ImageItem *)clientData;
    Qo_Item *h = &m->header;
    // With a new size the whole picture may shift around its anchor, so the old box is queued
    // before it is overwritten and the changed area is widened to the full image. A centred image
    // at x 20 growing from 20 to 40 wide redraws 10 to 30, then 0 to 40.
    if (h->x2 - h->x1 != imageWidth || h->y2 - h->y1 != imageHeight) {
        x = y = 0;
        width = imageWidth;
        height = imageHeight;
        Qo_CanvasEventuallyRedraw(m->canvas, h->x1, h->y1, h->x2, h->y2);
    }
    ComputeImageBbox(m->canvas, m);
    Qo_CanvasEventuallyRedraw(m->canvas, QoCanvAddInt(h->x1, x), QoCanvAddInt(h->y1, y),
                              QoCanvAddInt(QoCanvAddInt(h->x1, x), width),
                              QoCanvAddInt(QoCanvAddInt(h->y1, y), height));
}

int ImageCoords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                Kel_Obj *const objv[]) {
    ImageItem *m = (ImageItem *)itemPtr;
    if (QoCanvFixedCoords(interp, canvas, objc, objv, 2, m->xy) != KEL_OK) {
        return KEL_ERROR;
    }
    // No words means a query, which leaves the point and the box alone. Redrawing is left to the
    // caller, which queues the old and the new box around this call.
    if (objc != 0) {
        ComputeImageBbox(canvas, m);
    }
    return KEL_OK;
}

int ConfigureImage(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                   Kel_Obj *const objv[], int flags) {
    ImageItem *m = (ImageItem *)itemPtr;
    Qo_Window qowin = Qo_CanvasQowin(canvas);
    // The words are objects, not strings; the cast only fits the parameter type, and
    // QO_CONFIG_OBJS tells the parser how to read them.
    if (Qo_ConfigureWidget(interp, qowin, configSpecs, objc, (const char **)objv, (char *)m,
                           flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    if (m->activeImageString != NULL) {
        itemPtr->redraw_flags |= QO_ITEM_STATE_DEPENDANT;
    } else {
        itemPtr->redraw_flags &= ~QO_ITEM_STATE_DEPENDANT;
    }
    /* A new instance for each name, the old one released only after the new one exists, so
     * that an image used before and after keeps its instance. */
    char *names[3] = {m->imageString, m->activeImageString, m->disabledImageString};
    Qo_Image *images[3] = {&m->image, &m->activeImage, &m->disabledImage};
    // The slots are replaced one at a time. If the third name fails, the first two already hold
    // their new instances and the third keeps its old one. A NULL name leaves image NULL, so
    // clearing an option releases its instance here.
    for (int i = 0; i < 3; i++) {
        Qo_Image image = NULL;
        if (names[i] != NULL) {
            image = Qo_GetImage(interp, qowin, names[i], ImageChangedProc, (ClientData)m);
            if (image == NULL) {
                /* The instances obtained so far stay; the box follows them. */
                ComputeImageBbox(canvas, m);
                return KEL_ERROR;
            }
        }
        if (*images[i] != NULL) {
            Qo_FreeImage(*images[i]);
        }
        *images[i] = image;
    }
    ComputeImageBbox(canvas, m);
    return KEL_OK;
}

// This also cleans up after a failed create, so it accepts a partly configured record: each field
// is either NULL or owned by the item, and is cleared once released. The record itself belongs to
// the caller.
void DeleteImage(Qo_Canvas, Qo_Item *itemPtr, Display *) {
    ImageItem *m = (ImageItem *)itemPtr;
    char **names[3] = {&m->imageString, &m->activeImageString, &m->disabledImageString};
    Qo_Image *images[3] = {&m->image, &m->activeImage, &m->disabledImage};
    for (int i = 0; i < 3; i++) {
        if (*names[i] != NULL) {
            ckfree(*names[i]);
            *names[i] = NULL;
        }
        if (*images[i] != NULL) {
            Qo_FreeImage(*images[i]);
            *images[i] = NULL;
        }
    }
}

int CreateImage(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
                Kel_Obj *const objv[]) {
    ImageItem *m = (ImageItem *)itemPtr;
    // The result is how many words hold coordinates: 2 for "10 20 -image a", 1 for a single list
    // word. The words after them go to ConfigureImage as options.
    int i = QoCanvCoordWords(interp, canvas, itemPtr, objc, objv, 2, "x y ?options?");
    if (i < 0) {
        return KEL_ERROR;
    }
    // These fields must be set before the two calls below, because ImageCoords already reads the
    // image pointers through ShownImage and a failure hands the record to DeleteImage.
    m->canvas = canvas;
    m->xy[0] = m->xy[1] = 0;
    m->anchor = QO_ANCHOR_CENTER;
    m->imageString = m->activeImageString = m->disabledImageString = NULL;
    m->image = m->activeImage = m->disabledImage = NULL;
    if (ImageCoords(interp, canvas, itemPtr, i, objv) != KEL_OK ||
        ConfigureImage(interp, canvas, itemPtr, objc - i, objv + i, 0) != KEL_OK) {
        // CreateItem does not call the delete procedure when creation fails, so names and
        // instances obtained so far have to be released here.
        DeleteImage(canvas, itemPtr, Qo_Display(Qo_CanvasQowin(canvas)));
        return KEL_ERROR;
    }
    return KEL_OK;
}

void DisplayImage(Qo_Canvas canvas, Qo_Item *itemPtr, Display *, Drawable drawable, int x,
                  int y, int width, int height) {
    ImageItem *m = (ImageItem *)itemPtr;
    Qo_Image image = ShownImage(canvas, m);
    if (image == NULL) {
        return;
    }
    short drawableX, drawableY;
    Qo_CanvasDrawableCoords(canvas, (double)x, (double)y, &drawableX, &drawableY);
    // Subtracting the box corner turns canvas coordinates into image coordinates: with x1 at 100,
    // a redraw from x 120 starts at image column 20. Widening to long long before negating keeps
    // the smallest int from overflowing.
    Qo_RedrawImage(image, QoCanvAddInt(x, -(long long)itemPtr->x1),
                   QoCanvAddInt(y, -(long long)itemPtr->y1), width, height, drawable, drawableX,
                   drawableY);
}

// The whole box counts as the item, so a transparent part of the picture is hit like any other.
double ImageToPoint(Qo_Canvas, Qo_Item *itemPtr, double *pointPtr) {
    return QoCanvBoxToPoint(itemPtr, pointPtr, 0.0);
}

int ImageToArea(Qo_Canvas, Qo_Item *itemPtr, double *rectPtr) {
    return QoCanvBoxToArea(itemPtr, rectPtr);
}

int ImageToPostscript(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int prepass) {
    ImageItem *m = (ImageItem *)itemPtr;
    Qo_Image image = ShownImage(canvas, m);
    if (image == NULL) {
        return KEL_OK;
    }
    int width = 0, height = 0;
    Qo_SizeOfImage(image, &width, &height);
    double x = m->xy[0], y = Qo_CanvasPsY(canvas, m->xy[1]);
    QoCanvPsAnchor(m->anchor, width, height, 1, &x, &y);
    // The prepass writes no translate, but the image is still passed on below. After the translate
    // the picture is drawn at 0, 0, its lower-left corner.
    if (!prepass) {
        QoCanvPsPrintf(interp, "%.15g %.15g translate\n", x, y);
    }
    return Qo_PostscriptImage(image, interp, Qo_CanvasQowin(canvas),
                              (Qo_PostscriptInfo)CanvasOf(canvas)->psInfo, 0, 0, width, height,
                              prepass);
}

void ScaleImage(Qo_Canvas canvas, Qo_Item *itemPtr, double originX, double originY,
                double scaleX, double scaleY) {
    ImageItem *m = (ImageItem *)itemPtr;
    // Only the anchor point is scaled; the picture keeps its pixel size. With origin 10 and factor
    // 2, an anchor at 15 moves to 20.
    m->xy[0] = originX + scaleX * (m->xy[0] - originX);
    m->xy[1] = originY + scaleY * (m->xy[1] - originY);
    ComputeImageBbox(canvas, m);
}

void TranslateImage(Qo_Canvas canvas, Qo_Item *itemPtr, double deltaX, double deltaY) {
    ImageItem *m = (ImageItem *)itemPtr;
    m->xy[0] += deltaX;
    m->xy[1] += deltaY;
    // The box is derived again from the unrounded point, so small moves add up: two moves of 0.4
    // from 10 reach 10.8 and the point rounds to 11.
    ComputeImageBbox(canvas, m);
}

} // namespace

extern "C" {

// QO_CONFIG_OBJS sits in the alwaysRedraw field, where Words looks to decide whether to pass
// objects; the procedures here rely on it. The NULL entries make the index and text sub-commands
// pass over images.
Qo_ItemType qoImageType = {
    "image",        (int)sizeof(ImageItem), CreateImage, configSpecs,
    ConfigureImage, ImageCoords,            DeleteImage, DisplayImage,
    QO_CONFIG_OBJS, ImageToPoint,           ImageToArea, ImageToPostscript,
    ScaleImage,     TranslateImage,         NULL,        NULL,
    NULL,           NULL,                   NULL,        NULL,
    NULL,           0,                      NULL,        NULL};

} // extern "C"
