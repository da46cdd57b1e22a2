// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The one header of viewer/ that the window includes: what it needs of the
// parts comes through here. The engine, which its owner may make ahead of the
// pane and hand to it; the pane's own glyphs, for the window's style; the
// combiner of printed documents, for a whole laboratory work.
#include "viewer/engine/document_engine.h"
#include "viewer/find/collection_document.h"
#include "viewer/find/find_types.h"
#include "viewer/icons/glyph_icon.h"
#include "viewer/print/pdf_combiner.h"
#include "viewer/words/message_kind.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QPrinter;

namespace viewer {

// The viewer pane: shows the PDF document at a local file location.
//
// Navigate() returns at once; opening and drawing happen off the UI thread.
// The document replaces the one shown; a Navigate() while one is loading
// replaces the one under way; a Navigate() to the location already shown loads
// the file again and keeps the reader's page and zoom. For a location it cannot
// show the pane draws its own message page naming the file and the reason.
class ViewerPane : public QWidget {
    Q_OBJECT
public:
    // The PDF engine runs in its helper process (lexaria-engine beside the
    // program), where a document that crashes or hangs it cannot take the
    // program down; without the helper the pane says so on its message page.
    explicit ViewerPane(QWidget *parent = nullptr);
    // With the engine its owner chose (tests and the bench run one in their
    // own process).
    explicit ViewerPane(std::unique_ptr<engine::DocumentEngine> engine, QWidget *parent = nullptr);
    // A pane beside another, reading through the other's engine (and so its
    // helper); the engine goes when the last pane using it does.
    ViewerPane(const ViewerPane *engineOf, QWidget *parent);
    // The pane's keys (zoom, find, back, F4, ...) work from anywhere in its
    // window, as they do by default, or only from inside the pane: of two
    // panes in one window, only one may have them window-wide.
    void setWindowKeys(bool windowWide);
    ~ViewerPane() override;
    Q_DISABLE_COPY_MOVE(ViewerPane)

    void Navigate(const QString &location);
    // The width in device pixels that a pane paneWidth wide, laid out but
    // showing nothing yet, has the engine draw a document's first page
    // across (OpenRequest::firstPageWidth): for opening one ahead before the
    // pane is made.
    static double firstPageWidthFor(int paneWidth, qreal pixelRatio);

    // The location last handed to Navigate(), as given.
    QString location() const;
    // The file actually opened (differs from location() only in letter case
    // when the exact name was missing), empty when none is open.
    QString openFile() const;
    bool isLoading() const;
    MessageKind message() const;
    // The Russian text of the message page, empty while a document is shown.
    QString messageText() const;
    int pageCount() const;
    int currentPage() const; // 0-based

    // The document's title from its metadata, empty when it has none.
    QString documentTitle() const;
    // 1.0 shows pages at their printed size; fit modes compute it.
    double zoomFactor() const;
    bool isFitWidth() const;
    bool isFitPage() const;

    // Finding text (Ctrl+F).
    bool isFindBarVisible() const;
    QString findText() const;
    int findHitCount() const;
    int currentFindHit() const; // 0-based, -1 when none
    // The count the find bar shows, such as "2 из 5".
    QString findCountText() const;

    // The collection: the documents the find bar may search beyond the one on
    // screen (the collection search). "в разделе" covers those in the
    // innermost section of the document shown, "во всём курсе" all of them.
    // Their text is read in the background the first time it is searched.
    // Without any the bar searches the document only.
    void setCollection(const QList<CollectionDocument> &documents);
    using FindScope = viewer::FindScope;
    FindScope findScope() const;
    void setFindScope(FindScope scope);

    // Shows hits[current]: opens its document when it is another one, scrolls
    // to its page and marks it; the other hits in the same document are
    // marked too, less brightly. An empty list removes the marks.
    void showHits(const QList<SearchHit> &hits, int current = 0);
    void showHit(const SearchHit &hit) { showHits({hit}, 0); }
    void clearHits() { showHits({}, -1); }

    // The text selected on the page, as plain text.
    QString selectedText() const;

    // The reader's bookmarks panel, for a document that has bookmarks. It
    // opens by itself only when the pages keep at least 60 % of the pane's
    // width beside it; otherwise its button or F9 opens it. What the reader
    // chooses holds for the documents that follow, and so does the width
    // the reader drags it to, while the program runs.
    bool hasOutline() const;
    bool isOutlineVisible() const;
    void setOutlineVisible(bool visible);
    int outlineWidth() const;

    // The places the reader has been in this run (links followed, pages
    // chosen by number or from the bookmarks, search hits, documents
    // opened), gone back and forward through with Alt+Left and Alt+Right,
    // the mouse's back and forward buttons and two toolbar buttons.
    bool canGoBack() const;
    bool canGoForward() const;

    // The pane alone on the whole screen (F11; Escape or F11 leaves): its
    // toolbar hides and comes back when the pointer reaches the top edge.
    // The window holding the pane follows fullScreenChanged; a pane that is
    // a window of its own goes to full screen itself.
    bool isFullScreen() const;

    // Pages drawn light on dark, for this run only.
    bool isDarkPages() const;
    void setDarkPages(bool dark);

    // The pages turned clockwise, in degrees: for the document shown only,
    // which opens upright (a reload keeps its turn).
    int rotation() const;
    // The thumbnails beside the pages (F4), for this run.
    bool isThumbnailsVisible() const;
    void setThumbnailsVisible(bool visible);

    // The short note the pane shows for a while (a link it would not open),
    // empty when none is shown.
    QString noteText() const;

    // Prints pages fromPage..toPage (1-based, both included; 0, 0 = all) on
    // printer without a dialog. Returns false when nothing can be printed;
    // otherwise printFinished() follows, and printer must live until then.
    bool print(QPrinter *printer, int fromPage = 0, int toPage = 0);
    bool isPrinting() const;

    // Several documents as one whole (a laboratory work), beside the one on
    // screen: printed as one run, or saved as one PDF file whose bookmarks
    // are the parts' titles, the pages copied so that their text stays text.
    // False when nothing can be started; otherwise combinedFinished()
    // follows, and printer must live until then. The progress floats over
    // the pages with «Отмена».
    bool printCombined(QPrinter *printer, const QList<CombinedPart> &parts);
    bool saveCombined(const QList<CombinedPart> &parts, const QString &fileName);
    // The same after asking for the printer or the file; title names the
    // whole.
    void printCombinedWithDialog(const QList<CombinedPart> &parts, const QString &title);
    void saveCombinedWithDialog(const QList<CombinedPart> &parts, const QString &title);
    bool isCombining() const;
    void cancelCombined();

public slots:
    void goToPage(int page); // 0-based
    void zoomIn();
    void zoomOut();
    void setZoomFactor(double zoom);
    void fitWidth();
    void fitPage();
    // A quarter turn (Ctrl+Left, Ctrl+Right).
    void rotateLeft();
    void rotateRight();
    // Opens the find bar with the cursor in its field.
    void showFindBar();
    // Opens the find bar searching the whole collection (Ctrl+Shift+F).
    void showCollectionFind();
    void closeFindBar();
    // Puts text in the find bar and searches for it at once.
    void find(const QString &text);
    void findNext();
    void findPrevious();
    void copy();
    void selectAll();
    // Asks for printer, pages and copies, then prints.
    void printWithDialog();
    void goBack();
    void goForward();
    void setFullScreen(bool on);

signals:
    // A document has been opened and its first visible page is on screen.
    void documentShown(const QString &location);
    // The pane is showing its message page for location.
    void messageShown(const QString &location, viewer::MessageKind kind);
    // The first page visible after a Navigate() has been painted.
    void firstPagePainted();
    void currentPageChanged(int page);
    void zoomChanged(double zoom);
    // The count of hits or the current one changed.
    void findStateChanged();
    void noteShown(const QString &text);
    void printFinished(bool ok);
    void combinedFinished(bool ok);
    // The pane asks the window around it to show nothing but the pane, on
    // the whole screen, or to come back as it was.
    void fullScreenChanged(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    ViewerPane(std::shared_ptr<engine::DocumentEngine> engine, QWidget *parent);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace viewer
