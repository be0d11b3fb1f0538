// The font and image libraries' calls, loaded on first use: programs that draw no text and
// write no capture (the console shells) start without them and the libraries they bring.
#ifndef HOST_GPI_LIBS_H
#define HOST_GPI_LIBS_H

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <png.h>

namespace host {
namespace gpi {

#define HOST_GPI_FREETYPE_CALLS(X)                                                                 \
    X(Init_FreeType)                                                                               \
    X(New_Face)                                                                                    \
    X(Done_Face)                                                                                   \
    X(Select_Size)                                                                                 \
    X(Set_Char_Size)                                                                               \
    X(Set_Pixel_Sizes)                                                                             \
    X(Select_Charmap)                                                                              \
    X(Set_Charmap)                                                                                 \
    X(Get_Char_Index)                                                                              \
    X(Load_Glyph)                                                                                  \
    X(Render_Glyph)                                                                                \
    X(MulFix)                                                                                      \
    X(Get_Sfnt_Table)                                                                              \
    X(Get_BDF_Property)                                                                            \
    X(New_Size)                                                                                    \
    X(Activate_Size)                                                                               \
    X(Done_Size)

// decltype does not evaluate its operand, so the headers supply the exact signatures without
// creating a link-time reference to the library.
struct FreeTypeCalls {
// New_Face, for example, becomes decltype(&::FT_New_Face) New_Face; the leading :: picks the
// global declaration.
#define HOST_GPI_FREETYPE_FIELD(name) decltype(&::FT_##name) name;
    HOST_GPI_FREETYPE_CALLS(HOST_GPI_FREETYPE_FIELD)
#undef HOST_GPI_FREETYPE_FIELD
};

// Adding a name here makes it mandatory: if the library lacks it, Png() returns nullptr for the
// whole table, not just for that call. set_longjmp_fn is listed because libpng's png_jmpbuf macro
// expands to a call of that function.
#define HOST_GPI_PNG_CALLS(X)                                                                      \
    X(create_write_struct)                                                                         \
    X(create_info_struct)                                                                          \
    X(destroy_write_struct)                                                                        \
    X(set_longjmp_fn)                                                                              \
    X(init_io)                                                                                     \
    X(set_IHDR)                                                                                    \
    X(write_info)                                                                                  \
    X(write_row)                                                                                   \
    X(write_end)

// A load that stops at a missing call leaves this table partly filled, which is why the loader
// hands out its address only after full success.
struct PngCalls {
#define HOST_GPI_PNG_FIELD(name) decltype(&::png_##name) name;
    HOST_GPI_PNG_CALLS(HOST_GPI_PNG_FIELD)
#undef HOST_GPI_PNG_FIELD
};

// The calls, or nullptr when the library cannot be loaded or lacks one of them (said once on
// standard error; no glyphs are drawn, or no capture is written).
const FreeTypeCalls *FreeType();
// The first call settles the result for the life of the process, and a failed load is not tried
// again. Callers must test for nullptr before using a field. The two libraries load independently,
// so one can be absent while the other works.
const PngCalls *Png();

} // namespace gpi
} // namespace host

#endif
