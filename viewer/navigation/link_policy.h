#pragma once

// Which links of a document the pane follows: pure functions from a link to
// what clicking it does and to the line shown while the pointer is over it.

#include "viewer/engine/engine_types.h"
#include "viewer/words/message_kind.h"

#include <QPointF>
#include <QString>
#include <QUrl>

namespace viewer {

// Longer addresses are refused: no real link needs them, and handing
// megabytes to the system's URL handler is no help to anyone.
constexpr int MaxLinkAddress = 8 * 1024;
// What the line under the pointer shows of an address at most.
constexpr int MaxShownAddress = 300;

struct LinkDecision {
    // Print: the document's own command to print it.
    enum class Action { GoTo, Open, Print, Refuse };
    Action action = Action::Refuse;
    int page = -1;          // GoTo: 0-based
    QPointF target{-1, -1}; // GoTo: on the page, negative when not given
    QUrl url;               // Open: handed to the system
    LinkRefusal refusal = LinkRefusal::None;
    QString note; // Refuse: what the reader is told
    // Open: a web page whose host is written in letters other than Latin
    // ones, which can pass for another's: its name as the system resolves
    // it, and what the reader is told before it opens.
    QString asciiHost;
    QString lookAlikeNote;
};

// A page of the document is gone to; a web page (http, https with a host)
// or a mail address is opened by the system, a mail link with its subject
// and body only and its addresses judged as the mail program reads them,
// percent-codes decoded; the document's command to print prints; everything
// else is refused. The engine gives a document's named command as
// "named:<name>".
LinkDecision decideLink(const engine::Link &link);

// The one line shown while the pointer is over the link, at most
// MaxShownAddress characters of the address; a host in other letters than
// Latin is followed by the name it resolves as.
QString linkDescription(const engine::Link &link);

} // namespace viewer
