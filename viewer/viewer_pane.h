#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace viewer {

// What the pane shows in place of a document it cannot open.
enum class MessageKind {
    None,         // a document (or nothing yet) is shown
    NotFound,     // no file at the location
    IsFolder,     // a folder where the file should be
    NoPermission, // the file exists but cannot be read
    Damaged,      // not a PDF, or damaged beyond repair
    Password,     // the document is protected by a password
};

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
    explicit ViewerPane(QWidget *parent = nullptr);
    ~ViewerPane() override;
    Q_DISABLE_COPY_MOVE(ViewerPane)

    void Navigate(const QString &location);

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

public slots:
    void goToPage(int page); // 0-based
    void zoomIn();
    void zoomOut();
    void setZoomFactor(double zoom);
    void fitWidth();
    void fitPage();

signals:
    // A document has been opened and its first visible page is on screen.
    void documentShown(const QString &location);
    // The pane is showing its message page for location.
    void messageShown(const QString &location, viewer::MessageKind kind);
    // The first page visible after a Navigate() has been painted.
    void firstPagePainted();
    void currentPageChanged(int page);
    void zoomChanged(double zoom);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace viewer
