#include "ui/course_texts.h"

#include "contents/document_table.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Far more than four lines of text need; a larger file is not a texts file.
constexpr qint64 kMaxFileSize = 64 * 1024;

const QString kDeveloperStart = u"Разработчик: "_s;
const QString kContactBreak(11, u' ');

QJsonObject placeholderObject() {
    QFile file(u":/course/course-texts.json"_s);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

bool hasControlCharacters(const QString &text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Why a field's text cannot be shown as it is, or an empty string.
QString fieldFault(const QString &key, const QString &text) {
    if (text.trimmed().isEmpty())
        return u"пустой текст"_s;
    if (hasControlCharacters(text))
        return u"перевод строки или другой управляющий символ (строки разделяются пробелами)"_s;
    if (key == u"developer" &&
        (!text.startsWith(kDeveloperStart) || text.mid(kDeveloperStart.size()).trimmed().isEmpty()))
        return u"должен начинаться с «Разработчик: » и продолжаться после него"_s;
    if (key == u"contact") {
        if (text.count(kContactBreak) != 2 || text.contains(QString(12, u' ')))
            return u"нужны ровно две вставки по одиннадцать пробелов перед кафедрой и телефоном"_s;
        if (!text.contains(u"тел. "_s))
            return u"нет «тел. » перед номером телефона"_s;
    }
    return {};
}

const QStringList &fieldKeys() {
    static const QStringList keys{u"developer"_s, u"contact"_s, u"reviewer1"_s, u"reviewer2"_s};
    return keys;
}

QString *fieldOf(CourseTexts &texts, const QString &key) {
    if (key == u"developer")
        return &texts.developer;
    if (key == u"contact")
        return &texts.contact;
    if (key == u"reviewer1")
        return &texts.reviewer1;
    return &texts.reviewer2;
}

} // namespace

CourseTexts PlaceholderCourseTexts() {
    const QJsonObject object = placeholderObject();
    CourseTexts texts;
    for (const QString &key : fieldKeys())
        *fieldOf(texts, key) = object.value(key).toString();
    return texts;
}

CourseTextsFile ReadCourseTexts(const QString &folder) {
    CourseTextsFile result;
    result.path = QDir(folder).filePath(QString::fromUtf16(kCourseTextsFileName));
    result.texts = PlaceholderCourseTexts();

    // Looked at and opened as the bytes the folder is named with.
    const std::string name = contents::ToFileName(result.path.toStdU16String());
    struct stat entry {};
    if (::lstat(name.c_str(), &entry) != 0)
        return result; // Absent
    result.state = CourseTextsFile::State::Unreadable;
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.problems << (S_ISDIR(info.st_mode)
                                ? u"на месте файла — папка"_s
                                : u"не обычный файл (битая ссылка или устройство)"_s);
        return result;
    }
    if (info.st_size > kMaxFileSize) {
        result.problems << u"файл больше 64 КиБ"_s;
        return result;
    }
    QFile file;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        result.problems << u"не читается: %1"_s.arg(
            fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString());
        if (fd >= 0)
            ::close(fd);
        return result;
    }

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxFileSize), &error);
    result.state = CourseTextsFile::State::Damaged;
    if (error.error != QJsonParseError::NoError) {
        result.problems << u"не JSON: %1 (символ %2)"_s.arg(error.errorString()).arg(error.offset);
        return result;
    }
    if (!document.isObject()) {
        result.problems << u"не объект JSON с полями"_s;
        return result;
    }

    const QJsonObject object = document.object();
    CourseTexts placeholders = result.texts;
    for (const QString &key : fieldKeys()) {
        const QJsonValue value = object.value(key);
        QString fault;
        if (value.isUndefined())
            fault = u"нет поля"_s;
        else if (!value.isString())
            fault = u"не строка"_s;
        else if (value.toString() == *fieldOf(placeholders, key))
            fault = u"заготовка не заменена текстом курса"_s;
        else
            fault = fieldFault(key, value.toString());
        if (fault.isEmpty())
            *fieldOf(result.texts, key) = value.toString();
        else
            result.problems << u"«%1»: %2; показана заготовка"_s.arg(key, fault);
    }
    // Fields starting with "_" are comments; any other is most likely a misspelt one.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.key().startsWith(u'_') && !fieldKeys().contains(it.key()))
            result.problems << u"«%1»: неизвестное поле"_s.arg(it.key());
    }
    result.state = result.problems.isEmpty() ? CourseTextsFile::State::Good
                                             : CourseTextsFile::State::BadFields;
    return result;
}
