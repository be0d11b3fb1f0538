// The drawing layer's test interface: pels of a window read back from its top-level's surface
// (or the desktop's composite), and PNG captures written with libpng.
#include "os2gpitest.h"

#include "gpiSurface.h"
#include "../pm/pmVisRegion.h"

#include "gpiLibs.h"

#include <csetjmp>

#include <cstdio>
#include <vector>

using namespace host::gpi;

namespace {

// Inverts the pels the shown text cursors cover: those of one top-level's surface, or of
// every top-level on the desktop's composite (top-level NULLHANDLE).
void AddCursors(Pixels *px, HWND top) {
    // Cursor areas are relative to their top-level window. On the composite the window's screen
    // position is added; on a window's own surface the offset stays 0 and other windows' cursors
    // are skipped.
    for (const host::pm::ShownCursor &cursor : host::pm::ShownCursors()) {
        LONG dx = 0, dy = 0;
        if (top == NULLHANDLE) {
            RECTL screen;
            if (!host::pm::WindowScreenRect(cursor.topLevel, &screen)) {
                continue;
            }
            dx = screen.xLeft;
            dy = screen.yBottom;
        } else if (cursor.topLevel != top) {
            continue;
        }
        for (const RECTL &r : cursor.area.Rects()) {
            for (LONG y = r.yBottom; y < r.yTop; ++y) {
                for (LONG x = r.xLeft; x < r.xRight; ++x) {
                    LONG sx = x + dx, sy = y + dy;
                    // The bounds are tested first, so a cursor partly outside the pels never
                    // reaches Row with a bad index.
                    if (sx >= 0 && sy >= 0 && sx < px->width && sy < px->height && host::pm::CursorCovers(cursor, x, y)) {
                        // Exclusive-or with all ones inverts the pel, and a second pass would
                        // restore it. The pels must therefore be a private copy, which Source
                        // ensures by copying the surface before calling.
                        px->Row(sy)[sx] ^= px->Ones();
                    }
                }
            }
        }
    }
}

// The pels hwnd shows, text cursors included, and its origin in them; false for no window.
bool Source(HWND hwnd, Pixels *out, LONG *ox, LONG *oy) {
    HWND desktop = WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE);
    if (hwnd == HWND_DESKTOP || hwnd == desktop) {
        *out = ComposeDesktop();
        AddCursors(out, NULLHANDLE);
        *ox = *oy = 0;
        return true;
    }
    if (!WinIsWindow(NULLHANDLE, hwnd)) {
        return false;
    }
    // Also sets the offset that callers add to window coordinates to reach surface coordinates.
    HWND top = TopLevelOf(hwnd, ox, oy);
    std::shared_ptr<Pixels> s = top == NULLHANDLE ? nullptr : SurfaceOf(top);
    if (!s) {
        return false;
    }
    *out = *s;
    AddCursors(out, top);
    return true;
}

} // namespace

extern "C" {

LONG HostPmReadPixels(HWND hwnd, PRECTL prcl, PULONG aulBuffer) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Pixels px;
    LONG ox, oy;
    // Source comes last in the chain, so bad arguments are refused before any pels are copied.
    if (prcl == nullptr || aulBuffer == nullptr || prcl->xRight < prcl->xLeft ||
        prcl->yTop < prcl->yBottom || !Source(hwnd, &px, &ox, &oy)) {
        return -1;
    }
    LONG n = 0;
    // Rows are stored bottom first without padding, and the caller's buffer must hold width times
    // height values: for a rectangle of 3 by 2 the pel at its left edge in the second row lands at
    // index 3. An empty rectangle returns 0.
    for (LONG y = prcl->yBottom; y < prcl->yTop; ++y) {
        for (LONG x = prcl->xLeft; x < prcl->xRight; ++x) {
            LONG sx = x + ox, sy = y + oy;
            // Positions outside the surface are stored as 0 instead of being skipped, so the
            // indexes stay regular.
            aulBuffer[n++] = sx >= 0 && sy >= 0 && sx < px.width && sy < px.height
                                 ? px.Row(sy)[sx]
                                 : 0;
        }
    }
    return n;
}

BOOL HostPmSavePng(HWND hwnd, PCSZ pszPath) {
    Pixels px;
    {
        // The lock is held only while the pels are copied; encoding and file output below work on
        // the local copy and do not block drawing.
        std::lock_guard<std::recursive_mutex> guard(Lock());
        LONG ox, oy;
        if (pszPath == nullptr || !Source(hwnd, &px, &ox, &oy)) {
            return FALSE;
        }
        if (hwnd != HWND_DESKTOP) {
            LONG tx, ty;
            HWND top = TopLevelOf(hwnd, &tx, &ty);
            // The desktop and top-level windows are written whole; only a child is cut out of its
            // top-level's pels.
            if (top != hwnd && hwnd != WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE)) {
                // A child window: its own rectangle of the surface.
                SWP swp{};
                // The structure starts zeroed, so if the query fills in nothing the part is 0 by 0
                // and the size test below returns FALSE.
                WinQueryWindowPos(hwnd, &swp);
                Pixels part;
                part.Resize(swp.cx, swp.cy, 24);
                for (LONG y = 0; y < swp.cy; ++y) {
                    for (LONG x = 0; x < swp.cx; ++x) {
                        LONG sx = x + ox, sy = y + oy;
                        part.Row(y)[x] = sx >= 0 && sy >= 0 && sx < px.width && sy < px.height
                                             ? px.Row(sy)[sx]
                                             : 0;
                    }
                }
                px = part;
            }
        }
    }
    // This test and the library lookup come before fopen, so neither failure creates or truncates
    // the file.
    if (px.width <= 0 || px.height <= 0) {
        return FALSE;
    }
    const host::gpi::PngCalls *lib = host::gpi::Png();
    if (lib == nullptr) {
        return FALSE;
    }
    FILE *file = std::fopen(pszPath, "wb");
    if (file == nullptr) {
        return FALSE;
    }
    png_structp png = lib->create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? lib->create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        lib->destroy_write_struct(&png, &info);
        std::fclose(file);
        return FALSE;
    }
    // Built before setjmp so that a jump back does not pass over its construction; the vector is
    // then freed normally on return.
    std::vector<png_byte> row(static_cast<size_t>(px.width) * 3);
    // With no error handler given, libpng reports a fatal error by jumping back here with a
    // nonzero value. Any libpng call below can end this way, so both the structures and the file
    // are released here.
    if (setjmp(*lib->set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
        lib->destroy_write_struct(&png, &info);
        std::fclose(file);
        return FALSE;
    }
    lib->init_io(png, file);
    lib->set_IHDR(png, info, static_cast<png_uint_32>(px.width), static_cast<png_uint_32>(px.height),
                  8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);
    lib->write_info(png, info);
    // Row 0 is the bottom of the picture, while PNG stores the top row first.
    for (LONG y = px.height - 1; y >= 0; --y) {
        const uint32_t *src = px.Row(y);
        for (LONG x = 0; x < px.width; ++x) {
            // Pels hold red in the high byte, so 0x123456 becomes the bytes 12, 34, 56.
            row[3 * x] = static_cast<png_byte>(src[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(src[x]);
        }
        lib->write_row(png, row.data());
    }
    lib->write_end(png, nullptr);
    lib->destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a failed write, such as on a full disk, may show up only
    // in this result.
    bool ok = std::fclose(file) == 0;
    return ok ? TRUE : FALSE;
}

} // extern "C"
