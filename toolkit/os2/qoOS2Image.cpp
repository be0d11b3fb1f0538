/* Pixmaps (memory presentation spaces with a bitmap) and XImage records of the PM layer:
 * creation, reads of windows and pixmaps, and the row conversions of 1-bit images. */
#include "qoOS2Int.h"

#include <stdint.h>
#include <string.h>

namespace {

// The image owns its pixel buffer, including one handed to XCreateImage, so that buffer must come
// from Kel_Alloc. A record without data is freed alone.
int DestroyImage(XImage *image) {
    if (image->data != NULL) {
        Kel_Free(image->data);
    }
    Kel_Free((char *)image);
    return 0;
}

/* Deep images hold red, green and blue bytes at x * bits_per_pixel / 8. */
unsigned long ImageGetPixel(XImage *image, int x, int y) {
    // With 24 bits per pixel the step is 3 bytes: x = 2, y = 1 in rows of 12 bytes reads bytes 18
    // to 20. There is no range check, so x and y must lie inside the image.
    const unsigned char *p = (const unsigned char *)image->data +
                             (size_t)y * (size_t)image->bytes_per_line +
                             (size_t)x * (size_t)(image->bits_per_pixel / 8);
    return (unsigned long)p[0] << 16 | (unsigned long)p[1] << 8 | p[2];
}

int ImagePutPixel(XImage *image, int x, int y, unsigned long pixel) {
    unsigned char *p = (unsigned char *)image->data + (size_t)y * (size_t)image->bytes_per_line +
                       (size_t)x * (size_t)(image->bits_per_pixel / 8);
    // Red goes first, the order ImageGetPixel reads back: 0x112233 is stored as 11 22 33. Bits
    // above the low 24 are dropped.
    p[0] = (unsigned char)(pixel >> 16);
    p[1] = (unsigned char)(pixel >> 8);
    p[2] = (unsigned char)pixel;
    return 0;
}

/* Depth-1 images hold one bit per pixel in their bit order. */
unsigned char BitOf(XImage *image, int x) {
    // Pixel 3 is mask 0x08 in LSBFirst order and 0x10 in MSBFirst order. The order is looked up on
    // each call, so a caller may change bitmap_bit_order after the image is made.
    return (unsigned char)(image->bitmap_bit_order == LSBFirst ? 1u << (x & 7)
                                                               : 0x80u >> (x & 7));
}

unsigned long BitGetPixel(XImage *image, int x, int y) {
    const unsigned char *p = (const unsigned char *)image->data +
                             (size_t)y * (size_t)image->bytes_per_line + (size_t)(x >> 3);
    // The comparison reduces the masked bit to 0 or 1, whatever its position in the byte.
    return (*p & BitOf(image, x)) != 0;
}

int BitPutPixel(XImage *image, int x, int y, unsigned long pixel) {
    unsigned char *p = (unsigned char *)image->data + (size_t)y * (size_t)image->bytes_per_line +
                       (size_t)(x >> 3);
    // Only the lowest bit of the pixel value counts, and the other seven pixels in the byte keep
    // their values.
    if (pixel & 1) {
        *p |= BitOf(image, x);
    } else {
        *p &= (unsigned char)~BitOf(image, x);
    }
    return 0;
}

// Makes an image with its own zeroed buffer. Passing 0 as the row size lets XCreateImage compute
// it from the width and pad, and the buffer is then sized from that result.
XImage *NewImage(Display *display, int depth, int format, unsigned int width,
                 unsigned int height, int pad) {
    XImage *image =
        XCreateImage(display, NULL, (unsigned int)depth, format, 0, NULL, width, height, pad, 0);
    size_t size = (size_t)image->bytes_per_line * height;
    // An image of no width or height still gets one byte, so data points to an allocated block.
    image->data = Kel_Alloc((unsigned int)(size > 0 ? size : 1));
    memset(image->data, 0, size > 0 ? size : 1);
    return image;
}

// Mirrors the bits of a byte by swapping nibbles, then pairs, then neighbours: 0x13 becomes 0x31,
// then 0xC4, then 0xC8.
unsigned char Reverse(unsigned char b) {
    b = (unsigned char)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = (unsigned char)((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return (unsigned char)((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

} // namespace

extern "C" {

// Makes a pixmap as a record, a memory device context, a presentation space and a bitmap, in that
// order. A failure at any of the PM steps releases what was made before it and returns None.
Pixmap Qo_GetPixmap(Display *display, Drawable d, int width, int height, int depth) {
    QoNextRequest(display);
    QoOS2Drawable *newPtr = (QoOS2Drawable *)Kel_Alloc(sizeof(QoOS2Drawable));
    memset(newPtr, 0, sizeof(*newPtr));
    newPtr->kind = QO_PIXMAP;
    newPtr->depth = depth;
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    // The owner field holds a colormap for a pixmap but a QoWindow pointer for a window. A pixmap
    // made from a pixmap can copy it, while one made from a window must take the colormap out of
    // the window's attributes.
    if (drawPtr->kind == QO_PIXMAP) {
        newPtr->owner = drawPtr->owner;
        newPtr->refWindow = drawPtr->refWindow;
    } else {
        newPtr->refWindow = drawPtr->kind == QO_WINDOW ? drawPtr->handle : HWND_DESKTOP;
        QoWindow *winPtr = drawPtr->kind == QO_WINDOW ? (QoWindow *)drawPtr->owner : NULL;
        Colormap cmap = winPtr != NULL ? winPtr->atts.colormap : None;
        // The root window has no QoWindow, and a window may have no colormap set; both cases use
        // the screen's default.
        if (cmap == None) {
            cmap = DefaultColormap(display, DefaultScreen(display));
        }
        newPtr->owner = (void *)cmap;
    }
    Screen *screen = DefaultScreenOfDisplay(display);
    LONG planes = 1, bits = depth;
    if (depth == screen->root_depth) {
        // QopOpenDisplay stores the plane count itself in ext_data, not a pointer. A screen of
        // depth 4 with 4 planes gives 1 bit per plane here, and depth 24 with 1 plane keeps 24
        // bits.
        planes = (LONG)(intptr_t)screen->ext_data;
        if (planes < 1) {
            planes = 1;
        }
        bits = depth / planes;
    }
    PSZ data[5] = {NULL, (PSZ) "DISPLAY", NULL, NULL, NULL};
    HDC hdc = DevOpenDC((HAB)qoOS2PM.hab, OD_MEMORY, "*", 5, (PDEVOPENDATA)data, NULLHANDLE);
    if (hdc == NULLHANDLE) {
        Kel_Free((char *)newPtr);
        return None;
    }
    SIZEL size = {width, height};
    HPS hps = GpiCreatePS((HAB)qoOS2PM.hab, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    if (hps == NULLHANDLE) {
        DevCloseDC(hdc);
        Kel_Free((char *)newPtr);
        return None;
    }
    BITMAPINFOHEADER2 header;
    memset(&header, 0, sizeof(header));
    // cbFix tells PM how much of the header is valid; 16 bytes end just after cBitCount, the last
    // field filled in below.
    header.cbFix = 16;
    header.cx = (ULONG)width;
    header.cy = (ULONG)height;
    header.cPlanes = (USHORT)planes;
    header.cBitCount = (USHORT)bits;
    HBITMAP bitmap = GpiCreateBitmap(hps, &header, 0, NULL, NULL);
    if (bitmap == NULLHANDLE || bitmap == HBM_ERROR ||
        GpiSetBitmap(hps, bitmap) == HBM_ERROR) {
        // The bitmap may exist even though selecting it failed, so it is deleted only when its
        // handle is valid.
        if (bitmap != NULLHANDLE && bitmap != HBM_ERROR) {
            GpiDeleteBitmap(bitmap);
        }
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        Kel_Free((char *)newPtr);
        return None;
    }
    // From here the record owns all three PM objects, and Qo_FreePixmap gives them back.
    newPtr->handle = bitmap;
    newPtr->hdc = hdc;
    newPtr->hps = hps;
    return (Pixmap)newPtr;
}

void Qo_FreePixmap(Display *display, Pixmap pixmap) {
    QoNextRequest(display);
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(pixmap);
    if (drawPtr == NULL) {
        return;
    }
    // PM does not delete a bitmap that is still selected, so it is taken out of the space first.
    // The space goes before the device context it is associated with.
    GpiSetBitmap((HPS)drawPtr->hps, NULLHANDLE);
    GpiDeleteBitmap((HBITMAP)drawPtr->handle);
    GpiDestroyPS((HPS)drawPtr->hps);
    DevCloseDC((HDC)drawPtr->hdc);
    Kel_Free((char *)drawPtr);
}

// The colormap replaces the owner field, which Qo_GetPixmap copies into pixmaps made from this
// one. The drawable must be a pixmap, because a window keeps its QoWindow pointer there.
void QoSetPixmapColormap(Pixmap pixmap, Colormap colormap) {
    QoOS2DrawableOf(pixmap)->owner = (void *)colormap;
}

XImage *XCreateImage(Display *, Visual *, unsigned int depth, int format, int offset,
                     char *data, unsigned int width, unsigned int height, int bitmapPad,
                     int bytesPerLine) {
    XImage *image = (XImage *)Kel_Alloc(sizeof(XImage));
    memset(image, 0, sizeof(*image));
    image->width = (int)width;
    image->height = (int)height;
    image->xoffset = offset;
    image->format = format;
    // The buffer is adopted, not copied, and DestroyImage will free it.
    image->data = data;
    image->byte_order = MSBFirst;
    image->bitmap_unit = 32;
    image->bitmap_bit_order = LSBFirst;
    image->bitmap_pad = bitmapPad;
    image->depth = (int)depth;
    /* Deep images are three bytes a pixel; depth-1 images one bit, so that bitmaps keep their
     * form on the way into PM bitmaps. */
    image->bits_per_pixel = depth == 1 ? 1 : 24;
    // A row size given by the caller is used as it stands; zero asks for one computed from depth,
    // width and pad.
    if (bytesPerLine != 0) {
        image->bytes_per_line = bytesPerLine;
    } else {
        // The pad is first rounded up to a multiple of 32 bits, then the row to a multiple of the
        // pad. At depth 1 with pad 32, a width of 10 gives 4 bytes and a width of 33 gives 8.
        long pad = ((long)bitmapPad + 31) / 32 * 32;
        long bits = (long)depth * (long)width;
        image->bytes_per_line = (int)(((pad + bits - 1) / 8) / (pad / 8) * (pad / 8));
    }
    image->f.destroy_image = DestroyImage;
    // Callers reach the pixels through these pointers, so the accessors chosen must agree with the
    // bits_per_pixel set above.
    if (depth == 1) {
        image->f.get_pixel = BitGetPixel;
        image->f.put_pixel = BitPutPixel;
    } else {
        image->f.get_pixel = ImageGetPixel;
        image->f.put_pixel = ImagePutPixel;
    }
    return image;
}

// Reads windows and presentation spaces pel by pel, hands ZPixmap reads of pixmaps to
// XGetImageZPixmap, and reads a single plane of a pixmap itself. The caller owns the image; NULL
// means that none could be made.
XImage *XGetImage(Display *display, Drawable d, int x, int y, unsigned int width,
                  unsigned int height, unsigned long planeMask, int format) {
    if (d == None) {
        return NULL;
    }
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    if (drawPtr->kind == QO_WINDOW || drawPtr->kind == QO_PS) {
        QoOS2PSState state;
        HPS hps = QoOS2GetDrawablePS(display, d, &state);
        int h = QoOS2DrawableHeight(d);
        XImage *image = NewImage(display, 32, format, width, height, 32);
        for (unsigned int r = 0; r < height; r++) {
            for (unsigned int c = 0; c < width; c++) {
                // PM counts y upwards from the bottom edge. In a drawable 100 pels high, row 0 of
                // a read at y = 10 is PM row 89.
                POINTL pt = {x + (LONG)c, h - 1 - (y + (LONG)r)};
                LONG v = GpiQueryPel(hps, &pt);
                // An unreadable pel ends only its own row. The rest of that row stays zero from
                // NewImage, and the next row is still tried.
                if (v == CLR_NOINDEX || v == GPI_ALTERROR) {
                    break;
                }
                ImagePutPixel(image, (int)c, (int)r, (unsigned long)v & 0xffffff);
            }
        }
        QoOS2ReleaseDrawablePS(d, hps, &state);
        return image;
    }
    if (format == ZPixmap) {
        return XGetImageZPixmap(display, d, x, y, width, height, planeMask, format);
    }
    // The first condition that fails picks the message, and the user sees it in a message box
    // before NULL is returned.
    const char *warning = NULL;
    if (drawPtr->handle == NULLHANDLE) {
        warning = "XGetImage: not implemented for empty bitmap handles";
    } else if (format != XYPixmap) {
        warning = "XGetImage: not implemented for format != XYPixmap";
    } else if (planeMask != 1) {
        warning = "XGetImage: not implemented for plane_mask != 1";
    }
    if (warning != NULL) {
        QopDisplayWarning(warning, "XGetImage Failure");
        return NULL;
    }
    XImage *image = NewImage(display, 1, XYBitmap, width, height, 32);
    /* The rows stay in PM order (bottom row first), most significant bit leftmost. */
    image->bitmap_bit_order = MSBFirst;
    BITMAPINFO2 info;
    memset(&info, 0, sizeof(info));
    info.cbFix = 20;
    info.cx = width;
    info.cy = height;
    info.cPlanes = 1;
    info.cBitCount = 1;
    // PM rows are aligned to 4 bytes, as are those of NewImage with a pad of 32, so the bits can
    // go straight into the image buffer.
    GpiQueryBitmapBits((HPS)drawPtr->hps, 0, (LONG)height, (PBYTE)image->data, &info);
    return image;
}

XImage *XGetImageZPixmap(Display *display, Drawable d, int, int, unsigned int width,
                         unsigned int height, unsigned long, int format) {
    if (format != ZPixmap) {
        QopDisplayWarning("XGetImageZPixmap: only ZPixmap types are implemented",
                          "XGetImageZPixmap Failure");
        return NULL;
    }
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    // A pixmap knows its depth and a window takes it from its QoWindow. The root window has a NULL
    // owner and falls back to the default depth.
    int depth = drawPtr->kind == QO_PIXMAP ? drawPtr->depth
                : drawPtr->owner != NULL  ? ((QoWindow *)drawPtr->owner)->depth
                                          : DefaultDepth(display, DefaultScreen(display));
    QoOS2PSState state;
    HPS srcPS = QoOS2GetDrawablePS(display, d, &state);
    /* Copy the drawable's lower-left area into a 24-bit bitmap and read it as RGB. */
    PSZ dcData[4] = {NULL, (PSZ) "DISPLAY", NULL, NULL};
    HDC hdc = DevOpenDC((HAB)qoOS2PM.hab, OD_MEMORY, "*", 4, (PDEVOPENDATA)dcData, NULLHANDLE);
    SIZEL psSize = {0, 0};
    // Each later step runs only if the one before it worked, and the clean-up at the end tests
    // each handle. All paths from here therefore reach the release of the source space.
    HPS hps = hdc != NULLHANDLE
                  ? GpiCreatePS((HAB)qoOS2PM.hab, hdc, &psSize, PU_PELS | GPIA_ASSOC)
                  : NULLHANDLE;
    BITMAPINFOHEADER2 header;
    memset(&header, 0, sizeof(header));
    header.cbFix = 16;
    header.cx = width;
    header.cy = height;
    header.cPlanes = 1;
    header.cBitCount = depth == 1 ? 1 : 24;
    HBITMAP bitmap = hps != NULLHANDLE ? GpiCreateBitmap(hps, &header, 0, NULL, NULL) : 0;
    XImage *image = NULL;
    if (bitmap != NULLHANDLE && bitmap != HBM_ERROR) {
        HBITMAP old = GpiSetBitmap(hps, bitmap);
        // The points are the target's lower-left and upper-right corners and then the source's
        // lower-left corner; three points copy without scaling.
        POINTL pts[3] = {{0, 0}, {(LONG)width, (LONG)height}, {0, 0}};
        LONG ok = GpiBitBlt(hps, srcPS, 3, pts, ROP_SRCCOPY, BBO_IGNORE);
        if (ok != GPI_ERROR) {
            BITMAPINFO2 info;
            memset(&info, 0, sizeof(info));
            info.cbFix = 64;
            info.cx = width;
            info.cy = height;
            info.cPlanes = 1;
            info.cBitCount = header.cBitCount;
            // Rows are rounded up to 4 bytes: 10 pixels at 24 bits take 30 bytes and occupy 32.
            size_t rowBytes = ((size_t)width * header.cBitCount + 31) / 32 * 4;
            char *rows = Kel_Alloc((unsigned int)(rowBytes * height + 1));
            if (GpiQueryBitmapBits(hps, 0, (LONG)height, (PBYTE)rows, &info) != GPI_ALTERROR) {
                if (depth == 1) {
                    image = NewImage(display, 1, ZPixmap, width, height, 32);
                    image->bitmap_bit_order = MSBFirst;
                    // Both buffers have the same row size, so one loop covers them. Each bit is
                    // inverted, and the rows stay bottom first, unlike those of the deep branch.
                    for (size_t i = 0; i < rowBytes * height; i++) {
                        image->data[i] = (char)~rows[i];
                    }
                } else {
                    image = NewImage(display, 32, ZPixmap, width, height, 32);
                    for (unsigned int r = 0; r < height; r++) {
                        // PM delivers the bottom row first, so with a height of 4 image row 0
                        // comes from buffer row 3.
                        const unsigned char *in =
                            (const unsigned char *)rows + (size_t)(height - 1 - r) * rowBytes;
                        for (unsigned int c = 0; c < width; c++) {
                            // PM stores blue, green, red: bytes 10 20 30 become pixel 0x302010.
                            unsigned long rgb = (unsigned long)in[3 * c + 2] << 16 |
                                                (unsigned long)in[3 * c + 1] << 8 |
                                                in[3 * c];
                            ImagePutPixel(image, (int)c, (int)r, rgb);
                        }
                    }
                }
            }
            Kel_Free(rows);
        }
        // The earlier bitmap is put back because the new one cannot be deleted while it is
        // selected.
        GpiSetBitmap(hps, old);
        GpiDeleteBitmap(bitmap);
    }
    if (hps != NULLHANDLE) {
        GpiDestroyPS(hps);
    }
    if (hdc != NULLHANDLE) {
        DevCloseDC(hdc);
    }
    QoOS2ReleaseDrawablePS(d, srcPS, &state);
    return image;
}

// Returns a new buffer, which the caller must free, with rows in bottom-first order, widened to
// the alignment and converted to the wanted bit order. The image itself is unchanged.
char *QoAlignImageData(XImage *image, int alignment, int bitOrder) {
    if (image->bits_per_pixel != 1) {
        Kel_Panic("QoAlignImageData: Can't handle image depths greater than 1.");
    }
    size_t srcLine = (size_t)image->bytes_per_line;
    // Rounds up to whole alignment units: 5 bytes at alignment 4 become 8. The alignment must be
    // positive.
    size_t line = (srcLine + (size_t)alignment - 1) / (size_t)alignment * (size_t)alignment;
    size_t rows = (size_t)image->height;
    char *data = Kel_Alloc((unsigned int)(line * rows + 1));
    int reverse = bitOrder != image->bitmap_bit_order;
    for (size_t r = 0; r < rows; r++) {
        const unsigned char *in = (const unsigned char *)image->data + (rows - 1 - r) * srcLine;
        unsigned char *out = (unsigned char *)data + r * line;
        for (size_t i = 0; i < srcLine; i++) {
            out[i] = reverse ? Reverse(in[i]) : in[i];
        }
        // The added bytes are cleared, as Kel_Alloc is not relied on to do so.
        memset(out + srcLine, 0, line - srcLine);
    }
    return data;
}

// Copies the first height rows in reverse order and leaves bit order and row size alone. The image
// must hold at least that many rows, and the caller frees the result.
char *QoOS2ReverseImageLines(XImage *image, int height) {
    size_t line = (size_t)image->bytes_per_line;
    char *data = Kel_Alloc((unsigned int)(line * (size_t)height + 1));
    for (int r = 0; r < height; r++) {
        memcpy(data + (size_t)r * line, image->data + (size_t)(height - 1 - r) * line, line);
    }
    return data;
}

} // extern "C"
