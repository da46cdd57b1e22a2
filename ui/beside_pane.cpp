// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/beside_pane.h"

#include "viewer/viewer_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Sets a viewer pane under a thin bar with a caption and a close button. open puts the caption on
// the bar and then sends the pane to the location, while setCaption changes the bar alone. The
// button closes nothing by itself: its click is passed on as closeRequested, and whoever listens
// has to act on it.
BesidePane::BesidePane(const viewer::ViewerPane *first, QWidget *parent)
    : QWidget(parent)
    , caption_(new QLabel(this))
    , close_(new QToolButton(this))
    , pane_(new viewer::ViewerPane(first, this)) {
    setObjectName(u"BesidePane"_s);
    caption_->setObjectName(u"BesideCaption"_s);
    // By default QLabel guesses the format, and a caption containing tags could be shown as rich
    // text.
    caption_->setTextFormat(Qt::PlainText);
    // A long caption is cut at the bar's end, not widening the pane.
    caption_->setMinimumWidth(1);
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    close_->setObjectName(u"BesideCloseButton"_s);
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close_->setAutoRaise(true);
    close_->setToolTip(u"Закрыть второй документ (Ctrl+W)"_s);
    close_->setAccessibleName(u"Закрыть второй документ"_s);
    pane_->setObjectName(u"WebBrowser2"_s);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 0, 0);
    bar->setSpacing(4);
    bar->addWidget(caption_, 1);
    bar->addWidget(close_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(pane_, 1);

    connect(close_, &QToolButton::clicked, this, &BesidePane::closeRequested);
}

BesidePane::~BesidePane() = default;

void BesidePane::open(const QString &location, const QString &caption) {
    setCaption(caption);
    pane_->Navigate(location);
}

void BesidePane::setCaption(const QString &caption) {
    caption_->setText(caption);
    // The label may cut a long caption, so the tooltip carries it in full.
    caption_->setToolTip(caption);
}

QString BesidePane::caption() const {
    return caption_->text();
}
