// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/engine/page_labels.h"

#include <QToolBar>

class QAction;
class QLabel;
class QLineEdit;

namespace viewer {

// The pane's toolbar: back and forward, the page field and count, the
// loading label, the zoom text and the buttons. The keys that have no button
// (next and previous hit, Escape, the course-wide find) are made here too.
// All are actions of the pane itself as well, so that their keys work from
// anywhere in the pane's window (Escape: inside the pane), also while the
// toolbar is hidden in full screen.
class PaneToolBar : public QToolBar {
    Q_OBJECT
public:
    // pane: the widget the keys belong to, also the parent.
    explicit PaneToolBar(QWidget *pane);
    ~PaneToolBar() override;

    // The page field shows current + 1 (0-based current) of count ("23 / 285"),
    // or the label printed on that page with its place ("10 (23 из 285)"); a
    // count of 0 (no document on screen) empties it. The field keeps what the
    // reader is typing.
    void setPageState(int current, int count);
    // The labels of the document shown; empty for one that has none. The
    // field then takes a label as well as a page number.
    void setPageLabels(const engine::PageLabels &labels);
    const engine::PageLabels &pageLabels() const { return labels_; }
    // The field says that what was typed names no page, until it is edited
    // or left.
    bool pageRefused() const { return refused_; }
    // The zoom text in percent; 0 when no document is shown, for no text.
    void setZoom(double zoom, bool fitWidth, bool fitPage);
    void setLoading(bool loading);
    // The zoom, print and dark-page buttons and the page field.
    void setDocumentActionsEnabled(bool enabled);
    // The bookmarks button shows only for a document that has bookmarks.
    void setOutlineAvailable(bool available);
    // Checks the bookmarks button without it reporting a toggle.
    void setOutlineShown(bool shown);
    void setHistory(bool back, bool forward);
    void setFullScreenShown(bool shown);

    QLineEdit *pageField() const { return pageEdit_; }
    QAction *backAction() const { return back_; }
    QAction *forwardAction() const { return forward_; }
    QAction *fullScreenAction() const { return fullScreen_; }
    QAction *zoomOutAction() const { return zoomOut_; }
    QAction *zoomInAction() const { return zoomIn_; }
    QAction *fitWidthAction() const { return fitWidth_; }
    QAction *fitPageAction() const { return fitPage_; }
    QAction *findAction() const { return find_; }
    QAction *outlineAction() const { return outline_; }
    QAction *darkAction() const { return dark_; }
    QAction *printAction() const { return print_; }
    QAction *findNextAction() const { return findNext_; }
    QAction *findPreviousAction() const { return findPrevious_; }
    QAction *closeFindAction() const { return closeFind_; }
    QAction *collectionFindAction() const { return collectionFind_; }
    // Turning the pages (Ctrl+Left, Ctrl+Right) and the thumbnails
    // (F4).
    QAction *rotateLeftAction() const { return rotateLeft_; }
    QAction *rotateRightAction() const { return rotateRight_; }
    QAction *thumbnailsAction() const { return thumbnails_; }

signals:
    // The reader typed a page's number or label and pressed Enter; 0-based.
    void pageEntered(int page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addPageActions(QWidget *pane);
    void setRefused(bool refused);
    // The zoom's percentage gives way when back, the page field, the zoom,
    // the fits and find would not all fit: they are what a student uses most.
    void fitMostUsed();

    QAction *back_ = nullptr;
    QAction *forward_ = nullptr;
    QAction *fullScreen_ = nullptr;
    QLineEdit *pageEdit_ = nullptr;
    QLabel *pageTotal_ = nullptr;
    QAction *busy_ = nullptr; // a toolbar shows and hides its widgets through these
    QLabel *zoomLabel_ = nullptr;
    QAction *zoomText_ = nullptr;
    QAction *zoomOut_ = nullptr;
    QAction *zoomIn_ = nullptr;
    QAction *fitWidth_ = nullptr;
    QAction *fitPage_ = nullptr;
    QAction *find_ = nullptr;
    QAction *outline_ = nullptr;
    QAction *dark_ = nullptr;
    QAction *print_ = nullptr;
    QAction *findNext_ = nullptr;
    QAction *findPrevious_ = nullptr;
    QAction *closeFind_ = nullptr;
    QAction *collectionFind_ = nullptr;
    QAction *rotateLeft_ = nullptr;
    QAction *rotateRight_ = nullptr;
    QAction *thumbnails_ = nullptr;
    int current_ = 0;
    int count_ = 0;
    engine::PageLabels labels_;
    bool refused_ = false;
    bool fitPending_ = false; // a fit asked for after the busy sign changed
};

} // namespace viewer
