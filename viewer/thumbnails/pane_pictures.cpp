/*
 * Puts a strip of page pictures beside the pages and keeps it in step with the document model. The
 * constructor rebuilds the layout and wires the signals; after that, update() decides which
 * document the strip holds and whether it is visible, while model changes pass on page and turn.
 * The toggle is only read here, so update() has to be called after it changes.
 */
#include "viewer/thumbnails/pane_pictures.h"

#include "viewer/document/document_model.h"
#include "viewer/thumbnails/thumbnail_strip.h"

#include <QAction>
#include <QSplitter>

using namespace Qt::StringLiterals;

namespace viewer {

PanePictures::PanePictures(engine::DocumentEngine *engine, DocumentModel *model, QWidget *pages,
                           QSplitter *splitter, QAction *toggle)
    : QObject(splitter)
    , model_(model)
    , toggle_(toggle) {
    auto *beside = new QSplitter(Qt::Horizontal);
    beside->setObjectName(u"PagesSplitter"_s);
    beside->setChildrenCollapsible(false);
    // The pictures go beside the framed pages, inside the bookmarks' splitter.
    splitter->replaceWidget(splitter->indexOf(pages), beside);
    strip_ = new ThumbnailStrip(engine, beside);
    strip_->hide();
    beside->addWidget(strip_);
    beside->addWidget(pages);
    // replaceWidget() left pages without a parent, and changing a widget's parent hides it, so it
    // is shown again explicitly.
    pages->show();
    // Extra width goes to the pages; the strip keeps its own.
    beside->setStretchFactor(0, 0);
    beside->setStretchFactor(1, 1);

    connect(model_, &DocumentModel::changed, strip_, [this](DocumentModel::Changes what) {
        if (strip_->document() != model_->document())
            return; // the pictures wait for the first page
        if (what & DocumentModel::Page)
            strip_->setCurrentPage(model_->currentPage());
        if (what & DocumentModel::Rotation)
            strip_->setQuarterTurns(model_->place().quarterTurns);
    });
    connect(strip_, &ThumbnailStrip::pageChosen, this, &PanePictures::pageChosen);
}

void PanePictures::update(bool shown, bool firstPaintAwaited) {
    if (!shown) {
        strip_->clear();
    } else if (toggle_->isChecked() && strip_->document() != model_->document() &&
               !firstPaintAwaited) {
        // Only while the reader wants them: a hidden strip is not kept up.
        strip_->showDocument(model_->document(), model_->pageCount(), model_->firstPageSize());
        // Changes made before the strip had this document were skipped, so turn and page are set
        // here.
        strip_->setQuarterTurns(model_->place().quarterTurns);
        strip_->setCurrentPage(model_->currentPage());
    }
    strip_->setVisible(shown && toggle_->isChecked());
}

} // namespace viewer
