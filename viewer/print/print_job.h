#pragma once

#include "viewer/engine/engine_types.h"

#include <QList>
#include <QObject>
#include <QPainter>
#include <QSaveFile>

#include <memory>

class QPrinter;

namespace viewer {

namespace engine {
class DocumentEngine;
class ReplyHandle;
} // namespace engine

// Prints pages of an open document. To a PDF file the engine copies the
// document's own pages, so their text stays text; any other printer gets each
// page drawn by the engine as an image at the printer's resolution (at most
// 300 dpi, see imageDpi()), in bands, one band at a time, fitted to the
// printable area. Runs on the event loop and never waits for the engine.
class PrintJob : public QObject {
    Q_OBJECT
public:
    enum class Output {
        PdfFile, // the pages copied into the printer's output file
        Images,  // the pages drawn and painted on the printer
    };
    // PdfFile for a printer that writes a PDF file, else Images.
    static Output outputFor(const QPrinter &printer);
    // The resolution pages are drawn at for a printer of resolution dots per
    // inch offering supported ones: at most 300, finer adds nothing a reader
    // sees and costs time and memory, unless every one it offers is finer,
    // then the coarsest of those.
    static int imageDpi(int resolution, const QList<int> &supported);

    // The printer must outlive the job.
    PrintJob(engine::DocumentEngine *engine, engine::DocumentId document, QPrinter *printer,
             QList<int> pages, QObject *parent = nullptr);
    PrintJob(engine::DocumentEngine *engine, engine::DocumentId document, QPrinter *printer,
             QList<int> pages, Output output, QObject *parent = nullptr);
    ~PrintJob() override;

    // False when the printer cannot be printed on; nothing is printed then.
    bool start();
    // Ends the print run now, as failed; a PDF file is not left half-written.
    void abort();
    bool isAborted() const { return aborted_; }

    Output output() const { return output_; }
    // What pages are drawn at as images, in dots per inch; 0 for a PDF file.
    int imageDpi() const { return output_ == Output::Images ? dpi_ : 0; }
    int pagesDone() const { return done_; }
    int pageCount() const { return int(pages_.size()); }

signals:
    void progress(int done, int total);
    // Once, at the end; ok is false when a page could not be drawn or the
    // job was aborted.
    void finished(bool ok);

private:
    bool startFile();
    void onExtracted(const engine::ExtractPagesReply &reply);
    void onPageSizes(const engine::PageSizesReply &reply);
    void wait(std::unique_ptr<engine::ReplyHandle> handle);
    void onRendered(const engine::RenderReply &reply);
    void askSize();
    void askBand();
    void pageDone();
    void finish(bool ok);

    engine::DocumentEngine *const engine_;
    const engine::DocumentId document_;
    QPrinter *const printer_;
    const QList<int> pages_;
    const Output output_;
    const int dpi_;
    QPainter painter_;
    std::unique_ptr<QSaveFile> file_; // the PDF file being written
    int index_ = 0;                   // into pages_
    int done_ = 0;
    bool ok_ = true;
    bool running_ = false;
    bool aborted_ = false;

    // The page under way.
    QSizeF pageSize_;        // points
    double fit_ = 1;         // printer pixels per point
    double renderScale_ = 1; // image pixels per point
    QPointF origin_;         // of the page on the printable area, printer pixels
    QSize imageSize_;
    int bandTop_ = 0;
    // The request under way: its page's size, a band or the copy.
    std::unique_ptr<engine::ReplyHandle> waiting_;
};

} // namespace viewer
