// The drawing library's calls that coverage uses, loaded on first use: programs that never
// fill or draw wide lines (the console shells) start without it and the libraries it brings.
#ifndef HOST_GPI_CAIRO_H
#define HOST_GPI_CAIRO_H

#include <cairo.h>

namespace host {
namespace gpi {

#define HOST_GPI_CAIRO_CALLS(X)                                                                    \
    X(image_surface_create)                                                                        \
    X(image_surface_get_data)                                                                      \
    X(image_surface_get_stride)                                                                    \
    X(surface_status)                                                                              \
    X(surface_flush)                                                                               \
    X(surface_destroy)                                                                             \
    X(create)                                                                                      \
    X(destroy)                                                                                     \
    X(set_antialias)                                                                               \
    X(matrix_init)                                                                                 \
    X(set_matrix)                                                                                  \
    X(move_to)                                                                                     \
    X(line_to)                                                                                     \
    X(close_path)                                                                                  \
    X(set_fill_rule)                                                                               \
    X(fill)                                                                                        \
    X(set_line_width)                                                                              \
    X(set_line_cap)                                                                                \
    X(set_line_join)                                                                               \
    X(set_miter_limit)                                                                             \
    X(set_dash)                                                                                    \
    X(stroke)

struct CairoCalls {
#define HOST_GPI_CAIRO_FIELD(name) decltype(&::cairo_##name) name;
    HOST_GPI_CAIRO_CALLS(HOST_GPI_CAIRO_FIELD)
#undef HOST_GPI_CAIRO_FIELD
};

// The calls, or nullptr when the library cannot be loaded (said once on standard error;
// coverage is then empty).
const CairoCalls *Cairo();

} // namespace gpi
} // namespace host

#endif
