#pragma once

#include <QObject>

class QAction;
class QSplitter;
class QWidget;

namespace viewer {

namespace engine {
class DocumentEngine;
}
class DocumentModel;
class ThumbnailStrip;

// The strip of page pictures beside the pages, in the place the pages had:
// follows the document model's document, page and turn, and shows while its
// toolbar button is checked and a document is on screen.
class PanePictures : public QObject {
    Q_OBJECT
public:
    // pages: the framed page view, taken out of splitter for the strip
    // beside it; toggle: the toolbar's button.
    PanePictures(engine::DocumentEngine *engine, DocumentModel *model, QWidget *pages,
                 QSplitter *splitter, QAction *toggle);

    ThumbnailStrip *strip() const { return strip_; }
    // shown: a document is on screen; firstPaintAwaited: its first page is
    // not yet, and the pictures wait for it.
    void update(bool shown, bool firstPaintAwaited);

signals:
    void pageChosen(int page);

private:
    DocumentModel *const model_;
    QAction *const toggle_;
    ThumbnailStrip *strip_ = nullptr;
};

} // namespace viewer
