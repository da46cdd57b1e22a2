#pragma once

// What a screen reader says of the pane: its accessible name and
// description for what it shows.

#include "viewer/words/message_kind.h"

#include <QString>

namespace viewer {

struct PaneDescription {
    QString name;
    QString description;
};

// The message page about location: its title and the file, then the detail.
PaneDescription describeMessage(MessageKind kind, const QString &location);
// A document on screen: its file and title, then the page (0-based) and
// the beginning of the page's text.
PaneDescription describeDocument(const QString &file, const QString &title, int page, int pageCount,
                                 const QString &pageText);
// Nothing opened yet.
PaneDescription describeEmptyPane();

} // namespace viewer
