#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QPrinter;
class QWidget;

namespace viewer {

namespace engine {
class DocumentEngine;
}
class PrintJob;
class PrintProgress;
struct PaneState;

// The pane's printing: the print run under way, the printer the dialog
// chose and the progress floating over the pages. Prints the document on
// screen; says how it went through finished.
class PanePrinting : public QObject {
    Q_OBJECT
public:
    // area: what the progress floats over; the dialog opens over dialogParent.
    PanePrinting(engine::DocumentEngine *engine, const PaneState *state, QWidget *area,
                 QWidget *dialogParent);
    ~PanePrinting() override;

    // As ViewerPane::print(), for the document on screen of pageCount pages.
    bool print(QPrinter *printer, int pageCount, int fromPage, int toPage);
    // Asks for printer, pages and copies, then prints.
    void printWithDialog(int pageCount, int currentPage);
    bool isPrinting() const { return job_ != nullptr; }
    // Ends the run under way, as failed.
    void abort();

signals:
    void started();
    // The run is over; note says so to the reader.
    void finished(bool ok, const QString &note);
    // The dialog was accepted but nothing could be printed.
    void refused(const QString &note);

private:
    void onFinished(bool ok);

    engine::DocumentEngine *const engine_;
    const PaneState *const state_;
    QWidget *const dialogParent_;
    std::unique_ptr<QPrinter> dialogPrinter_;
    PrintJob *job_ = nullptr;
    PrintProgress *const progress_;
};

} // namespace viewer
