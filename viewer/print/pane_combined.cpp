// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/print/pane_combined.h"

#include "viewer/engine/document_engine.h"
#include "viewer/print/print_job.h"
#include "viewer/print/print_pages.h"
#include "viewer/print/print_progress.h"
#include "viewer/words/reader_words.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace viewer {

PaneCombined::PaneCombined(engine::DocumentEngine *engine, QWidget *area, QWidget *dialogParent)
    : QObject(dialogParent)
    , engine_(engine)
    , dialogParent_(dialogParent)
    , progress_(new PrintProgress(area)) {
    connect(progress_, &PrintProgress::cancelRequested, this, &PaneCombined::abort);
}

// Left to the QObject parent, both would be deleted only after the members are gone, among them
// file_, which the combiner fills, and dialogPrinter_, which the job may be drawing on.
PaneCombined::~PaneCombined() {
    // Their requests are cancelled while the engine still exists.
    delete job_;
    delete combiner_;
}

// The common start of print() and save(). On true the combiner is under way; each failure puts the
// state back so that a later call can start afresh.
bool PaneCombined::combine(const QList<CombinedPart> &parts) {
    if (isRunning() || parts.isEmpty())
        return false;
    // The X's become a unique name, and resetting file_ removes the file from the disk.
    file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/lexaria-XXXXXX.pdf"_s);
    if (!file_->open()) {
        file_.reset();
        return false;
    }
    // Kept so that onCombined() can name the part that failed.
    parts_ = parts;
    aborted_ = false;
    running_ = true;
    combiner_ = new PdfCombiner(engine_, parts, this);
    connect(combiner_, &PdfCombiner::finished, this, &PaneCombined::onCombined);
    // The bar counts pages once all the documents are open and their pages
    // known.
    connect(combiner_, &PdfCombiner::progress, progress_, [this](int done, int total) {
        // The combiner reports 0 only once, when every document is open. Parts of 3 and 5 pages
        // begin the bar at a total of 8, and later reports count from 1.
        if (done == 0)
            progress_->begin(total, &combiningProgressText);
        else
            progress_->setProgress(done, total);
    });
    if (!combiner_->start(file_.get())) {
        delete combiner_;
        combiner_ = nullptr;
        file_.reset();
        running_ = false;
        return false;
    }
    return true;
}

bool PaneCombined::print(QPrinter *printer, const QList<CombinedPart> &parts) {
    if (!printer || !combine(parts))
        return false;
    // Set after combine() has returned: the combiner's replies come through the event loop, so
    // onCombined() cannot have needed the printer yet.
    printer_ = printer;
    saveTo_.clear();
    return true;
}

bool PaneCombined::save(const QList<CombinedPart> &parts, const QString &fileName) {
    if (fileName.isEmpty() || !combine(parts))
        return false;
    // One of printer_ and saveTo_ is set for a run, and onCombined() tells printing from saving by
    // saveTo_ being empty.
    printer_ = nullptr;
    saveTo_ = fileName;
    return true;
}

void PaneCombined::printWithDialog(const QList<CombinedPart> &parts, const QString &title) {
    if (isRunning())
        return;
    // A member, since the run outlasts this call. The check above also keeps a running job's
    // printer from being replaced here.
    dialogPrinter_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    dialogPrinter_->setDocName(title);
    QPrintDialog dialog(dialogPrinter_.get(), dialogParent_);
    dialog.setWindowTitle(u"Печать работы целиком"_s);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // combine() checks isRunning() again, as another run may have begun while the dialog ran its
    // own event loop.
    if (!print(dialogPrinter_.get(), parts))
        emit finished(false, printNotStartedNote());
}

void PaneCombined::saveWithDialog(const QList<CombinedPart> &parts, const QString &title) {
    if (isRunning())
        return;
    QString name = title;
    // A slash would be taken for a folder: "Part 1/2" is offered as "Part 1-2.pdf".
    name.replace(u'/', u'-');
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString fileName = QFileDialog::getSaveFileName(
        dialogParent_, u"Сохранить работу одним PDF"_s, QDir(folder).filePath(name + u".pdf"_s),
        u"Документы PDF (*.pdf)"_s);
    if (fileName.isEmpty())
        return;
    if (!save(parts, fileName))
        emit finished(false, combinedNotSavedNote());
}

void PaneCombined::abort() {
    if (!isRunning())
        return;
    // Set first, because the combiner sends finished from within its abort() and onCombined()
    // reads this flag to choose the note.
    aborted_ = true;
    if (combiner_)
        combiner_->abort(); // finishes through onCombined
    else if (job_)
        job_->abort(); // finishes through onPrinted
    else
        finish(false, printCancelledNote()); // while the combined file opens
}

void PaneCombined::onCombined(bool ok, int failedPart) {
    // This runs inside the combiner's own signal, so it is deleted later; until then its page
    // count can still be read.
    combiner_->deleteLater();
    pages_ = combiner_->pageCount();
    combiner_ = nullptr;
    if (!ok) {
        if (aborted_)
            finish(false, printCancelledNote());
        else
            finish(false,
                   combinedFailedNote(failedPart >= 0 ? parts_[failedPart].title : QString()));
        return;
    }
    // saveTo_ is tested first because printer_ is null when saving.
    if (!saveTo_.isEmpty() || PrintJob::outputFor(*printer_) == PrintJob::Output::PdfFile) {
        // The combined file is what was asked for, bookmarks and all.
        const QString target = saveTo_.isEmpty() ? printer_->outputFileName() : saveTo_;
        // Writes beside the target and replaces it only on commit(), so a failed write leaves an
        // existing file as it was.
        QSaveFile out(target);
        // The combiner wrote through a duplicate of this file's descriptor, and duplicates share
        // one position, so it has to go back to the start.
        file_->seek(0);
        const bool written =
            out.open(QIODevice::WriteOnly) && out.write(file_->readAll()) >= 0 && out.commit();
        if (!saveTo_.isEmpty())
            finish(written, written ? combinedSavedNote(target) : combinedNotSavedNote());
        else
            finish(written, printedNote(written, written ? pages_ : 0));
        return;
    }
    // Drawn for the printer from the combined file, opened beside the rest.
    engine::OpenRequest request;
    request.path = file_->fileName();
    combined_ = engine_->ask(request);
    connect(combined_.get(), &engine::ReplyHandle::opened, this, &PaneCombined::onOpened);
}

void PaneCombined::onOpened(const engine::OpenReply &reply) {
    // A second reply while a job is drawing must not start another job.
    if (job_)
        return;
    if (!reply.error.ok() || aborted_) {
        finish(false, aborted_ ? printCancelledNote() : printNotStartedNote());
        return;
    }
    // A printer that makes copies itself gets the pages once; for another the copies are written
    // out in the page list. The range 0 to 0 is what PanePrinting also passes when no range was
    // chosen.
    const int copies = printer_->supportsMultipleCopies() ? 1 : printer_->copyCount();
    const QList<int> pages = printPages(reply.pageCount, 0, 0, copies, printer_->collateCopies());
    // Images, because a printer that writes a PDF file was already served in onCombined().
    job_ = new PrintJob(engine_, combined_->document(), printer_, pages, PrintJob::Output::Images,
                        this);
    connect(job_, &PrintJob::finished, this, &PaneCombined::onPrinted);
    connect(job_, &PrintJob::progress, progress_, &PrintProgress::setProgress);
    if (!job_->start()) {
        delete job_;
        job_ = nullptr;
        finish(false, printNotStartedNote());
        return;
    }
    progress_->begin(int(pages.size()));
}

void PaneCombined::onPrinted(bool ok) {
    const int done = job_->pagesDone();
    const bool cancelled = job_->isAborted();
    job_->deleteLater();
    job_ = nullptr;
    finish(ok, cancelled ? printCancelledNote() : printedNote(ok, done));
}

// Every end of a started run comes here. The opened document is dropped before its file is
// removed, and all run state is cleared before the signal, so a slot may start the next run.
// dialogPrinter_ stays, since the job that used it is only scheduled for deletion.
void PaneCombined::finish(bool ok, const QString &note) {
    running_ = false;
    progress_->end();
    combined_.reset();
    file_.reset();
    printer_ = nullptr;
    saveTo_.clear();
    emit finished(ok, note);
}

} // namespace viewer
