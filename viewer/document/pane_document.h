#pragma once

#include "viewer/document/pane_state.h"
#include "viewer/engine/engine_types.h"
#include "viewer/words/message_kind.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace viewer {

namespace engine {
class DocumentEngine;
}

// The document's way from an open request to the pages or the message page:
// owns the pane's state, asks the engine to open, and takes its reply. The
// state is changed in full by a reply, then told once through taken().
class PaneDocument : public QObject {
    Q_OBJECT
public:
    // How an open was answered.
    struct Answer {
        bool ok = false;
        QString location;             // as asked for
        engine::OpenReply reply;      // the engine's
        bool reload = false;          // the document shown again: the reader's place is kept
        engine::DocumentId left = 0;  // the document shown before, now closed
        bool passwordRefused = false; // the password given with it was wrong
    };

    PaneDocument(engine::DocumentEngine *engine, QObject *parent = nullptr);
    ~PaneDocument() override;

    const PaneState &state() const { return state_; }

    // The open under way is replaced; the password, when given, goes with
    // this request. A password that opened a location holds for it for the
    // rest of the run: without one, the location's is sent again (in memory
    // only, and dropped when the document no longer takes it). firstPageWidth is the width the
    // engine draws the first page across in the open job, as firstPage asks (its request id is
    // taken here); the reply tells the view what is being drawn.
    void open(const QString &location, const QString &password, double firstPageWidth,
              const engine::RenderRequest &firstPage = {});
    void take(const engine::OpenReply &reply);
    // The first page after an open has been painted: true when it was awaited.
    bool firstPagePainted();

signals:
    void loading();
    // The open under way is answered: the state says already how (the
    // document shown or the message, its words included).
    void taken(const viewer::PaneDocument::Answer &answer);

private:
    engine::DocumentEngine *const engine_;
    PaneState state_;
    QString pendingPassword_;           // sent with the open under way
    QHash<QString, QString> passwords_; // by location, those that opened it
};

} // namespace viewer
