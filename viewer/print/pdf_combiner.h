// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/engine/engine_types.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QFileDevice;

namespace viewer {

namespace engine {
class DocumentEngine;
class ReplyHandle;
} // namespace engine

// One document of a combined file and the bookmark that leads to its first
// page.
struct CombinedPart {
    QString path;  // a local file, as handed to ViewerPane::Navigate()
    QString title; // the bookmark's
};

// Writes several documents into one PDF file through the engine, in the order
// given: each document's pages copied after those of the one before, so their
// text stays text, and a top-level bookmark with its title at its first page.
// The documents are opened beside whatever else the engine has open and
// closed again. Runs on the event loop and never waits for the engine.
class PdfCombiner : public QObject {
    Q_OBJECT
public:
    // engine must outlive the combiner.
    PdfCombiner(engine::DocumentEngine *engine, QList<CombinedPart> parts,
                QObject *parent = nullptr);
    ~PdfCombiner() override;
    Q_DISABLE_COPY_MOVE(PdfCombiner)

    // Writes into output, a file open for reading and writing that must
    // outlive the run. False when nothing could be started.
    bool start(QFileDevice *output);
    // Ends the run now, as failed.
    void abort();
    bool isAborted() const { return aborted_; }

    // Known once every document is open; 0 until then.
    int pageCount() const { return total_; }
    int pagesDone() const { return done_; }

signals:
    void progress(int done, int total);
    // Once, at the end. ok is false when a document could not be opened or
    // copied (failedPart says which, else -1) or the run was aborted.
    void finished(bool ok, int failedPart);

private:
    void onOpened(std::size_t part, const engine::OpenReply &reply);
    void onExtracted(const engine::ExtractPagesReply &reply);
    void copyNext();
    void finish(bool ok, int failedPart);

    struct Part {
        CombinedPart part;
        std::unique_ptr<engine::ReplyHandle> document; // its open: dropped, it closes
        int pageCount = -1;                            // -1 while opening
    };

    engine::DocumentEngine *const engine_;
    std::vector<Part> parts_;
    engine::FileHandle output_;
    std::size_t opened_ = 0;
    int copying_ = -1;                          // the part whose pages are being copied
    std::unique_ptr<engine::ReplyHandle> copy_; // its request
    int total_ = 0;
    int done_ = 0;     // pages of the parts copied before copying_
    int partDone_ = 0; // of copying_
    bool running_ = false;
    bool aborted_ = false;
};

} // namespace viewer
