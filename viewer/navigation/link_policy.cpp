#include "viewer/navigation/link_policy.h"

#include "viewer/words/reader_words.h"

#include <QStringList>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

QString schemeOf(const QString &uri) {
    return uri.section(u':', 0, 0).toLower();
}

LinkRefusal refusalFor(const QString &uri) {
    if (uri.size() > MaxLinkAddress)
        return LinkRefusal::TooLong;
    const QString scheme = schemeOf(uri);
    if (scheme == u"file"_s)
        return LinkRefusal::File;
    if (scheme == u"javascript"_s)
        return LinkRefusal::Script;
    if (scheme == u"launch"_s)
        return LinkRefusal::Launch;
    if (scheme == u"mailto"_s)
        return LinkRefusal::MailAddress;
    if (scheme == u"named"_s)
        return LinkRefusal::Command;
    return LinkRefusal::Other;
}

// One or more addresses, decoded, comma-separated, each name@host; one that
// starts with '-' could be taken for a switch by the mail program, and the
// characters that separate a mail link's fields (a '?' once decoded) or
// quote and escape in one could make it read fields the link does not show.
bool looksLikeMailAddresses(const QString &addresses) {
    if (addresses.isEmpty())
        return false;
    static const QString separators = u"?&=%/\\\"'<>()[];:"_s;
    for (const QString &address : addresses.split(u',')) {
        const qsizetype at = address.indexOf(u'@');
        if (address.startsWith(u'-') || at <= 0 || at == address.size() - 1 ||
            address.indexOf(u'@', at + 1) >= 0)
            return false;
        for (const QChar c : address) {
            if (c.isSpace() || c.category() == QChar::Other_Control ||
                c.category() == QChar::Other_Format || separators.contains(c))
                return false;
        }
    }
    return true;
}

// The addresses and at most a subject and a body: other fields (attach,
// cc, headers) could make the mail program attach files or write to others.
QUrl mailUrl(const QUrl &url) {
    const QString addresses = url.path(QUrl::FullyDecoded);
    if (!looksLikeMailAddresses(addresses))
        return {};
    QStringList kept;
    bool subject = false;
    bool body = false;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    for (const auto &[key, value] : items) {
        const QString name = QUrl::fromPercentEncoding(key.toUtf8()).toLower();
        bool &seen = name == u"subject"_s ? subject : body;
        if ((name != u"subject"_s && name != u"body"_s) || seen)
            continue;
        seen = true;
        kept.append(name + u'=' + value);
    }
    QUrl mail;
    mail.setScheme(u"mailto"_s);
    // The addresses as judged, not as written.
    mail.setPath(addresses, QUrl::DecodedMode);
    if (!kept.isEmpty())
        mail.setQuery(kept.join(u'&'), QUrl::StrictMode);
    return mail.isValid() ? mail : QUrl();
}

// The address of a link the system may open: a web page or a mail address,
// and nothing else.
QUrl openableUrl(const QString &uri) {
    if (uri.size() > MaxLinkAddress)
        return {};
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty())
        return url;
    if (scheme == u"mailto"_s)
        return mailUrl(url);
    return {};
}

// At most MaxShownAddress characters of text on one line: no line breaks,
// control or direction characters that could make it read as another.
QString oneLine(const QString &text) {
    QString line = text.left(MaxShownAddress + 1);
    if (!line.isEmpty() && line.back().isHighSurrogate())
        line.chop(1);
    for (QChar &c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            c = u' ';
    }
    line = line.simplified();
    if (text.size() > MaxShownAddress || line.size() > MaxShownAddress) {
        line.truncate(MaxShownAddress - 1);
        if (!line.isEmpty() && line.back().isHighSurrogate())
            line.chop(1);
        line += u'…';
    }
    return line;
}

// The host's name as the system resolves it, when it is written in letters
// other than Latin ones (or in that form itself); empty otherwise.
QString asciiHostOf(const QUrl &url) {
    const QString host = url.host(QUrl::FullyDecoded);
    const QString ascii = QString::fromLatin1(QUrl::toAce(host));
    if (ascii.isEmpty() || QUrl::fromAce(ascii.toLatin1()) == ascii)
        return {};
    return ascii;
}

} // namespace

LinkDecision decideLink(const engine::Link &link) {
    LinkDecision decision;
    if (link.page >= 0) {
        decision.action = LinkDecision::Action::GoTo;
        decision.page = link.page;
        decision.target = link.target;
        return decision;
    }
    if (schemeOf(link.uri.left(16)) == u"named"_s &&
        link.uri.mid(6).compare(u"print"_s, Qt::CaseInsensitive) == 0) {
        decision.action = LinkDecision::Action::Print;
        return decision;
    }
    decision.url = openableUrl(link.uri);
    if (decision.url.isValid()) {
        decision.action = LinkDecision::Action::Open;
        if (decision.url.scheme() != u"mailto"_s) {
            decision.asciiHost = asciiHostOf(decision.url);
            if (!decision.asciiHost.isEmpty())
                decision.lookAlikeNote = lookAlikeHostNote(
                    oneLine(QUrl::fromAce(decision.asciiHost.toLatin1())), decision.asciiHost);
        }
        return decision;
    }
    decision.refusal = refusalFor(link.uri);
    decision.note = linkRefusalNote(decision.refusal);
    return decision;
}

QString linkDescription(const engine::Link &link) {
    if (link.page >= 0)
        return u"Перейти на страницу %1"_s.arg(link.page + 1);
    const QString scheme = schemeOf(link.uri.left(16));
    if (scheme == u"javascript"_s)
        return u"Сценарий JavaScript — не выполняется"_s;
    if (scheme == u"launch"_s)
        return u"Запуск программы — запрещён"_s;
    const LinkDecision decision = decideLink(link);
    if (decision.action == LinkDecision::Action::Print)
        return u"Напечатать документ"_s;
    if (scheme == u"named"_s)
        return u"Команда документа «%1» — не выполняется"_s.arg(oneLine(link.uri.mid(6)));
    if (decision.action != LinkDecision::Action::Open)
        return oneLine(link.uri) + u" — не открывается"_s;
    if (scheme == u"mailto"_s)
        return u"Написать письмо: "_s + oneLine(decision.url.path(QUrl::FullyDecoded));
    if (!decision.asciiHost.isEmpty())
        return oneLine(link.uri) + u" (сайт "_s + oneLine(decision.asciiHost) + u')';
    return oneLine(link.uri);
}

} // namespace viewer
