// SPDX-License-Identifier: AGPL-3.0-or-later
// The engine in a helper process, shared by its three sources: the requests
// and the queue (process_engine.cpp), the helper's life and what is answered
// without it (process_engine_helper.cpp), and the helper's replies
// (process_engine_replies.cpp). Only these include it.
#pragma once

#include "viewer/engine/document_engine.h"
#include "viewer/engine/file_handle.h"
#include "viewer/engine/helper_process.h"
#include "viewer/engine/helper_protocol.h"
#include "viewer/engine/process_jobs.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <optional>
#include <unordered_map>
#include <vector>

namespace viewer::engine {

class ProcessEngine final : public DocumentEngine {
public:
    ProcessEngine(const EngineOptions &options, const QString &helperPath);
    ~ProcessEngine() override;

    void open(const OpenRequest &request) override;
    void deliverArrived() override { helper_.readAll(); }
    void openAhead(const OpenRequest &request) override;
    void close(DocumentId document) override;
    void requestPageSizes(const PageSizesRequest &request) override;
    void render(const RenderRequest &request) override;
    void cancel(DocumentId document, RequestId request) override;
    void requestPageInfo(const PageInfoRequest &request) override;
    void requestPageText(const PageTextRequest &request) override;
    void requestOutline(DocumentId document) override;
    void search(const SearchRequest &request) override;
    void extractPages(const ExtractPagesRequest &request) override;

private:
    using Kind = JobKind;
    using Key = JobKey;

    struct Doc {
        enum class State { Opening, Open, Failed };
        QString path;     // the file found, else the path asked for
        FileHandle file;  // opened here, read-only; each helper is handed a copy
        QString password; // for opening it again in a new helper; gone with the document
        State state = State::Opening;
        quint64 epoch = 0;
        quint64 helper = 0; // the generation of the helper it is open in
        bool reopening = false;
        bool lost = false; // opened once, and not again in a new helper
    };

    // A render without a time limit of its own still has one here.
    static constexpr int unlimitedRenderMs = 60000;
    // Copying pages into a new PDF, between its replies: writing the file
    // sends none until it is done.
    static constexpr int extractLimitMs = 60000;

    // --- the queue (process_engine.cpp) ---
    void enqueue(const Key &key, JobRequest request, int priority, int limitMs);
    void enqueue(Job job);
    void pump();
    bool transmit(const Job &job);

    // --- answering without the helper, the helper (process_engine_helper.cpp) ---
    bool wanted(const Job &job) const;
    void answer(const Job &job, const Error &error);
    void answerLater(Job job, const Error &error);
    void failQueuedLater(const QString &why);
    bool startHelper();
    void onGreeted();
    void onDeadline();
    void armDeadline();
    void helperGone(const std::vector<Key> &late, const QString &why);

    // --- replies (process_engine_replies.cpp) ---
    std::optional<Job> take(const Key &key);
    bool dispatch(helper::Frame &frame);
    bool dispatchFrame(helper::Frame &frame);
    template <typename Reply> bool onProgress(const Key &key, const Reply &reply);
    void onOpened(const OpenReply &reply);
    void expectFirstPage(const Job &open, const RenderRequest &drawing);
    bool onRendered(helper::Frame &frame);

    const EngineOptions options_;
    const int slots_;
    QElapsedTimer clock_;
    QTimer deadlineTimer_;

    std::unordered_map<DocumentId, Doc> docs_;
    JobQueue jobs_;
    quint64 epochs_ = 0;
    // A helper went or did not start since the last one greeted.
    bool helperLost_ = false;

    HelperProcess helper_;
};

} // namespace viewer::engine
