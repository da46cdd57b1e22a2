// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/engine/engine_types.h"
#include "viewer/print/pdf_combiner.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QPrinter;
class QTemporaryFile;
class QWidget;

namespace viewer {

namespace engine {
class DocumentEngine;
class ReplyHandle;
} // namespace engine
class PrintJob;
class PrintProgress;

// Several documents as one, beside the one on screen: printed as one run or
// saved as one PDF file whose bookmarks are the parts' titles. The documents
// are first combined into a temporary PDF by the engine (their pages copied,
// text kept as text); a PDF printer then gets that file as it is, any other
// printer its pages drawn. The progress floats over the pages with «Отмена».
class PaneCombined : public QObject {
    Q_OBJECT
public:
    // area: what the progress floats over; dialogs open over dialogParent.
    PaneCombined(engine::DocumentEngine *engine, QWidget *area, QWidget *dialogParent);
    ~PaneCombined() override;

    // False when nothing could be started; otherwise finished() follows, and
    // printer must live until then.
    bool print(QPrinter *printer, const QList<CombinedPart> &parts);
    bool save(const QList<CombinedPart> &parts, const QString &fileName);
    // Ask for the printer or the file first; title names the whole.
    void printWithDialog(const QList<CombinedPart> &parts, const QString &title);
    void saveWithDialog(const QList<CombinedPart> &parts, const QString &title);
    bool isRunning() const { return running_; }
    void abort();

signals:
    void finished(bool ok, const QString &note);

private:
    bool combine(const QList<CombinedPart> &parts);
    void onCombined(bool ok, int failedPart);
    void onOpened(const engine::OpenReply &reply);
    void onPrinted(bool ok);
    void finish(bool ok, const QString &note);

    engine::DocumentEngine *const engine_;
    QWidget *const dialogParent_;
    PrintProgress *const progress_;
    std::unique_ptr<QPrinter> dialogPrinter_;
    std::unique_ptr<QTemporaryFile> file_; // the combined PDF
    PdfCombiner *combiner_ = nullptr;
    PrintJob *job_ = nullptr;
    QList<CombinedPart> parts_;
    QPrinter *printer_ = nullptr; // when printing
    QString saveTo_;              // when saving
    // The combined file opened to be drawn, for as long as it is.
    std::unique_ptr<engine::ReplyHandle> combined_;
    int pages_ = 0;
    bool running_ = false;
    bool aborted_ = false;
};

} // namespace viewer
