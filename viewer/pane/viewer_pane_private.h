#pragma once

// ViewerPane's private part, shared by the files that make up the pane.

#include "viewer/document/pane_document.h"
#include "viewer/document/pane_state.h"
#include "viewer/navigation/outline_panel.h"
#include "viewer/page/page_view.h"
#include "viewer/viewer_pane.h"
#include "viewer/words/message_kind.h"

#include <QUrl>

#include <memory>

class QSplitter;
class QStackedWidget;

namespace viewer {

namespace engine {
class DocumentEngine;
}
class FindBar;
class FocusFrame;
class MessagePage;
class PaneDocument;
class PaneFind;
class PaneFullScreen;
class PaneCombined;
class PaneOverlays;
class PanePictures;
class PanePrinting;
class PaneToolBar;
class SearchResultsPanel;

struct ViewerPane::Private {
    Private(ViewerPane *pane, std::shared_ptr<engine::DocumentEngine> engine);

    // Who asked for a document: the reader (through Navigate()), the find
    // session for a hit, or a step back or forward.
    enum class Origin { Reader, Hit, History };

    void build();
    void connectParts();
    void connectDocument();
    void connectFind();
    void buildPagePictures();
    // The pane's event filter and the full-screen watch on each part.
    void watch(const QList<QWidget *> &parts);
    void takeFindBar(FindBar *bar);
    void placeInFocusChain(QWidget *part, QWidget *next);
    void updateThumbnails();
    void onModelChanged(DocumentModel::Changes what);

    // The password, when given, goes with this one request only.
    void open(const QString &location, Origin origin, const QString &password = {});
    void onPasswordEntered(const QString &password);
    void onTaken(const PaneDocument::Answer &answer);
    void onOpened(const QString &location, const engine::OpenReply &reply, bool reload);
    void onFirstPagePainted();
    void updatePageField();
    void updateZoomLabel();
    void updateAccessibleName();
    void updateOutline() { outline->update(state.message == MessageKind::None); }

    void setFullScreen(bool on);
    void updateEscape();
    void escape();

    void onLinkHovered(const engine::Link &link);
    void onLinkActivated(const engine::Link &link);
    void showNote(const QString &text);

    ViewerPane *const q;
    // Declared first, so that it is destroyed last: its workers are stopped
    // before the widgets that receive its replies go away.
    // Shared with a pane beside this one, which reads through the same
    // engine and helper.
    std::shared_ptr<engine::DocumentEngine> engine;
    bool firstExposeWatched = false;
    PaneDocument *document = nullptr;
    const PaneState &state;
    DocumentModel *model = nullptr; // the place, selection, text read and history
    DocumentPlace reloadState;      // the reader's place, kept over a reload

    PaneToolBar *toolbar = nullptr;
    QSplitter *splitter = nullptr; // the bookmarks beside the pages
    OutlinePanel *outline = nullptr;
    QStackedWidget *stack = nullptr; // the pages or the message page
    FocusFrame *pageFrame = nullptr; // around the stack, marking the pages' focus
    PageView *view = nullptr;
    MessagePage *messagePage = nullptr;
    PaneOverlays *overlays = nullptr;
    PanePictures *pictures = nullptr; // beside the pages, when the reader wants them

    PaneFind *find = nullptr;
    PanePrinting *printing = nullptr;
    PaneCombined *combined = nullptr; // several documents printed or saved as one
    PaneFullScreen *fullScreen = nullptr;
    // A web page whose host can pass for another's, its note shown: the
    // next click on it opens it.
    QUrl lookAlikeShown;
};

} // namespace viewer
