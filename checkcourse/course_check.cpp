#include "checkcourse/course_check.h"

#include "contents/document_table.h"
#include "viewer/engine/document_engine.h"

#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

#include <unistd.h>

using namespace Qt::StringLiterals;
namespace engine = viewer::engine;

namespace checkcourse {

namespace {

DocumentState stateOf(engine::ErrorKind kind) {
    switch (kind) {
    case engine::ErrorKind::None:
        return DocumentState::Opens;
    case engine::ErrorKind::NotFound:
        return DocumentState::Missing;
    case engine::ErrorKind::IsFolder:
        return DocumentState::Folder;
    case engine::ErrorKind::NoPermission:
        return DocumentState::Unreadable;
    case engine::ErrorKind::Damaged:
    case engine::ErrorKind::TooLarge:
        return DocumentState::Damaged;
    case engine::ErrorKind::Password:
        return DocumentState::Protected;
    case engine::ErrorKind::OutOfMemory:
    case engine::ErrorKind::Timeout:
    case engine::ErrorKind::Aborted:
    case engine::ErrorKind::Failed:
    case engine::ErrorKind::EngineFailed:
    case engine::ErrorKind::EngineUnavailable:
        break;
    }
    return DocumentState::Failed;
}

// In the lecturer's words, for a document that fails in the engine itself.
QString failureText(engine::ErrorKind kind) {
    switch (kind) {
    case engine::ErrorKind::Timeout:
        return u"открывается дольше допустимого"_s;
    case engine::ErrorKind::OutOfMemory:
        return u"не хватает памяти"_s;
    case engine::ErrorKind::EngineFailed:
        return u"сбой программы просмотра"_s;
    case engine::ErrorKind::EngineUnavailable:
        return u"программа просмотра не запускается"_s;
    default:
        return u"ошибка при открытии"_s;
    }
}

QString stateName(DocumentState state) {
    switch (state) {
    case DocumentState::Opens:
        return u"opens"_s;
    case DocumentState::OtherCase:
        return u"other-case"_s;
    case DocumentState::Missing:
        return u"missing"_s;
    case DocumentState::Folder:
        return u"folder"_s;
    case DocumentState::Unreadable:
        return u"unreadable"_s;
    case DocumentState::Damaged:
        return u"damaged"_s;
    case DocumentState::Protected:
        return u"protected"_s;
    case DocumentState::Failed:
        break;
    }
    return u"failed"_s;
}

QString stateText(const DocumentResult &d) {
    QString text;
    switch (d.state) {
    case DocumentState::Opens:
        return u"открывается, страниц: %1"_s.arg(d.pages);
    case DocumentState::OtherCase:
        return u"открывается, но имя в другом регистре: %1"_s.arg(d.found);
    case DocumentState::Missing:
        return u"нет файла"_s;
    case DocumentState::Folder:
        text = u"на месте файла — папка"_s;
        break;
    case DocumentState::Unreadable:
        text = u"нет прав на чтение"_s;
        break;
    case DocumentState::Damaged:
        text = u"повреждён или не PDF"_s;
        break;
    case DocumentState::Protected:
        text = u"защищён паролем"_s;
        break;
    case DocumentState::Failed:
        text = d.failure;
        break;
    }
    if (!d.found.isEmpty() && d.found != d.path)
        text += u" (найден как %1)"_s.arg(d.found);
    return text;
}

QString textsStateName(CourseTextsFile::State state) {
    switch (state) {
    case CourseTextsFile::State::Absent:
        return u"absent"_s;
    case CourseTextsFile::State::Good:
        return u"good"_s;
    case CourseTextsFile::State::Unreadable:
        return u"unreadable"_s;
    case CourseTextsFile::State::Damaged:
        return u"damaged"_s;
    case CourseTextsFile::State::BadFields:
        break;
    }
    return u"bad-fields"_s;
}

QString textsStateText(CourseTextsFile::State state) {
    switch (state) {
    case CourseTextsFile::State::Absent:
        return u"нет файла: в окнах программы показаны заготовки в [скобках]"_s;
    case CourseTextsFile::State::Good:
        return u"прочитан, все поля верны"_s;
    case CourseTextsFile::State::Unreadable:
        return u"не читается: в окнах программы показаны заготовки"_s;
    case CourseTextsFile::State::Damaged:
        return u"испорчен: в окнах программы показаны заготовки"_s;
    case CourseTextsFile::State::BadFields:
        break;
    }
    return u"есть ошибки в полях"_s;
}

QString padded(const QString &text, qsizetype width) {
    return text + QString(qMax<qsizetype>(0, width - text.size()), u' ');
}

// folder made absolute as text, keeping the bytes of a name that is not
// UTF-8 (QFileInfo would turn them into U+FFFD).
QString absoluteFolder(const QString &folder) {
    if (folder.startsWith(u'/'))
        return folder;
    char *cwd = ::getcwd(nullptr, 0);
    const QString current = QString::fromStdU16String(contents::FromFileName(cwd ? cwd : "/"));
    std::free(cwd);
    return current + u'/' + folder;
}

} // namespace

bool CourseReport::ready() const {
    for (const DocumentResult &d : documents) {
        if (!documentOpens(d))
            return false;
    }
    return texts.state == CourseTextsFile::State::Absent ||
           texts.state == CourseTextsFile::State::Good;
}

CourseReport CheckCourse(const QString &folder, engine::DocumentEngine &engine) {
    CourseReport report;
    report.folder = QDir::cleanPath(absoluteFolder(folder));
    if (!report.folder.endsWith(u'/'))
        report.folder += u'/';
    const QDir root(report.folder);

    QHash<engine::DocumentId, qsizetype> rowOf;
    for (const contents::DocumentRow &row : contents::DocumentTable()) {
        DocumentResult d;
        d.key = row.key;
        d.path = QString::fromUtf16(row.path.data(), qsizetype(row.path.size()));
        rowOf.insert(engine.newDocumentId(), report.documents.size());
        report.documents.append(d);
    }

    QEventLoop loop;
    qsizetype waiting = rowOf.size();
    const QMetaObject::Connection connection = QObject::connect(
        &engine, &engine::DocumentEngine::opened, &loop, [&](const engine::OpenReply &reply) {
            const auto it = rowOf.constFind(reply.document);
            if (it == rowOf.cend())
                return;
            DocumentResult &d = report.documents[*it];
            rowOf.erase(it);
            engine.close(reply.document);
            d.state = stateOf(reply.error.kind);
            d.message = reply.error.message;
            if (d.state == DocumentState::Failed)
                d.failure = failureText(reply.error.kind);
            d.pages = reply.pageCount;
            if (!reply.path.isEmpty())
                d.found = root.relativeFilePath(reply.path);
            if (d.state == DocumentState::Opens && d.found != d.path)
                d.state = DocumentState::OtherCase;
            if (--waiting == 0)
                loop.quit();
        });
    for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it) {
        engine::OpenRequest request;
        request.document = it.key();
        request.path = report.folder + report.documents[it.value()].path;
        engine.open(request);
    }
    report.texts = ReadCourseTexts(report.folder);
    if (waiting > 0)
        loop.exec();
    QObject::disconnect(connection);
    return report;
}

QString FormatTable(const CourseReport &report) {
    const QString keyTitle = u"Ключ"_s;
    const QString pathTitle = u"Документ"_s;
    qsizetype pathWidth = pathTitle.size();
    for (const DocumentResult &d : report.documents)
        pathWidth = qMax(pathWidth, d.path.size());

    QString out = u"Курс в папке %1\n\n"_s.arg(report.folder);
    out += padded(keyTitle, 6) + u"  "_s + padded(pathTitle, pathWidth + 2) + u"Состояние\n"_s;
    int opening = 0;
    int otherCase = 0;
    for (const DocumentResult &d : report.documents) {
        opening += report.documentOpens(d);
        otherCase += d.state == DocumentState::OtherCase;
        const QString mark = report.documentOpens(d) ? u"  "_s : u"✗ "_s;
        out += padded(QString::number(d.key), 6) + mark + padded(d.path, pathWidth + 2) +
               stateText(d) + u'\n';
    }

    out +=
        u"\nТексты курса (%1): %2\n"_s.arg(report.texts.path, textsStateText(report.texts.state));
    for (const QString &problem : report.texts.problems)
        out += u"  ✗ %1\n"_s.arg(problem);

    out += u"\nДокументов открывается: %1 из %2.\n"_s.arg(opening).arg(report.documents.size());
    if (otherCase > 0)
        out += u"Имена в другом регистре программа находит; пакет курса (make course-package) "
               u"ставит их под именами из оглавления.\n"_s;
    out += report.ready() ? u"Курс готов.\n"_s : u"Курс не готов: исправьте отмеченное ✗.\n"_s;
    return out;
}

QByteArray FormatJson(const CourseReport &report) {
    QJsonArray documents;
    int opening = 0;
    for (const DocumentResult &d : report.documents) {
        opening += report.documentOpens(d);
        QJsonObject row{
            {u"key"_s, d.key},
            {u"path"_s, d.path},
            {u"state"_s, stateName(d.state)},
            {u"found"_s, d.found.isEmpty() ? QJsonValue() : QJsonValue(d.found)},
            {u"pages"_s, d.pages},
        };
        if (!report.documentOpens(d))
            row.insert(u"message"_s, d.message);
        documents.append(row);
    }
    const QJsonObject texts{
        {u"path"_s, report.texts.path},
        {u"state"_s, textsStateName(report.texts.state)},
        {u"problems"_s, QJsonArray::fromStringList(report.texts.problems)},
    };
    const QJsonObject root{
        {u"folder"_s, report.folder}, {u"documents"_s, documents},
        {u"opening"_s, opening},      {u"total"_s, int(report.documents.size())},
        {u"texts"_s, texts},          {u"ready"_s, report.ready()},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace checkcourse
