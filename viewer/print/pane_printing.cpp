/*
 * Prints the document on screen, one job at a time, and tells by signals how it went.
 * printWithDialog() collects the printer and the range and hands them to print(), which works out
 * the page list and starts the job. A non-null job_ marks a run under way; onFinished() clears it
 * before announcing the result, so a slot may start another run.
 */
#include "viewer/print/pane_printing.h"

#include "viewer/document/pane_state.h"
#include "viewer/print/print_job.h"
#include "viewer/print/print_pages.h"
#include "viewer/print/print_progress.h"
#include "viewer/words/reader_words.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace viewer {

PanePrinting::PanePrinting(engine::DocumentEngine *engine, const PaneState *state, QWidget *area,
                           QWidget *dialogParent)
    : QObject(dialogParent)
    , engine_(engine)
    , state_(state)
    , dialogParent_(dialogParent)
    , progress_(new PrintProgress(area)) {
    connect(progress_, &PrintProgress::cancelRequested, this, &PanePrinting::abort);
}

PanePrinting::~PanePrinting() {
    // The job's requests are cancelled while the engine still exists.
    delete job_;
}

void PanePrinting::abort() {
    // job_ stays set here; onFinished() clears it when the job reports its end.
    if (job_)
        job_->abort();
}

bool PanePrinting::print(QPrinter *printer, int pageCount, int fromPage, int toPage) {
    if (!printer || job_ || !state_->showsDocument())
        return false;
    // A printer that cannot make copies itself gets them one after another.
    const int copies = printer->supportsMultipleCopies() ? 1 : printer->copyCount();
    // Copies the printer cannot make become extra entries: 2 copies of 3 pages make a list of 6,
    // which is also the progress total.
    const QList<int> pages =
        printPages(pageCount, fromPage, toPage, copies, printer->collateCopies());
    if (pages.isEmpty())
        return false;
    job_ = new PrintJob(engine_, state_->shownDocument, printer, pages, this);
    connect(job_, &PrintJob::finished, this, &PanePrinting::onFinished);
    // A job that does not start is reported by the return value alone, with neither started nor
    // finished sent.
    if (!job_->start()) {
        delete job_;
        job_ = nullptr;
        return false;
    }
    emit started();
    progress_->begin(int(pages.size()));
    connect(job_, &PrintJob::progress, progress_, &PrintProgress::setProgress);
    return true;
}

void PanePrinting::printWithDialog(int pageCount, int currentPage) {
    // The same test as in print(), made early so that no dialog opens in vain and the printer of a
    // running job is not replaced.
    if (job_ || !state_->showsDocument())
        return;
    dialogPrinter_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrinter *printer = dialogPrinter_.get();
    // Drops only the last suffix: "report.v2.pdf" gives "report.v2".
    const QString name = QFileInfo(state_->openFile).completeBaseName();
    printer->setDocName(state_->title.isEmpty() ? name : state_->title);
    printer->setFromTo(1, pageCount);
    QPrintDialog dialog(printer, dialogParent_);
    dialog.setWindowTitle(u"Печать документа"_s);
    dialog.setMinMax(1, pageCount);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
                      QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintCurrentPage |
                      QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Both stay 0 when the reader chose neither a range nor the current page.
    int from = 0;
    int to = 0;
    switch (printer->printRange()) {
    case QPrinter::PageRange:
        from = printer->fromPage();
        to = printer->toPage();
        break;
    case QPrinter::CurrentPage:
        // currentPage counts from 0 and the printer's pages from 1, so index 4 prints page 5.
        from = to = currentPage + 1;
        break;
    default:
        break;
    }
    // print() repeats the checks, because the document may have gone while the dialog was open.
    if (!print(printer, pageCount, from, to))
        emit refused(printNotStartedNote());
}

void PanePrinting::onFinished(bool ok) {
    // Read before job_ is cleared; the job is deleted later because this runs inside its own
    // signal.
    const int done = job_ ? job_->pagesDone() : 0;
    const bool cancelled = job_ && job_->isAborted();
    if (job_) {
        job_->deleteLater();
        job_ = nullptr;
    }
    progress_->end();
    emit finished(ok, cancelled ? printCancelledNote() : printedNote(ok, done));
}

} // namespace viewer
