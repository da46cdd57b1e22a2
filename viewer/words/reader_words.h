#pragma once

// Every word the reader is shown about something that went wrong, in one
// place: what the pane, the page view and the searches say for each kind of
// failure of the engine.

#include "viewer/engine/engine_types.h"
#include "viewer/words/message_kind.h"

#include <QString>

namespace viewer {

// What the pane shows for a document the engine could not open.
MessageKind messageKindFor(engine::ErrorKind kind);

// The message page's words for a location the pane cannot show.
struct MessageWords {
    QString title;  // what is wrong, in a few words
    QString detail; // which file, where, and what it means
};
MessageWords messageWords(MessageKind kind, const QString &location);

// Whether the message page offers to try the location again: the fault is
// the program's, not the file's.
bool messageOffersRetry(MessageKind kind);
// The caption of its button.
QString retryCaption();

// Why a document was skipped, in a list of documents searched: a few words
// in lower case, such as "файл не найден".
QString unreadableReason(engine::ErrorKind kind);

// Drawn on a page that could not be drawn; timeoutMs is the limit it ran
// into when kind is Timeout.
QString pageFailureText(engine::ErrorKind kind, int timeoutMs);

// The last entry of a bookmarks panel the engine cut, and what it and the
// pane say about it.
QString outlineCutCaption();
QString outlineCutNote();

// The note shown for a link the pane does not follow.
QString linkRefusalNote(LinkRefusal why);
// The note shown before a web page whose host is written in other letters
// than Latin ones opens: the name as written (shown) and as resolved
// (ascii), and that another click opens it.
QString lookAlikeHostNote(const QString &shown, const QString &ascii);

// The notes after printing: all pagesDone sent, or not all of them.
QString printedNote(bool ok, int pagesDone);
QString printNotStartedNote();
QString printCancelledNote();
// While printing: the page under way after done of total.
QString printProgressText(int done, int total);
QString printCancelButtonText();

// The message page of a protected document: what its password field and
// button say, and the words for a password that did not fit.
QString passwordFieldLabel();
QString passwordOpenButtonText();
MessageWords wrongPasswordWords(const QString &location);

// What the find bar says when the document searched has no text at all.
QString noTextToFindNote();

// After several documents were combined into one PDF file (a laboratory work
// saved or printed as one).
QString combinedSavedNote(const QString &fileName);
QString combinedNotSavedNote();
// A part could not be opened or copied; partTitle is empty when unknown.
QString combinedFailedNote(const QString &partTitle);
// While documents are combined into one file, to be saved or printed.
QString combiningProgressText(int done, int total);

} // namespace viewer
