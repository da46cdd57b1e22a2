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
    enum class Action { GoTo, Open, Refuse };
    Action action = Action::Refuse;
    int page = -1;          // GoTo: 0-based
    QPointF target{-1, -1}; // GoTo: on the page, negative when not given
    QUrl url;               // Open: handed to the system
    LinkRefusal refusal = LinkRefusal::None;
    QString note; // Refuse: what the reader is told
};

// A page of the document is gone to; a web page (http, https with a host)
// or a mail address is opened by the system, a mail link with its subject
// and body only; everything else is refused.
LinkDecision decideLink(const engine::Link &link);

// The one line shown while the pointer is over the link, at most
// MaxShownAddress characters of the address.
QString linkDescription(const engine::Link &link);

} // namespace viewer
