#pragma once

#include "viewer/engine/engine_types.h"

#include <QListView>

namespace viewer {

namespace engine {
class DocumentEngine;
}
class ThumbnailModel;

// A column of small pictures of the pages, shown beside them: the page the
// reader is on is marked, a click or Enter on a picture goes to its page.
// Only the pictures on screen are drawn, after everything else the pages need.
class ThumbnailStrip : public QListView {
    Q_OBJECT
public:
    explicit ThumbnailStrip(engine::DocumentEngine *engine, QWidget *parent = nullptr);
    ~ThumbnailStrip() override;

    ThumbnailModel *thumbnails() const { return model_; }

    void showDocument(engine::DocumentId document, int pageCount, QSizeF firstPageSize);
    void clear();
    engine::DocumentId document() const;
    void setCurrentPage(int page);
    // The pictures turned as the pages are, clockwise.
    void setQuarterTurns(int turns);
    int quarterTurns() const { return quarterTurns_; }

    QSize sizeHint() const override;

signals:
    void pageChosen(int page);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Tells the model which rows are on screen, once per turn of the event loop.
    void scheduleWanted();
    void updateWanted();

    ThumbnailModel *model_ = nullptr;
    int quarterTurns_ = 0;
    bool wantedScheduled_ = false;
};

} // namespace viewer
