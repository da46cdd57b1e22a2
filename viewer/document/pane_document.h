#pragma once

#include "viewer/document/pane_state.h"
#include "viewer/engine/engine_types.h"
#include "viewer/words/message_kind.h"

#include <QObject>
#include <QString>

namespace viewer {

namespace engine {
class DocumentEngine;
}

// The document's way from an open request to the pages or the message page:
// owns the pane's state, asks the engine to open, and takes its reply. What
// the widgets do at each step is told, in order, through the signals.
class PaneDocument : public QObject {
    Q_OBJECT
public:
    PaneDocument(engine::DocumentEngine *engine, QObject *parent = nullptr);

    const PaneState &state() const { return state_; }

    // The open under way is replaced; the password, when given, goes with
    // this one request only. firstPageWidth is the width the engine draws the
    // first page across in the open job, as firstPage asks (its request id
    // is taken here); the reply tells the view what is being drawn.
    void open(const QString &location, const QString &password, double firstPageWidth,
              const engine::RenderRequest &firstPage = {});
    void take(const engine::OpenReply &reply);
    // The first page after an open has been painted: true when it was awaited.
    bool firstPagePainted();

signals:
    void loading();
    // The open under way is answered, before the state says how.
    void answered(bool ok);
    // The document asked for failed; the one shown is closed.
    void failing(const QString &location);
    // The pages go, after the state has let the document go.
    void cleared();
    void failed(viewer::MessageKind kind, const QString &location);
    // The password given with the failed open was wrong.
    void passwordRefused(const QString &location);
    void messageShown(const QString &location, viewer::MessageKind kind);
    // reload: the document shown again, whose reader's place is to be kept.
    void opened(const QString &location, const engine::OpenReply &reply, bool reload);
    // What the page field, the zoom text and the description show changed.
    void changed();

private:
    engine::DocumentEngine *const engine_;
    PaneState state_;
};

} // namespace viewer
