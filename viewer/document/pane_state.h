#pragma once

#include "viewer/engine/engine_types.h"
#include "viewer/words/message_kind.h"

#include <QString>

namespace viewer {

// What the pane has on screen and is opening. PaneDocument alone writes it;
// the pane's other parts read it.
struct PaneState {
    QString location;        // last Navigate()
    QString pendingLocation; // being opened
    QString shownLocation;   // of the document on screen
    QString openFile;
    QString title;
    MessageKind message = MessageKind::None;
    QString messageText;
    QString messageLocation; // the location the message names
    engine::DocumentId pendingDocument = 0;
    bool pendingWithPassword = false; // the open under way tries a password
    engine::DocumentId shownDocument = 0;
    bool awaitingFirstPaint = false;

    // A document's pages are on screen, not the message page.
    bool showsDocument() const { return shownDocument && message == MessageKind::None; }
};

} // namespace viewer
