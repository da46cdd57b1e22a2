#include "viewer/thumbnails/pane_pictures.h"

#include "viewer/page/page_view.h"
#include "viewer/thumbnails/thumbnail_strip.h"

#include <QAction>
#include <QSplitter>

using namespace Qt::StringLiterals;

namespace viewer {

PanePictures::PanePictures(engine::DocumentEngine *engine, PageView *view, QWidget *pages,
                           QSplitter *splitter, QAction *toggle)
    : QObject(splitter)
    , view_(view)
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
    pages->show();
    beside->setStretchFactor(0, 0);
    beside->setStretchFactor(1, 1);

    connect(view, &PageView::currentPageChanged, strip_, &ThumbnailStrip::setCurrentPage);
    connect(view, &PageView::rotationChanged, strip_,
            [this](int degrees) { strip_->setQuarterTurns(degrees / 90); });
    connect(strip_, &ThumbnailStrip::pageChosen, this, &PanePictures::pageChosen);
}

void PanePictures::update(bool shown, bool firstPaintAwaited) {
    if (!shown) {
        strip_->clear();
    } else if (strip_->document() != view_->document() && !firstPaintAwaited) {
        strip_->showDocument(view_->document(), view_->pageCount(), view_->pagePoints(0));
        strip_->setQuarterTurns(view_->rotation() / 90);
        strip_->setCurrentPage(view_->currentPage());
    }
    strip_->setVisible(shown && toggle_->isChecked());
}

} // namespace viewer
