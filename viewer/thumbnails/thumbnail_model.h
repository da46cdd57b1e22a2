#pragma once

#include "viewer/engine/engine_types.h"
#include "viewer/page/render_cache.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>

#include <map>
#include <memory>
#include <set>

namespace viewer {

namespace engine {
class DocumentEngine;
class ReplyHandle;
} // namespace engine

// The small pictures of a document's pages, one row per page: drawn by the
// engine at the lowest priority of the pages' work, only for the rows the
// strip has on screen, each with an id of its own. No widget: which pictures
// are wanted, asked for, drawn or failed can be checked without one.
class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ImageRole = Qt::UserRole + 1, // QImage, null while not drawn
        CurrentRole,                  // bool: the page the reader is on
        FailedRole,                   // bool: the page could not be drawn
    };

    explicit ThumbnailModel(engine::DocumentEngine *engine, QObject *parent = nullptr);
    ~ThumbnailModel() override;

    // Each picture fits box (logical pixels) at pixelRatio device pixels to one.
    void setBox(QSize box, double pixelRatio);
    QSize box() const { return box_; }

    // Rows for the pages of a document; the first page's size (points,
    // upright) sets the scale of them all.
    void showDocument(engine::DocumentId document, int pageCount, QSizeF firstPageSize);
    void clear();
    engine::DocumentId document() const { return document_; }

    void setCurrentPage(int page);
    int currentPage() const { return current_; }

    // Rows [first, last] are on screen (first > last: none): their missing
    // pictures are asked for, those under way and no longer on screen are
    // cancelled.
    void setVisibleRows(int first, int last);
    // Pages whose pictures were asked for since the document was shown.
    const std::set<int> &requestedPages() const { return requested_; }
    int pendingCount() const { return int(pending_.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void onRendered(int page, const engine::RenderReply &reply);
    void cancelAll();
    int scaleKey() const;
    TileKey keyOf(int page) const;

    engine::DocumentEngine *const engine_;
    engine::DocumentId document_ = 0;
    int pageCount_ = 0;
    QSizeF firstPageSize_;
    QSize box_{96, 128};
    double pixelRatio_ = 1;
    int current_ = -1;
    mutable RenderCache cache_;
    // By page; dropping a handle cancels its drawing.
    std::map<int, std::unique_ptr<engine::ReplyHandle>> pending_;
    QHash<int, engine::FailureCause> failed_; // by page
    QSet<int> retried_;
    std::set<int> requested_;
    int firstVisible_ = 0; // as last set, for asking again
    int lastVisible_ = -1;
};

} // namespace viewer
