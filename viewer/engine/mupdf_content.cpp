// SPDX-License-Identifier: AGPL-3.0-or-later
// The text, links and notes of a page: what the engine layer reads of a
// page's meaning rather than draws. The bookmarks are in mupdf_outline.cpp.

#include "viewer/engine/mupdf_document.h"
#include "viewer/engine/reading_order.h"
#include "viewer/engine/text_repair.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace viewer::engine::mupdf {

namespace {

// A hostile page or outline cannot make the reply grow without bound.
constexpr qsizetype maxTextUnits = qsizetype(1) << 20;
constexpr int maxLinks = 4096;
constexpr int maxAnnotations = 1024;
constexpr qsizetype maxAnnotationText = 16384;

// Moves a rectangle so that the page's top-left corner is at 0,0: with an origin of 10,20, the
// corner 110,70 becomes 100,50. Empty and infinite rectangles give a null one, which the link code
// then drops with isEmpty().
QRectF shownRect(fz_rect rect, fz_point origin) {
    if (fz_is_empty_rect(rect) || fz_is_infinite_rect(rect))
        return {};
    return QRectF(QPointF(rect.x0 - origin.x, rect.y0 - origin.y),
                  QPointF(rect.x1 - origin.x, rect.y1 - origin.y));
}

// The top-left corner of a page in its own space, without loading it.
fz_point pageOrigin(fz_context *ctx, pdf_document *pdf, int page) {
    fz_point origin = {0, 0};
    fz_try(ctx) {
        pdf_obj *object = pdf_lookup_page_obj(ctx, pdf, page);
        fz_rect mediabox;
        fz_matrix ctm;
        pdf_page_obj_transform(ctx, object, &mediabox, &ctm);
        const fz_rect bounds = fz_transform_rect(mediabox, ctm);
        origin = {bounds.x0, bounds.y0};
    }
    fz_catch(ctx) {
        // An unreadable page costs a target its offset and nothing more. Setting the value again
        // is also needed because a local changed inside fz_try is indeterminate after a throw.
        origin = {0, 0};
    }
    return origin;
}

// Keeps text and boxes the same length, one box per UTF-16 unit. A character above U+FFFF, such as
// U+1D400, takes two units and so adds its box twice. Surrogates and values outside Unicode become
// U+FFFD.
void appendChar(PageText *text, int c, const QRectF &box) {
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    char32_t code = char32_t(c);
    const QString units = QString::fromUcs4(&code, 1);
    for (QChar unit : units) {
        text->text.append(unit);
        text->boxes.append(box);
    }
}

// A run of one line of text without a wide gap in it.
struct Piece {
    PageText text;
    QRectF rect;
};

// b follows a on the same printed line: level with it and right of it.
bool onePrintedLine(const QRectF &a, const QRectF &b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    const double height = std::min(a.height(), b.height());
    const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return overlap > height / 2 && b.left() >= a.right() - height / 4;
}

struct RefusedAction {
    fz_rect rect;
    char kind[24];
    char name[32]; // a named command's name
};

// Link annotations whose action the engine does not turn into a link, or
// turns into a file name (a launch): they are kept, so that the reader is
// told why nothing happens, with the action's kind in place of a target.
// Only plain data lives across the calls that may throw.
void refusedActions(fz_context *ctx, pdf_page *page, std::vector<RefusedAction> *out) {
    fz_rect mediabox;
    fz_matrix ctm;
    pdf_page_transform(ctx, page, &mediabox, &ctm);
    pdf_obj *annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
    const int count = std::min(pdf_array_len(ctx, annots), maxLinks);
    for (int i = 0; i < count; ++i) {
        pdf_obj *annot = pdf_array_get(ctx, annots, i);
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link)))
            continue;
        pdf_obj *action = pdf_dict_get(ctx, annot, PDF_NAME(A));
        if (!pdf_is_dict(ctx, action))
            continue;
        pdf_obj *kind = pdf_dict_get(ctx, action, PDF_NAME(S));
        if (pdf_name_eq(ctx, kind, PDF_NAME(GoTo)) || pdf_name_eq(ctx, kind, PDF_NAME(URI)) ||
            pdf_name_eq(ctx, kind, PDF_NAME(GoToR)))
            continue;
        // The engine turns the page-turning commands into links, and drops
        // the others (print, quit, ...).
        pdf_obj *command = pdf_dict_get(ctx, action, PDF_NAME(N));
        const bool named = pdf_name_eq(ctx, kind, PDF_NAME(Named));
        if (named && (pdf_name_eq(ctx, command, PDF_NAME(FirstPage)) ||
                      pdf_name_eq(ctx, command, PDF_NAME(LastPage)) ||
                      pdf_name_eq(ctx, command, PDF_NAME(PrevPage)) ||
                      pdf_name_eq(ctx, command, PDF_NAME(NextPage))))
            continue;
        RefusedAction refused{};
        refused.rect = fz_transform_rect(pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect)), ctm);
        const char *name = pdf_to_name(ctx, kind);
        fz_strlcpy(refused.kind, name && *name ? name : "unknown", sizeof refused.kind);
        if (named)
            fz_strlcpy(refused.name, pdf_to_name(ctx, command), sizeof refused.name);
        out->push_back(refused);
    }
}

struct FoundAnnotation {
    Annotation::Kind kind;
    fz_rect rect;
    const char *text;   // the engine's, alive as long as the page
    const char *author; // the same
};

// The notes a reader meets on the page, read only; hidden ones are left out.
// Only plain data lives across the calls that may throw.
void readAnnotations(fz_context *ctx, pdf_page *page, std::vector<FoundAnnotation> *out) {
    for (pdf_annot *annot = pdf_first_annot(ctx, page); annot && int(out->size()) < maxAnnotations;
         annot = pdf_next_annot(ctx, annot)) {
        Annotation::Kind kind;
        switch (pdf_annot_type(ctx, annot)) {
        case PDF_ANNOT_TEXT:
            kind = Annotation::Kind::Note;
            break;
        case PDF_ANNOT_HIGHLIGHT:
        case PDF_ANNOT_UNDERLINE:
        case PDF_ANNOT_SQUIGGLY:
        case PDF_ANNOT_STRIKE_OUT:
            kind = Annotation::Kind::Markup;
            break;
        case PDF_ANNOT_FREE_TEXT:
            kind = Annotation::Kind::FreeText;
            break;
        default:
            continue;
        }
        if (pdf_annot_flags(ctx, annot) & PDF_ANNOT_IS_HIDDEN)
            continue;
        out->push_back({kind, pdf_bound_annot(ctx, annot), pdf_annot_contents(ctx, annot),
                        pdf_annot_author(ctx, annot)});
    }
}

QString annotationText(const char *text) {
    QString result = QString::fromUtf8(text ? text : "");
    result.truncate(maxAnnotationText);
    // Line ends as the reader's: PDF text may end lines in CR.
    result.replace(u"\r\n"_s, u"\n"_s);
    result.replace(u'\r', u'\n');
    return result.trimmed();
}

// The page an internal link leads to, -1 when none; x and y are set to the
// point on it when the link gives one.
int resolveInternalLink(fz_context *ctx, fz_document *doc, const char *uri, float *x, float *y) {
    // Starts at -1 and returns there on an error, so a broken destination loses its own link
    // without failing the page.
    int target = -1;
    fz_var(target);
    fz_try(ctx) {
        const fz_location location = fz_resolve_link(ctx, doc, uri, x, y);
        if (location.page >= 0)
            target = fz_page_number_from_location(ctx, doc, location);
    }
    fz_catch(ctx) {
        target = -1;
    }
    return target;
}

// How far to the right a glyph drawn from a given origin really reaches.
// The engine sizes a character by its font's own advance, which an embedded
// font may give wider than the widths the page sets the text by; the mark
// then runs past the word. The page's own next origin, or the glyph's
// outline for the last of a run, says where it ends.
struct GlyphReach {
    float y, x; // the origin, as the text extraction computes it
    float right;
    bool operator<(const GlyphReach &other) const {
        return y < other.y || (y == other.y && x < other.x);
    }
};

// Passes text on to the extraction device and notes each glyph's reach.
struct ReachDevice {
    fz_device super;
    fz_device *target;
    std::vector<GlyphReach> *reaches;
};

// A glyph that cannot be measured has an empty box, and keeps the engine's.
// A function of its own, so that no local of the caller's loop lives across
// the engine's setjmp.
fz_rect glyphBounds(fz_context *ctx, fz_font *font, int gid, fz_matrix trm) {
    fz_rect glyph = fz_empty_rect;
    fz_var(glyph);
    fz_try(ctx) {
        glyph = fz_bound_glyph(ctx, font, gid, trm);
    }
    fz_catch(ctx) {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == FZ_ERROR_ABORT)
            fz_rethrow(ctx);
        glyph = fz_empty_rect;
    }
    return glyph;
}

void noteReaches(fz_context *ctx, ReachDevice *dev, const fz_text *text, fz_matrix ctm) {
    bool full = false;
    for (const fz_text_span *span = text->head; span && !full; span = span->next) {
        // Only upright left-to-right text; other text keeps the engine's boxes.
        if (span->wmode || span->trm.b != 0 || span->trm.c != 0 || ctm.b != 0 || ctm.c != 0 ||
            span->trm.a * ctm.a <= 0)
            continue;
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item &item = span->items[i];
            if (item.gid < 0)
                continue;
            fz_matrix tm = span->trm;
            tm.e = item.x;
            tm.f = item.y;
            const fz_matrix trm = fz_concat(tm, ctm);
            const fz_rect glyph = glyphBounds(ctx, span->font, item.gid, trm);
            if (fz_is_empty_rect(glyph) || fz_is_infinite_rect(glyph))
                continue;
            float right = glyph.x1;
            if (i + 1 < span->len && span->items[i + 1].y == item.y) {
                const float next = span->items[i + 1].x * ctm.a + item.y * ctm.c + ctm.e;
                right = std::max(right, next);
            }
            if (dev->reaches->size() >= std::size_t(maxTextUnits)) {
                full = true;
                break;
            }
            bool noted = true;
            try {
                dev->reaches->push_back({trm.f, trm.e, right});
            } catch (const std::bad_alloc &) {
                noted = false;
            }
            if (!noted)
                fz_throw(ctx, FZ_ERROR_MEMORY, "no memory for glyph boxes");
        }
    }
}

void reachFillText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm,
                   fz_colorspace *space, const float *color, float alpha, fz_color_params params) {
    ReachDevice *reach = reinterpret_cast<ReachDevice *>(dev);
    noteReaches(ctx, reach, text, ctm);
    reach->target->fill_text(ctx, reach->target, text, ctm, space, color, alpha, params);
}

void reachStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text,
                     const fz_stroke_state *stroke, fz_matrix ctm, fz_colorspace *space,
                     const float *color, float alpha, fz_color_params params) {
    ReachDevice *reach = reinterpret_cast<ReachDevice *>(dev);
    noteReaches(ctx, reach, text, ctm);
    reach->target->stroke_text(ctx, reach->target, text, stroke, ctm, space, color, alpha, params);
}

void reachClipText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm,
                   fz_rect scissor) {
    ReachDevice *reach = reinterpret_cast<ReachDevice *>(dev);
    noteReaches(ctx, reach, text, ctm);
    reach->target->clip_text(ctx, reach->target, text, ctm, scissor);
}

void reachClipStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text,
                         const fz_stroke_state *stroke, fz_matrix ctm, fz_rect scissor) {
    ReachDevice *reach = reinterpret_cast<ReachDevice *>(dev);
    noteReaches(ctx, reach, text, ctm);
    reach->target->clip_stroke_text(ctx, reach->target, text, stroke, ctm, scissor);
}

void reachIgnoreText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm) {
    ReachDevice *reach = reinterpret_cast<ReachDevice *>(dev);
    noteReaches(ctx, reach, text, ctm);
    reach->target->ignore_text(ctx, reach->target, text, ctm);
}

// The extraction device takes only text; so does this one.
fz_device *newReachDevice(fz_context *ctx, fz_device *target, std::vector<GlyphReach> *reaches) {
    ReachDevice *dev = fz_new_derived_device(ctx, ReachDevice);
    dev->super.fill_text = reachFillText;
    dev->super.stroke_text = reachStrokeText;
    dev->super.clip_text = reachClipText;
    dev->super.clip_stroke_text = reachClipStrokeText;
    dev->super.ignore_text = reachIgnoreText;
    dev->target = target;
    dev->reaches = reaches;
    return &dev->super;
}

// A character's box cut back to where its glyph reaches; never widened.
fz_rect reachedBox(const std::vector<GlyphReach> &reaches, const fz_stext_char *ch) {
    fz_rect box = fz_rect_from_quad(ch->quad);
    const GlyphReach key = {ch->origin.y, ch->origin.x, 0};
    const auto [from, to] = std::equal_range(reaches.cbegin(), reaches.cend(), key);
    if (from == to)
        return box;
    float right = from->right;
    for (auto it = from; it != to; ++it)
        right = std::max(right, it->right);
    if (right > box.x0 && right < box.x1)
        box.x1 = right;
    return box;
}

// What the engine has extracted from a page; the caller drops it.
struct Extracted {
    fz_page *page = nullptr;
    fz_stext_page *text = nullptr;
    fz_link *links = nullptr;
    fz_rect bounds = fz_empty_rect;
    std::vector<GlyphReach> reaches; // sorted
    std::vector<RefusedAction> refused;
    std::vector<FoundAnnotation> annotations;
};

Error extract(fz_context *ctx, fz_document *doc, int page, fz_cookie *cookie, bool withLinks,
              Extracted *out) {
    fz_device *device = nullptr;
    fz_device *reach = nullptr;
    Error error;
    fz_var(device);
    fz_var(reach);
    fz_try(ctx) {
        out->page = fz_load_page(ctx, doc, page);
        out->bounds = fz_bound_page(ctx, out->page);
        out->text = fz_new_stext_page(ctx, out->bounds);
        // Characters outside the page are not part of what the reader sees.
        fz_stext_options options = {};
        options.flags = FZ_STEXT_MEDIABOX_CLIP;
        device = fz_new_stext_device(ctx, out->text, &options);
        reach = newReachDevice(ctx, device, &out->reaches);
        fz_run_page(ctx, out->page, reach, fz_identity, cookie);
        fz_close_device(ctx, reach);
        fz_close_device(ctx, device);
        std::sort(out->reaches.begin(), out->reaches.end());
        if (withLinks) {
            out->links = fz_load_links(ctx, out->page);
            if (pdf_page *pdfPage = pdf_page_from_fz_page(ctx, out->page)) {
                refusedActions(ctx, pdfPage, &out->refused);
                // A note that cannot be read costs the page none of its text.
                fz_try(ctx) {
                    readAnnotations(ctx, pdfPage, &out->annotations);
                }
                fz_catch(ctx) {
                    fz_warn(ctx, "notes left out: %s", fz_caught_message(ctx));
                }
            }
        }
    }
    fz_always(ctx) {
        fz_drop_device(ctx, reach);
        fz_drop_device(ctx, device);
    }
    fz_catch(ctx) {
        error = caughtError(ctx, ErrorKind::Failed);
    }
    return error;
}

void drop(fz_context *ctx, Extracted *extracted) {
    fz_drop_link(ctx, extracted->links);
    fz_drop_stext_page(ctx, extracted->text);
    fz_drop_page(ctx, extracted->page);
}

} // namespace

// Gives -1,-1 for "no point on the page", so real points are clamped at 0 to keep the two apart: x
// = 5 with an origin at 10 gives 0, not -5.
QPointF shownTarget(fz_context *ctx, pdf_document *pdf, int page, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return {-1, -1};
    const fz_point origin = pageOrigin(ctx, pdf, page);
    return {std::max(0.0, double(x - origin.x)), std::max(0.0, double(y - origin.y))};
}

Error Document::pageContent(const ThreadContext &tc, int page, Cookie *cookie, QSizeF *size,
                            PageText *text, QList<Link> *links,
                            QList<Annotation> *annotations) const {
    fz_context *ctx = tc.get();
    if (!ctx)
        return {ErrorKind::OutOfMemory, u"no context"_s};
    if (page < 0 || page >= pageCount_)
        return {ErrorKind::Failed, u"no page %1"_s.arg(page)};
    pdf_document *pdf = reinterpret_cast<pdf_document *>(doc_);
    fz_cookie *raw = cookie ? static_cast<fz_cookie *>(cookie->raw()) : nullptr;

    Extracted extracted;
    Error error = checkPageContents(tc, page, cookie);
    if (!error.ok())
        return error;
    error = extract(ctx, doc_, page, raw, links != nullptr, &extracted);
    if (error.ok() && cookie && cookie->isAborted())
        error = {ErrorKind::Aborted, u"aborted"_s};
    const fz_rect bounds = extracted.bounds;
    const fz_point origin = {bounds.x0, bounds.y0};

    // Walking what was extracted throws no more.
    PageText result;
    if (error.ok()) {
        // The engine gives lines in the order the page draws them, which
        // may go across both columns line by line: they are cut into pieces
        // at wide gaps and put in reading order by their boxes.
        std::vector<Piece> pieces;
        qsizetype units = 0;
        for (fz_stext_block *block = extracted.text->first_block; block && units < maxTextUnits;
             block = block->next) {
            if (block->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line *line = block->u.t.first_line; line && units < maxTextUnits;
                 line = line->next) {
                const double height = line->bbox.y1 - line->bbox.y0;
                Piece piece;
                for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
                    const QRectF box = shownRect(reachedBox(extracted.reaches, ch), origin);
                    // A space the engine put into a wide gap, or the gap itself.
                    const bool gap = !piece.rect.isEmpty() && !box.isEmpty() &&
                                     ((ch->c == ' ' && box.width() > height) ||
                                      box.left() - piece.rect.right() > height);
                    if (gap) {
                        units += piece.text.text.size() + 1;
                        pieces.push_back(std::move(piece));
                        piece = {};
                        if (ch->c == ' ')
                            continue;
                    }
                    appendChar(&piece.text, ch->c, box);
                    if (!box.isEmpty())
                        piece.rect = piece.rect.isEmpty() ? box : piece.rect.united(box);
                }
                if (!piece.text.text.isEmpty()) {
                    units += piece.text.text.size() + 1;
                    pieces.push_back(std::move(piece));
                }
            }
        }
        QList<QRectF> rects;
        rects.reserve(qsizetype(pieces.size()));
        for (const Piece &piece : pieces)
            rects.append(piece.rect);
        for (const QList<int> &column : ReadingOrder(rects)) {
            if (!result.text.isEmpty())
                result.columnStarts.append(result.text.size());
            QRectF previous;
            for (int i : column) {
                const Piece &piece = pieces[std::size_t(i)];
                // Pieces of one printed line read one after the other are
                // one line again, a wide space between them.
                if (onePrintedLine(previous, piece.rect)) {
                    result.text.back() = u' ';
                }
                result.text.append(piece.text.text);
                result.boxes.append(piece.text.boxes);
                result.text.append(u'\n');
                result.boxes.append(QRectF());
                previous = piece.rect;
            }
        }
    }

    repairCyrillicLines(&result.text);

    QList<Link> found;
    if (error.ok() && links) {
        for (const RefusedAction &action : extracted.refused) {
            Link link;
            link.rect = shownRect(action.rect, origin);
            link.uri = QString::fromLatin1(action.kind).toLower() + u':' +
                       QString::fromLatin1(action.name);
            if (!link.rect.isEmpty())
                found.append(link);
        }
        const qsizetype refusedCount = found.size();
        for (fz_link *link = extracted.links; link && found.size() < maxLinks; link = link->next) {
            const QRectF rect = shownRect(link->rect, origin);
            if (rect.isEmpty() || !link->uri)
                continue;
            // Already listed under its action's own kind.
            const auto same = [&rect](const Link &other) {
                return (other.rect.center() - rect.center()).manhattanLength() < 0.5;
            };
            if (std::any_of(found.cbegin(), found.cbegin() + refusedCount, same))
                continue;
            if (fz_is_external_link(ctx, link->uri)) {
                found.append({rect, QString::fromUtf8(link->uri), -1, {-1, -1}});
                continue;
            }
            float x = NAN;
            float y = NAN;
            const int target = resolveInternalLink(ctx, doc_, link->uri, &x, &y);
            if (target >= 0 && target < pageCount_)
                found.append({rect, QString(), target, shownTarget(ctx, pdf, target, x, y)});
        }
    }
    QList<Annotation> notes;
    if (error.ok() && annotations) {
        for (const FoundAnnotation &found : extracted.annotations) {
            const QRectF rect = shownRect(found.rect, origin);
            if (!rect.isEmpty())
                notes.append(
                    {found.kind, rect, annotationText(found.text), annotationText(found.author)});
        }
    }
    drop(ctx, &extracted);
    if (!error.ok())
        return error;
    if (size)
        *size = QSizeF(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
    if (text)
        *text = std::move(result);
    if (links)
        *links = std::move(found);
    if (annotations)
        *annotations = std::move(notes);
    return {};
}

} // namespace viewer::engine::mupdf
