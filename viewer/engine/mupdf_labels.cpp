// SPDX-License-Identifier: AGPL-3.0-or-later
// The page labels of a document: its /PageLabels number tree, which the
// engine has no call for, read through its object API.

#include "viewer/engine/mupdf_document.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <utility>
#include <vector>

namespace viewer::engine::mupdf {

namespace {

// A hostile tree cannot make the reply grow without bound, nor loop.
constexpr int maxLabelRanges = 10000;
constexpr int maxTreeDepth = 32;

PageLabelRange::Style style(fz_context *ctx, pdf_obj *name) {
    using Style = PageLabelRange::Style;
    const char *s = pdf_to_name(ctx, name);
    if (!s || !s[0] || s[1])
        return Style::None;
    switch (s[0]) {
    case 'D':
        return Style::Decimal;
    case 'R':
        return Style::UpperRoman;
    case 'r':
        return Style::LowerRoman;
    case 'A':
        return Style::UpperLetter;
    case 'a':
        return Style::LowerLetter;
    default:
        return Style::None;
    }
}

// Each step below reads in a protected call of its own, holding no object
// with a destructor, and writes only through its out parameter.

struct Node {
    pdf_obj *nums = nullptr;
    pdf_obj *kids = nullptr;
    int numbers = 0;
    int children = 0;
};

// False for what is not a node, a node seen before (a loop) or one that
// cannot be read; a node read is marked.
bool readNode(fz_context *ctx, pdf_obj *node, bool withKids, Node *out) {
    bool read = false;
    fz_var(read);
    fz_try(ctx) {
        if (pdf_is_dict(ctx, node) && !pdf_mark_obj(ctx, node)) {
            read = true;
            out->nums = pdf_dict_get(ctx, node, PDF_NAME(Nums));
            out->numbers = pdf_array_len(ctx, out->nums);
            out->kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            out->children = withKids ? pdf_array_len(ctx, out->kids) : 0;
        }
    }
    fz_catch(ctx) {
        out->numbers = 0;
        out->children = 0;
    }
    return read;
}

struct Entry {
    int first = 0;
    int start = 1;
    pdf_obj *kind = nullptr;
    const char *prefix = nullptr; // the engine's, while the document is open
};

bool readEntry(fz_context *ctx, pdf_obj *nums, int i, Entry *out) {
    bool read = false;
    fz_var(read);
    fz_try(ctx) {
        pdf_obj *label = pdf_array_get(ctx, nums, i + 1);
        if (pdf_is_int(ctx, pdf_array_get(ctx, nums, i)) && pdf_is_dict(ctx, label)) {
            out->first = pdf_array_get_int(ctx, nums, i);
            out->kind = pdf_dict_get(ctx, label, PDF_NAME(S));
            out->prefix = pdf_to_text_string(ctx, pdf_dict_get(ctx, label, PDF_NAME(P)));
            pdf_obj *start = pdf_dict_gets(ctx, label, "St");
            out->start = pdf_is_int(ctx, start) ? pdf_to_int(ctx, start) : 1;
            read = true;
        }
    }
    fz_catch(ctx) {
        read = false;
    }
    return read;
}

pdf_obj *kidAt(fz_context *ctx, pdf_obj *kids, int i) {
    pdf_obj *kid = nullptr;
    fz_var(kid);
    fz_try(ctx) {
        kid = pdf_array_get(ctx, kids, i);
    }
    fz_catch(ctx) {
        kid = nullptr;
    }
    return kid;
}

void unmark(fz_context *ctx, pdf_obj *node) {
    fz_try(ctx) {
        pdf_unmark_obj(ctx, node);
    }
    fz_catch(ctx) {}
}

// The ranges of the tree's leaves, depth first; a node that cannot be read is
// left out.
void readTree(fz_context *ctx, pdf_obj *root, QList<PageLabelRange> *ranges) {
    std::vector<std::pair<pdf_obj *, int>> pending{{root, 0}};
    std::vector<pdf_obj *> marked;
    int visited = 0;
    while (!pending.empty() && ranges->size() < maxLabelRanges && ++visited < maxLabelRanges) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        Node read;
        if (!readNode(ctx, node, depth + 1 < maxTreeDepth, &read))
            continue;
        marked.push_back(node);
        for (int i = 0; i + 1 < read.numbers && ranges->size() < maxLabelRanges; i += 2) {
            Entry entry;
            if (readEntry(ctx, read.nums, i, &entry))
                ranges->append({entry.first, style(ctx, entry.kind),
                                QString::fromUtf8(entry.prefix ? entry.prefix : ""), entry.start});
        }
        // Last first, so that the first kid is read first.
        for (int i = read.children - 1; i >= 0; --i) {
            if (pdf_obj *kid = kidAt(ctx, read.kids, i))
                pending.emplace_back(kid, depth + 1);
        }
    }
    for (pdf_obj *node : marked)
        unmark(ctx, node);
}

} // namespace

PageLabels Document::readPageLabels(fz_context *ctx, pdf_document *pdf, int pageCount) {
    QList<PageLabelRange> ranges;
    pdf_obj *tree = nullptr;
    fz_var(tree);
    fz_try(ctx) {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
        tree = pdf_dict_gets(ctx, root, "PageLabels");
    }
    fz_catch(ctx) {
        tree = nullptr; // a damaged catalogue: the pages keep their numbers
    }
    if (tree)
        readTree(ctx, tree, &ranges);
    return NormalizedPageLabels(std::move(ranges), pageCount);
}

} // namespace viewer::engine::mupdf
