/*
 * Shows the page pictures in a scrolling list and tells the model which rows are on screen.
 * Scrolling, resizing, showing and a model reset all go through scheduleWanted(), which gathers
 * them into one updateWanted() on the next turn of the event loop; hiding cancels the requests at
 * once. The delegate paints what the model has at that moment, a blank page if there is no picture
 * yet, and turns the upright picture itself, so a rotation needs no new rendering. Clicks and
 * Enter leave as pageChosen; moving the pages is up to the receiver.
 */
#include "viewer/thumbnails/thumbnail_strip.h"

#include "viewer/page/page_layout.h"
#include "viewer/thumbnails/thumbnail_model.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// Used above the picture, between picture and number, and below the number, hence three times in
// the cell's height and twice in its width.
constexpr int padding = 6;
constexpr QSize pictureBox(96, 128);

// A picture in its box with the page number under it; the reader's page
// framed and its number on the selection colour.
class ThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit ThumbnailDelegate(ThumbnailStrip *strip)
        : QStyledItemDelegate(strip)
        , strip_(strip) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        // With a font 16 pixels high a cell is 108 x 162: 96 + 12 wide and 128 + 16 + 18 high. It
        // depends on no index, which setUniformItemSizes() and the row arithmetic in
        // updateWanted() rely on.
        return {pictureBox.width() + 2 * padding,
                pictureBox.height() + option.fontMetrics.height() + 3 * padding};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        painter->save();
        const QPalette &palette = option.palette;
        const bool current = index.data(ThumbnailModel::CurrentRole).toBool();
        const QRect cell = option.rect;
        const QRect box(cell.left() + (cell.width() - pictureBox.width()) / 2, cell.top() + padding,
                        pictureBox.width(), pictureBox.height());

        const QImage image = index.data(ThumbnailModel::ImageRole).value<QImage>();
        const int turns = strip_->quarterTurns();
        // Until a picture arrives a sheet of 1 to 1.414 stands in, 96 x 135.7, which the fit below
        // brings down to about 90.5 x 128.
        QSizeF upright = image.isNull() ? QSizeF(pictureBox.width(), pictureBox.width() * 1.414)
                                        : image.deviceIndependentSize();
        const QSizeF shown = turns % 2 ? upright.transposed() : upright;
        // The model fits the upright page into the box, so a turned one may be too wide. A 96 x
        // 124 picture turned once is 124 x 96, gets a fit of 0.774 and is shown at 96 x 74.3. The
        // 1.0 keeps small pictures from being enlarged.
        const double fit =
            std::min({1.0, box.width() / shown.width(), box.height() / shown.height()});
        const QSizeF size = shown * fit;
        const QRectF page(box.left() + (box.width() - size.width()) / 2,
                          box.top() + (box.height() - size.height()) / 2, size.width(),
                          size.height());
        // One pixel more on each side than the white page, which leaves a thin edge around it.
        painter->fillRect(page.adjusted(-1, -1, 1, 1), palette.color(QPalette::Shadow));
        painter->fillRect(page, Qt::white);
        if (!image.isNull()) {
            // From here on upright is the unturned size after fitting, the rectangle in which the
            // image is drawn before the turn.
            upright *= fit;
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            // The left factor applies first: the picture is turned, then moved to the page's
            // corner. Passing true puts this in front of the painter's own transform instead of
            // replacing it.
            painter->setTransform(PageLayout::turn(turns, upright) *
                                      QTransform::fromTranslate(page.left(), page.top()),
                                  true);
            painter->drawImage(QRectF(QPointF(), upright), image);
            // The frame and the number below are given in cell coordinates, so the turn must not
            // be in force for them.
            painter->resetTransform();
        } else if (index.data(ThumbnailModel::FailedRole).toBool()) {
            painter->setPen(QColor(0x88, 0x88, 0x88));
            painter->drawText(page, Qt::AlignCenter, u"?"_s);
        }
        if (current) {
            painter->setPen(QPen(palette.color(QPalette::Highlight), 3));
            // A pen 3 wide, centred 2.5 pixels outside the page, covers from 1 to 4 pixels out:
            // the thin edge stays visible, and the frame stays within the padding of 6.
            painter->drawRect(page.adjusted(-2.5, -2.5, 2.5, 2.5));
        }

        const QString number = index.data(Qt::DisplayRole).toString();
        const QFontMetrics metrics = option.fontMetrics;
        const QRect label(cell.left(), box.bottom() + padding, cell.width(), metrics.height());
        if (current) {
            const int width = metrics.horizontalAdvance(number) + 2 * padding;
            const QRect badge(label.center().x() - width / 2, label.top(), width, label.height());
            painter->fillRect(badge, palette.color(QPalette::Highlight));
            painter->setPen(palette.color(QPalette::HighlightedText));
        } else {
            painter->setPen(palette.color(QPalette::Text));
        }
        painter->drawText(label, Qt::AlignCenter, number);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
            // drawRect() with a pen of width 1 reaches one pixel past the rectangle's width and
            // height, so -2 on the far sides matches the margin of 1 on the near ones.
            painter->drawRect(cell.adjusted(1, 1, -2, -2));
        }
        painter->restore();
    }

private:
    ThumbnailStrip *const strip_;
};

} // namespace

ThumbnailStrip::ThumbnailStrip(engine::DocumentEngine *engine, QWidget *parent)
    : QListView(parent)
    , model_(new ThumbnailModel(engine, this)) {
    setObjectName(u"ThumbnailStrip"_s);
    setAccessibleName(u"Миниатюры страниц"_s);
    setModel(model_);
    setItemDelegate(new ThumbnailDelegate(this));
    // updateWanted() takes the height of row 0 for all the rows, so the items must stay uniform
    // and without spacing.
    setUniformItemSizes(true);
    setSpacing(0);
    // The reader's page is marked by the delegate through CurrentRole; a selection would be a
    // second, competing mark.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width steady, and sizeHint() counts it in.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setBackgroundRole(QPalette::Dark);
    viewport()->setBackgroundRole(QPalette::Dark);
    verticalScrollBar()->setSingleStep(40);
    model_->setBox(pictureBox, devicePixelRatioF());
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit pageChosen(index.row());
    });
    // A new document may bring neither a scroll nor a resize, so the reset has to ask for the
    // first pictures itself.
    connect(model_, &QAbstractItemModel::modelReset, this, &ThumbnailStrip::scheduleWanted);
}

ThumbnailStrip::~ThumbnailStrip() = default;

QSize ThumbnailStrip::sizeHint() const {
    return {pictureBox.width() + 2 * padding + verticalScrollBar()->sizeHint().width() +
                2 * frameWidth(),
            QListView::sizeHint().height()};
}

void ThumbnailStrip::showDocument(engine::DocumentId document, int pageCount,
                                  QSizeF firstPageSize) {
    model_->showDocument(document, pageCount, firstPageSize);
}

void ThumbnailStrip::clear() {
    model_->clear();
}

engine::DocumentId ThumbnailStrip::document() const {
    return model_->document();
}

void ThumbnailStrip::setCurrentPage(int page) {
    model_->setCurrentPage(page);
    const QModelIndex index = model_->index(page);
    // Page -1, or one past the end, has no index: the old mark is taken off, but the strip does
    // not scroll.
    if (!index.isValid())
        return;
    // The keyboard starts from the reader's page; the strip scrolls to it.
    setCurrentIndex(index);
    scrollTo(index);
}

void ThumbnailStrip::setQuarterTurns(int turns) {
    if (turns == quarterTurns_)
        return;
    quarterTurns_ = turns;
    // The model is not told, since its pictures stay upright and paint() turns them.
    viewport()->update();
}

void ThumbnailStrip::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        emit pageChosen(currentIndex().row());
        // Handled here and not passed on, so the base class does not act on the same key press.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ThumbnailStrip::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    scheduleWanted();
}

void ThumbnailStrip::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    scheduleWanted();
}

void ThumbnailStrip::showEvent(QShowEvent *event) {
    QListView::showEvent(event);
    // The pixel ratio may have changed while the strip was hidden, for instance on another screen.
    // With the same ratio setBox() returns at once and the pictures are kept.
    model_->setBox(pictureBox, devicePixelRatioF());
    scheduleWanted();
}

void ThumbnailStrip::hideEvent(QHideEvent *event) {
    QListView::hideEvent(event);
    // Cancelled straight away, without the timer. A timer already set finds the strip invisible in
    // updateWanted() and asks for nothing.
    model_->setVisibleRows(0, -1);
}

void ThumbnailStrip::scheduleWanted() {
    if (wantedScheduled_)
        return;
    wantedScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so that a scroll or resize coming out of it can schedule
        // another round.
        wantedScheduled_ = false;
        updateWanted();
    });
}

void ThumbnailStrip::updateWanted() {
    if (!isVisible() || model_->rowCount() == 0) {
        model_->setVisibleRows(0, -1);
        return;
    }
    // Rows of one height, one under another from the top.
    const int rowHeight = std::max(1, sizeHintForRow(0));
    const int top = verticalOffset();
    // With rows 162 high, an offset of 324 and a viewport of 500, the rows are 2 to 823 / 162 = 5,
    // so rows partly in view count too. The model cuts the range at the last page.
    model_->setVisibleRows(top / rowHeight, (top + viewport()->height() - 1) / rowHeight);
}

} // namespace viewer
