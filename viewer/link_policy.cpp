/*
 * Decides what a click on a link does and words its description. A page in the document comes
 * first, then a web or mail address the system may open; whatever is left is refused with a reason
 * and a note for the reader. The description is worked out separately, from the page and the
 * scheme alone.
 */
#include "viewer/link_policy.h"

#include "viewer/reader_words.h"

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

QString schemeOf(const QString &uri) {
    // Without a colon the whole text comes back, so a relative address such as page.html matches
    // no scheme and is refused as Other.
    return uri.section(u':', 0, 0).toLower();
}

// Reached only once openableUrl() has turned the address down, so a web address without a host
// also ends as Other.
LinkRefusal refusalFor(const QString &uri) {
    const QString scheme = schemeOf(uri);
    if (scheme == u"file"_s)
        return LinkRefusal::File;
    if (scheme == u"javascript"_s)
        return LinkRefusal::Script;
    if (scheme == u"launch"_s)
        return LinkRefusal::Launch;
    return LinkRefusal::Other;
}

// The address of a link the system may open: a web page or a mail address,
// and nothing else.
QUrl openableUrl(const QString &uri) {
    // Strict parsing rejects a malformed address, where the tolerant mode would mend it into
    // something else.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty())
        return url;
    if (scheme == u"mailto"_s && !url.path().isEmpty())
        return url;
    return {};
}

} // namespace

LinkDecision decideLink(const engine::Link &link) {
    LinkDecision decision;
    // Pages count from 0; a negative one means the link carries an address instead.
    if (link.page >= 0) {
        decision.action = LinkDecision::Action::GoTo;
        decision.page = link.page;
        decision.target = link.target;
        return decision;
    }
    decision.url = openableUrl(link.uri);
    // A refused address comes back as an empty QUrl, which is never valid, so this one test covers
    // every refusal.
    if (decision.url.isValid()) {
        decision.action = LinkDecision::Action::Open;
        return decision;
    }
    decision.refusal = refusalFor(link.uri);
    decision.note = linkRefusalNote(decision.refusal);
    return decision;
}

QString linkDescription(const engine::Link &link) {
    if (link.page >= 0)
        return u"Перейти на страницу %1"_s.arg(link.page + 1);
    const QString scheme = schemeOf(link.uri);
    if (scheme == u"javascript"_s)
        return u"Сценарий JavaScript — не выполняется"_s;
    if (scheme == u"launch"_s)
        return u"Запуск программы — запрещён"_s;
    // Drops the 7 characters of "mailto:", whatever their case.
    if (scheme == u"mailto"_s)
        return u"Написать письмо: "_s + link.uri.mid(7);
    if (scheme == u"http"_s || scheme == u"https"_s)
        return link.uri;
    return link.uri + u" — не открывается"_s;
}

} // namespace viewer
