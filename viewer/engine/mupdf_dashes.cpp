// SPDX-License-Identifier: AGPL-3.0-or-later
// The dashes a recorded page asks the rasterizer for. The engine strokes a
// dashed path dash by dash without polling the cookie, so a pattern of many
// tiny dashes over a long path holds a worker for a minute past any time
// limit; counted here first, such a page is refused before it is drawn.

#include "viewer/engine/mupdf_dashes.h"

#include <mupdf/fitz.h>

#include <algorithm>
#include <cmath>

namespace viewer::engine::mupdf {

namespace {

// The length of the part of the segment from a to b inside box
// (Liang and Barsky's clipping).
double clippedLength(fz_point a, fz_point b, const fz_rect &box) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double from = 0;
    double to = 1;
    const auto clip = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            from = std::max(from, t);
        else
            to = std::min(to, t);
        return from <= to;
    };
    if (!clip(-dx, a.x - box.x0) || !clip(dx, box.x1 - a.x) || !clip(-dy, a.y - box.y0) ||
        !clip(dy, box.y1 - a.y))
        return 0;
    return (to - from) * std::hypot(dx, dy);
}

// The length of a path within the page; a curve counts its control polygon,
// which is never shorter.
struct Walk {
    fz_matrix ctm;
    fz_rect page;
    fz_point start{};
    fz_point last{};
    double length = 0;

    void moveTo(float x, float y) { start = last = fz_transform_point_xy(x, y, ctm); }
    void lineTo(float x, float y) {
        const fz_point p = fz_transform_point_xy(x, y, ctm);
        length += clippedLength(last, p, page);
        last = p;
    }
};

void walkMove(fz_context *, void *arg, float x, float y) {
    static_cast<Walk *>(arg)->moveTo(x, y);
}
void walkLine(fz_context *, void *arg, float x, float y) {
    static_cast<Walk *>(arg)->lineTo(x, y);
}
void walkCurve(fz_context *, void *arg, float x1, float y1, float x2, float y2, float x3,
               float y3) {
    auto *walk = static_cast<Walk *>(arg);
    walk->lineTo(x1, y1);
    walk->lineTo(x2, y2);
    walk->lineTo(x3, y3);
}
void walkClose(fz_context *, void *arg) {
    auto *walk = static_cast<Walk *>(arg);
    walk->length += clippedLength(walk->last, walk->start, walk->page);
    walk->last = walk->start;
}

// A dash's worth of work for every this many pixels a dash covers, at
// about a microsecond a dash and a few nanoseconds a pixel.
constexpr double pixelsPerDash = 400;

// The work of stroking length (in page units) with stroke under ctm, in
// dashes of a hairline: each dash counts the more the more of the page a
// wide line makes it cover. None for a solid line, nor for a pattern so
// short that the engine strokes it solid at every scale.
double dashWork(const fz_stroke_state *stroke, fz_matrix ctm, double length, const fz_rect &page) {
    // The list runs on past its declared 32 entries, as allocated.
    const float *list = stroke->dash_list;
    double period = 0;
    for (int i = 0; i < stroke->dash_len; ++i)
        period += std::fabs(list[i]);
    if (!(period >= 0.01))
        return 0;
    const double scale = fz_matrix_expansion(ctm);
    if (!(scale > 0))
        return 0;
    const double dashes = length / (period * scale) * stroke->dash_len;
    const double diagonal = std::hypot(page.x1 - page.x0, page.y1 - page.y0);
    const double width = std::min(std::fabs(stroke->linewidth) * scale, diagonal);
    const double along = std::min(width + period * scale / stroke->dash_len, diagonal);
    return dashes * (1 + width * along / pixelsPerDash);
}

// Every dash of a wide line that reaches the page is drawn, wherever the
// path itself runs.
fz_rect reachOf(const fz_rect &page, const fz_stroke_state *stroke, fz_matrix ctm) {
    const float reach =
        std::min(std::fabs(stroke->linewidth) * fz_matrix_expansion(ctm) / 2, 1e30f);
    return fz_expand_rect(page, reach);
}

struct Counter {
    fz_device super;
    fz_rect page;
    double work;
};

void countPath(fz_context *ctx, fz_device *device, const fz_path *path,
               const fz_stroke_state *stroke, fz_matrix ctm) {
    auto *counter = reinterpret_cast<Counter *>(device);
    if (!stroke || stroke->dash_len <= 0)
        return;
    static const fz_path_walker walker = {walkMove, walkLine, walkCurve, walkClose,
                                          nullptr,  nullptr,  nullptr,   nullptr};
    Walk walk{ctm, reachOf(counter->page, stroke, ctm)};
    fz_walk_path(ctx, path, &walker, &walk);
    counter->work += dashWork(stroke, ctm, walk.length, counter->page);
}

// Each glyph of stroked text, taken as an outline four times its size.
void countText(fz_context *, fz_device *device, const fz_text *text, const fz_stroke_state *stroke,
               fz_matrix ctm) {
    auto *counter = reinterpret_cast<Counter *>(device);
    if (!stroke || stroke->dash_len <= 0)
        return;
    for (const fz_text_span *span = text->head; span; span = span->next) {
        const double size = fz_matrix_expansion(fz_concat(span->trm, ctm));
        counter->work += dashWork(stroke, ctm, 4 * size * span->len, counter->page);
    }
}

void strokePath(fz_context *ctx, fz_device *device, const fz_path *path,
                const fz_stroke_state *stroke, fz_matrix ctm, fz_colorspace *, const float *, float,
                fz_color_params) {
    countPath(ctx, device, path, stroke, ctm);
}
void clipStrokePath(fz_context *ctx, fz_device *device, const fz_path *path,
                    const fz_stroke_state *stroke, fz_matrix ctm, fz_rect) {
    countPath(ctx, device, path, stroke, ctm);
}
void strokeText(fz_context *ctx, fz_device *device, const fz_text *text,
                const fz_stroke_state *stroke, fz_matrix ctm, fz_colorspace *, const float *, float,
                fz_color_params) {
    countText(ctx, device, text, stroke, ctm);
}
void clipStrokeText(fz_context *ctx, fz_device *device, const fz_text *text,
                    const fz_stroke_state *stroke, fz_matrix ctm, fz_rect) {
    countText(ctx, device, text, stroke, ctm);
}

} // namespace

double dashesOnPage(fz_context *ctx, fz_display_list *list, fz_rect page, fz_cookie *cookie) {
    Counter *counter = nullptr;
    double dashes = 0;
    fz_var(counter);
    fz_var(dashes);
    fz_try(ctx) {
        counter = fz_new_derived_device(ctx, Counter);
        counter->page = page;
        counter->work = 0;
        counter->super.stroke_path = strokePath;
        counter->super.clip_stroke_path = clipStrokePath;
        counter->super.stroke_text = strokeText;
        counter->super.clip_stroke_text = clipStrokeText;
        fz_run_display_list(ctx, list, &counter->super, fz_identity, fz_infinite_rect, cookie);
        fz_close_device(ctx, &counter->super);
        dashes = counter->work;
    }
    fz_always(ctx) {
        fz_drop_device(ctx, counter ? &counter->super : nullptr);
    }
    fz_catch(ctx) {
        dashes = 0;
    }
    return dashes;
}

} // namespace viewer::engine::mupdf
