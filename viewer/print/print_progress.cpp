/*
 * Floats a progress bar with a cancel button over another widget. begin() starts a single-shot
 * timer whose timeout shows and places the frame, and end() stops the timer and hides the frame,
 * so a run that is over within 400 ms never shows it. An event filter on the area centres the
 * frame again when the area is resized.
 */
#include "viewer/print/print_progress.h"

#include "viewer/words/reader_words.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// A run still going after this is a long one.
constexpr int showAfterMs = 400;

} // namespace

PrintProgress::PrintProgress(QWidget *area)
    : QFrame(area)
    , area_(area)
    , bar_(new QProgressBar(this))
    , cancel_(new QPushButton(printCancelButtonText(), this))
    , delay_(new QTimer(this)) {
    setObjectName(u"PrintProgress"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    bar_->setObjectName(u"PrintProgressBar"_s);
    bar_->setTextVisible(true);
    bar_->setAlignment(Qt::AlignCenter);
    cancel_->setObjectName(u"PrintCancelButton"_s);
    // An auto-default button in a dialog can be pressed by Enter, which here would cancel the
    // printing.
    cancel_->setAutoDefault(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);
    layout->addWidget(bar_, 1);
    layout->addWidget(cancel_);
    hide();

    delay_->setSingleShot(true);
    delay_->setInterval(showAfterMs);
    connect(delay_, &QTimer::timeout, this, [this] {
        show();
        place();
        raise();
    });
    connect(cancel_, &QPushButton::clicked, this, &PrintProgress::cancelRequested);
    area->installEventFilter(this);
}

void PrintProgress::begin(int total, Words words) {
    words_ = words ? words : &printProgressText;
    setProgress(0, total);
    // A bar still showing stays up and only starts its numbers over.
    if (isHidden())
        delay_->start();
}

void PrintProgress::setProgress(int done, int total) {
    // The maximum is at least 1 because QProgressBar turns a range of 0 to 0 into a busy
    // indicator.
    bar_->setRange(0, std::max(1, total));
    bar_->setValue(std::clamp(done, 0, std::max(1, total)));
    const QString words = (words_ ? words_ : &printProgressText)(done, total);
    bar_->setFormat(words);
    bar_->setAccessibleName(words);
}

void PrintProgress::end() {
    delay_->stop();
    hide();
}

QString PrintProgress::text() const {
    return bar_->format();
}

bool PrintProgress::eventFilter(QObject *watched, QEvent *event) {
    if (watched == area_ && event->type() == QEvent::Resize && !isHidden())
        place();
    return QFrame::eventFilter(watched, event);
}

void PrintProgress::place() {
    // Leaves 8 pixels at each side up to a width of 420: an area 300 wide gives 284 at x 8, one
    // 1000 wide gives 420 at x 290.
    const int width = std::min(area_->width() - 16, 420);
    const int height = sizeHint().height();
    setGeometry((area_->width() - width) / 2, 8, width, height);
}

} // namespace viewer
