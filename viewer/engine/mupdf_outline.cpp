// SPDX-License-Identifier: AGPL-3.0-or-later
// The bookmarks of a document, read within bounds: a hostile outline cannot
// make the reply grow without bound.

#include "viewer/engine/mupdf_document.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace viewer::engine::mupdf {

namespace {

// At most maxOutlineTitle characters of the first bytes of a title, on one
// line; "…" ends one cut short.
QString boundedTitle(const char *utf8, std::size_t bytes, bool longer) {
    QString title = QString::fromUtf8(utf8, qsizetype(bytes)).simplified();
    if (!longer && title.size() <= maxOutlineTitle)
        return title;
    title.truncate(std::min<qsizetype>(title.size(), maxOutlineTitle - 1));
    if (!title.isEmpty() && title.back().isHighSurrogate())
        title.chop(1);
    return title + u'…';
}

// Enough bytes of a title for maxOutlineTitle characters in any script.
constexpr std::size_t titleBytes = std::size_t(maxOutlineTitle) * 4 + 8;

// One bookmark of a PDF as read, plain data across the calls that may throw:
// next and first are kept (and dropped by the reader).
struct PdfOutlineItem {
    pdf_obj *next = nullptr;
    pdf_obj *first = nullptr;
    char title[titleBytes] = {};
    std::size_t titleLength = 0; // of the whole title
    char *uri = nullptr;         // an address outside the document; fz_free
    int page = -1;
    float x = NAN;
    float y = NAN;
};

bool readPdfOutlineItem(fz_context *ctx, pdf_document *pdf, pdf_obj *object, PdfOutlineItem *item) {
    char *link = nullptr;
    bool read = true;
    fz_var(link);
    fz_try(ctx) {
        item->next = pdf_keep_obj(ctx, pdf_dict_get(ctx, object, PDF_NAME(Next)));
        item->first = pdf_keep_obj(ctx, pdf_dict_get(ctx, object, PDF_NAME(First)));
        // Decoded once per string object, however many entries share it.
        const char *title = pdf_dict_get_text_string(ctx, object, PDF_NAME(Title));
        item->titleLength = strlen(title);
        fz_strlcpy(item->title, title, sizeof item->title);
        pdf_obj *dest = pdf_dict_get(ctx, object, PDF_NAME(Dest));
        if (dest)
            link = pdf_parse_link_dest(ctx, pdf, dest);
        else if (pdf_obj *action = pdf_dict_get(ctx, object, PDF_NAME(A)))
            link = pdf_parse_link_action(ctx, pdf, action, -1);
        if (link && fz_is_external_link(ctx, link))
            item->uri = std::exchange(link, nullptr);
        else if (link)
            item->page = pdf_resolve_link(ctx, pdf, link, &item->x, &item->y);
    }
    fz_always(ctx) {
        fz_free(ctx, link);
    }
    fz_catch(ctx) {
        read = false;
    }
    return read;
}

} // namespace

// Read through the objects rather than asked of the engine whole: its own
// loader recurses once per level, and a few hundred thousand levels end the
// process. Depth first without recursion; the bounds and the objects seen
// stop a deep, wide or looping outline.
Error Document::outline(const ThreadContext &tc, QList<OutlineEntry> *entries, bool *cut) const {
    fz_context *ctx = tc.get();
    if (!ctx)
        return {ErrorKind::OutOfMemory, u"no context"_s};
    pdf_document *pdf = pdf_specifics(ctx, doc_);
    if (!pdf)
        return otherOutline(tc, entries, cut);
    pdf_obj *top = nullptr;
    Error error;
    fz_var(top);
    fz_try(ctx) {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
        top = pdf_keep_obj(
            ctx, pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(Outlines)), PDF_NAME(First)));
    }
    fz_catch(ctx) {
        error = caughtError(ctx, ErrorKind::Failed);
    }
    if (!error.ok())
        return error;

    QList<OutlineEntry> result;
    bool shortened = false;
    std::vector<std::pair<pdf_obj *, int>> pending;
    try {
        std::unordered_set<int> seen;
        qsizetype textUnits = 0;
        if (top)
            pending.emplace_back(top, 0);
        while (!pending.empty()) {
            auto [object, depth] = pending.back();
            pending.pop_back();
            const int number = pdf_is_indirect(ctx, object) ? pdf_to_num(ctx, object) : 0;
            const bool again = number > 0 && !seen.insert(number).second;
            if (again || result.size() >= maxOutlineEntries) {
                pdf_drop_obj(ctx, object);
                shortened = true;
                if (again)
                    continue;
                break;
            }
            PdfOutlineItem item;
            const bool read = readPdfOutlineItem(ctx, pdf, object, &item);
            pdf_drop_obj(ctx, object);
            if (!read) {
                pdf_drop_obj(ctx, item.next);
                pdf_drop_obj(ctx, item.first);
                fz_free(ctx, item.uri);
                shortened = true;
                continue;
            }
            OutlineEntry entry;
            entry.title = boundedTitle(item.title, std::min(item.titleLength, titleBytes - 1),
                                       item.titleLength >= titleBytes);
            entry.depth = depth;
            if (item.uri) {
                entry.uri = QString::fromUtf8(item.uri, qsizetype(strnlen(item.uri, 16384)));
                fz_free(ctx, item.uri);
            }
            if (item.page >= 0 && item.page < pageCount_) {
                entry.page = item.page;
                entry.target = shownTarget(ctx, pdf, entry.page, item.x, item.y);
            }
            if (item.next)
                pending.emplace_back(item.next, depth);
            if (item.first && depth + 1 < maxOutlineDepth) {
                pending.emplace_back(item.first, depth + 1);
            } else if (item.first) {
                pdf_drop_obj(ctx, item.first);
                shortened = true;
            }
            textUnits += entry.title.size() + entry.uri.size();
            if (textUnits > maxOutlineTextUnits) {
                shortened = true;
                break;
            }
            result.append(std::move(entry));
        }
    } catch (const std::bad_alloc &) {
        error = {ErrorKind::OutOfMemory, u"bookmarks"_s};
    }
    for (const auto &[object, depth] : pending)
        pdf_drop_obj(ctx, object);
    if (!error.ok())
        return error;
    *entries = std::move(result);
    *cut = shortened;
    return {};
}

// The bookmarks of a document of another kind, through the engine's loader
// (those kinds keep them shallow), within the same bounds.
Error Document::otherOutline(const ThreadContext &tc, QList<OutlineEntry> *entries,
                             bool *cut) const {
    fz_context *ctx = tc.get();
    fz_outline *root = nullptr;
    Error error;
    fz_var(root);
    fz_try(ctx) {
        root = fz_load_outline(ctx, doc_);
    }
    fz_catch(ctx) {
        error = caughtError(ctx, ErrorKind::Failed);
    }
    if (!error.ok())
        return error;

    QList<OutlineEntry> result;
    bool shortened = false;
    qsizetype textUnits = 0;
    std::vector<std::pair<fz_outline *, int>> pending;
    if (root)
        pending.emplace_back(root, 0);
    while (!pending.empty()) {
        if (result.size() >= maxOutlineEntries) {
            shortened = true;
            break;
        }
        const auto [item, depth] = pending.back();
        pending.pop_back();
        if (item->next)
            pending.emplace_back(item->next, depth);
        if (item->down && depth + 1 < maxOutlineDepth)
            pending.emplace_back(item->down, depth + 1);
        else if (item->down)
            shortened = true;
        OutlineEntry entry;
        const char *title = item->title ? item->title : "";
        const std::size_t length = strnlen(title, titleBytes);
        entry.title = boundedTitle(title, std::min(length, titleBytes - 1), length >= titleBytes);
        entry.depth = depth;
        if (item->page.chapter == 0 && item->page.page >= 0 && item->page.page < pageCount_)
            entry.page = item->page.page;
        textUnits += entry.title.size();
        if (textUnits > maxOutlineTextUnits) {
            shortened = true;
            break;
        }
        result.append(entry);
    }
    fz_drop_outline(ctx, root);
    *entries = std::move(result);
    *cut = shortened;
    return {};
}

} // namespace viewer::engine::mupdf
