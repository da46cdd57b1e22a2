#pragma once

#include "viewer/engine/engine_types.h"

#include <QList>
#include <QObject>
#include <QPainter>

class QPrinter;

namespace viewer {

namespace engine {
class DocumentEngine;
}

// Prints pages of an open document: each page is drawn by the engine at the
// printer's resolution (at most 600 dpi), in bands, one band at a time, and
// fitted to the printable area. Runs on the event loop and never waits for
// the engine.
class PrintJob : public QObject {
    Q_OBJECT
public:
    // The printer must outlive the job.
    PrintJob(engine::DocumentEngine *engine, engine::DocumentId document, QPrinter *printer,
             QList<int> pages, QObject *parent = nullptr);
    ~PrintJob() override;

    // False when the printer cannot be painted on; nothing is printed then.
    bool start();
    // Ends the print run now, as failed.
    void abort();

    int pagesDone() const { return done_; }
    int pageCount() const { return int(pages_.size()); }

signals:
    void progress(int done, int total);
    // Once, at the end; ok is false when a page could not be drawn or the
    // job was aborted.
    void finished(bool ok);

private:
    void onPageSizes(const engine::PageSizesReply &reply);
    void onRendered(const engine::RenderReply &reply);
    void askSize();
    void askBand();
    void pageDone();
    void finish(bool ok);

    engine::DocumentEngine *const engine_;
    const engine::DocumentId document_;
    QPrinter *const printer_;
    const QList<int> pages_;
    QPainter painter_;
    int index_ = 0; // into pages_
    int done_ = 0;
    bool ok_ = true;
    bool running_ = false;

    // The page under way.
    QSizeF pageSize_;        // points
    double fit_ = 1;         // printer pixels per point
    double renderScale_ = 1; // image pixels per point
    QPointF origin_;         // of the page on the printable area, printer pixels
    QSize imageSize_;
    int bandTop_ = 0;
    engine::RequestId waiting_ = 0;
};

} // namespace viewer
