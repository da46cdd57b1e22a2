#include "viewer/pane/pane_description.h"

#include "viewer/words/reader_words.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace viewer {

PaneDescription describeMessage(MessageKind kind, const QString &location) {
    const MessageWords words = messageWords(kind, location);
    const QString file = QFileInfo(location).fileName();
    return {file.isEmpty() ? words.title : words.title + u": "_s + file, words.detail};
}

PaneDescription describeDocument(const QString &file, const QString &title, int page, int pageCount,
                                 const QString &pageText) {
    PaneDescription text;
    text.name = QFileInfo(file).fileName();
    if (!title.isEmpty())
        text.name += u" — "_s + title;
    text.description = u"Страница %1 из %2"_s.arg(page + 1).arg(pageCount);
    // A screen reader reads the page itself through the view's text
    // interface; the description names the page and begins its text.
    const QString begin = pageText.simplified();
    if (!begin.isEmpty())
        text.description += u". "_s + begin.left(300);
    return text;
}

PaneDescription describeEmptyPane() {
    return {u"Просмотр документа"_s, {}};
}

} // namespace viewer
