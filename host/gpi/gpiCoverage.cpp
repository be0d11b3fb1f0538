// Coverage from cairo without antialiasing: fills (alternate or winding) sampled at pel
// centres, and wide strokes with their ends, joins and dashes, as byte masks.
#include "gpiCairo.h"
#include "gpiShapes.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace gpi {

namespace {

// Coordinates past this are beyond what the rasteriser holds.
constexpr double kLimit = 1 << 22;
// The longest mitre, as a multiple of the line width (a corner of about 11.5 degrees).
constexpr double kMitreLimit = 10;

bool Bounds(const std::vector<Figure> &figures, double pad, double shift, const RECTL &limit,
            Mask *mask) {
    double x0 = kLimit, y0 = kLimit, x1 = -kLimit, y1 = -kLimit;
    for (const Figure &f : figures) {
        for (size_t i = 0; i + 1 < f.xy.size(); i += 2) {
            x0 = std::min(x0, f.xy[i] + shift);
            x1 = std::max(x1, f.xy[i] + shift);
            y0 = std::min(y0, f.xy[i + 1] + shift);
            y1 = std::max(y1, f.xy[i + 1] + shift);
        }
    }
    if (x0 > x1 || x0 < -kLimit || y0 < -kLimit || x1 > kLimit || y1 > kLimit) {
        return false;
    }
    x0 = std::max(std::floor(x0 - pad) - 1, double(limit.xLeft) - 1);
    y0 = std::max(std::floor(y0 - pad) - 1, double(limit.yBottom) - 1);
    x1 = std::min(std::ceil(x1 + pad) + 1, double(limit.xRight) + 1);
    y1 = std::min(std::ceil(y1 + pad) + 1, double(limit.yTop) + 1);
    double w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || w * h > 64.0 * 1024 * 1024) {
        return false;
    }
    mask->x0 = static_cast<LONG>(x0);
    mask->y0 = static_cast<LONG>(y0);
    mask->width = static_cast<LONG>(w);
    mask->height = static_cast<LONG>(h);
    mask->bits.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    return true;
}

// Runs draw on an A1 cairo surface covering the mask, in device coordinates moved by shift,
// and copies the covered pels into the mask.
template <class Draw>
void Rasterise(const std::vector<Figure> &figures, double shift, Mask *mask, Draw draw) {
    const CairoCalls *c = Cairo();
    if (c == nullptr) {
        return;
    }
    cairo_surface_t *surface =
        c->image_surface_create(CAIRO_FORMAT_A1, mask->width, mask->height);
    if (c->surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        c->surface_destroy(surface);
        return;
    }
    cairo_t *cr = c->create(surface);
    c->set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Device y grows upwards; cairo row 0 is the mask's top row.
    cairo_matrix_t m;
    c->matrix_init(&m, 1, 0, 0, -1, -mask->x0, mask->y0 + mask->height);
    c->set_matrix(cr, &m);
    for (const Figure &f : figures) {
        if (f.xy.size() < 2) {
            continue;
        }
        c->move_to(cr, f.xy[0] + shift, f.xy[1] + shift);
        for (size_t i = 2; i + 1 < f.xy.size(); i += 2) {
            c->line_to(cr, f.xy[i] + shift, f.xy[i + 1] + shift);
        }
        if (f.closed) {
            c->close_path(cr);
        }
    }
    draw(*c, cr);
    c->destroy(cr);
    c->surface_flush(surface);
    const unsigned char *data = c->image_surface_get_data(surface);
    int stride = c->image_surface_get_stride(surface);
    for (LONG r = 0; r < mask->height; ++r) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(data + static_cast<size_t>(r) * stride);
        uint8_t *out = mask->bits.data() + static_cast<size_t>(mask->height - 1 - r) * mask->width;
        for (LONG x = 0; x < mask->width; ++x) {
            if ((row[x >> 5] >> (x & 31)) & 1) {
                out[x] = 1;
            }
        }
    }
    c->surface_destroy(surface);
}

} // namespace

RECTL ClipBox(const Target &t) {
    if (t.clip->empty()) {
        return RECTL{0, 0, 0, 0};
    }
    RECTL box = (*t.clip)[0];
    for (const RECTL &r : *t.clip) {
        box.xLeft = std::min(box.xLeft, r.xLeft);
        box.yBottom = std::min(box.yBottom, r.yBottom);
        box.xRight = std::max(box.xRight, r.xRight);
        box.yTop = std::max(box.yTop, r.yTop);
    }
    return RECTL{box.xLeft - t.ox, box.yBottom - t.oy, box.xRight - t.ox, box.yTop - t.oy};
}

void CoverFill(const std::vector<Figure> &figures, bool winding, const RECTL &limit, Mask *mask) {
    std::vector<Figure> closed = figures;
    for (Figure &f : closed) {
        f.closed = true;
    }
    if (!Bounds(closed, 0, 0, limit, mask)) {
        return;
    }
    Rasterise(closed, 0, mask, [&](const CairoCalls &c, cairo_t *cr) {
        c.set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        c.fill(cr);
    });
}

void CoverStroke(const std::vector<Figure> &figures, const LINEBUNDLE &line, const RECTL &limit,
                 Mask *mask) {
    double width = line.lGeomWidth > 0 ? line.lGeomWidth : 1;
    // The outline is filled by the pel-centre rule of every fill, so a flat end stops at its
    // end point as a side stops at half the width. A mitre reaches at most half the width
    // times the mitre limit from its corner; sharper corners are bevelled.
    bool mitre = line.usJoin == LINEJOIN_MITRE;
    double reach = mitre ? width * kMitreLimit / 2 : width;
    if (!Bounds(figures, reach + 2, 0.5, limit, mask)) {
        return;
    }
    Rasterise(figures, 0.5, mask, [&](const CairoCalls &c, cairo_t *cr) {
        c.set_line_width(cr, width);
        c.set_miter_limit(cr, kMitreLimit);
        c.set_line_cap(cr, line.usEnd == LINEEND_ROUND    ? CAIRO_LINE_CAP_ROUND
                               : line.usEnd == LINEEND_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                              : CAIRO_LINE_CAP_BUTT);
        c.set_line_join(cr, line.usJoin == LINEJOIN_ROUND   ? CAIRO_LINE_JOIN_ROUND
                                : line.usJoin == LINEJOIN_MITRE ? CAIRO_LINE_JOIN_MITER
                                                                : CAIRO_LINE_JOIN_BEVEL);
        const std::vector<int> &dashes = DashPattern(line.usType);
        if (!dashes.empty()) {
            std::vector<double> scaled;
            for (int d : dashes) {
                scaled.push_back(d * width);
            }
            c.set_dash(cr, scaled.data(), static_cast<int>(scaled.size()), 0);
        }
        c.stroke(cr);
    });
}

} // namespace gpi
} // namespace host
