/*
 * Reads the course's JSON texts file and checks it in stages: file type and size, encoding, JSON
 * syntax, then field by field. The result starts out filled with the placeholders from the
 * program's resources, and a field is overwritten only once its text has passed the checks, so an
 * early return still leaves texts to show. Each stage sets the state its own failures are to carry
 * before it runs. A fault in the file as a whole ends the reading, while faults in fields are
 * gathered so that they can be reported together.
 */
#include "ui/course_texts.h"

#include "contents/document_table.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPair>
#include <QRegularExpression>
#include <QStringDecoder>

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

// The closing space is part of the required beginning, so "Разработчик:" followed directly by a
// name is refused.
const QString kDeveloperStart = u"Разработчик: "_s;
const QString kContactBreak(11, u' ');

// An empty object when the resource cannot be opened; the placeholders then come out as empty
// texts.
QJsonObject placeholderObject() {
    QFile file(u":/course/course-texts.json"_s);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// Line feeds and tabs count as control characters too, so a text that passes is a single line.
bool hasControlCharacters(const QString &text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Why a field's text cannot be shown as it is, or an empty string.
QString fieldFault(const QString &key, const QString &text) {
    // The checks run from general to particular and the first one that fails is the answer, so a
    // field gets one message at a time.
    if (text.trimmed().isEmpty())
        return u"пустой текст"_s;
    if (hasControlCharacters(text))
        return u"перевод строки или другой управляющий символ (строки разделяются пробелами)"_s;
    // Matches an innermost pair of square brackets, even an empty one, so no real text may contain
    // a bracketed part. In "a [b [c] d]" it captures "[c]".
    static const QRegularExpression bracketed(u"\\[[^\\[\\]]*\\]"_s);
    if (const QRegularExpressionMatch left = bracketed.match(text); left.hasMatch())
        return u"осталась заготовка «%1»: замените её текстом курса"_s.arg(left.captured());
    if (key == u"developer" &&
        (!text.startsWith(kDeveloperStart) || text.mid(kDeveloperStart.size()).trimmed().isEmpty()))
        return u"должен начинаться с «Разработчик: » и продолжаться после него"_s;
    if (key == u"contact") {
        // QString::count counts overlapping matches: a single run of twelve spaces holds eleven
        // spaces at two positions and would count as 2. The search for twelve spaces rules that
        // out, leaving exactly two separate runs of eleven.
        if (text.count(kContactBreak) != 2 || text.contains(QString(12, u' ')))
            return u"нужны ровно две вставки по одиннадцать пробелов перед кафедрой и телефоном"_s;
        // The space after the abbreviation may be an ordinary or a no-break one.
        if (!text.contains(u"тел. "_s) && !text.contains(u"тел.\u00a0"_s))
            return u"нет «тел. » перед номером телефона"_s;
    }
    return {};
}

// The parser's complaint in the lecturer's words.
QString parseErrorText(QJsonParseError::ParseError error) {
    switch (error) {
    case QJsonParseError::UnterminatedObject:
        // Qt gives this error both for a missing comma after a field and for a missing closing
        // brace, so the message names both.
        return u"не хватает запятой между полями или «}» в конце"_s;
    case QJsonParseError::MissingNameSeparator:
        return u"нет двоеточия после имени поля"_s;
    case QJsonParseError::UnterminatedArray:
        return u"массив не закрыт: не хватает «]»"_s;
    case QJsonParseError::MissingValueSeparator:
        return u"нет запятой между полями"_s;
    case QJsonParseError::IllegalValue:
        return u"неверное значение: текст берётся в прямые двойные кавычки \"…\""_s;
    case QJsonParseError::TerminationByNumber:
        return u"файл обрывается на числе"_s;
    case QJsonParseError::IllegalNumber:
        return u"неверное число"_s;
    case QJsonParseError::IllegalEscapeSequence:
        return u"неверный знак после обратной косой черты «\\»"_s;
    case QJsonParseError::IllegalUTF8String:
        return u"в строке неверный UTF-8"_s;
    case QJsonParseError::UnterminatedString:
        return u"строка не закрыта: не хватает кавычки «\"»"_s;
    case QJsonParseError::MissingObject:
        return u"ожидался объект в фигурных скобках { … }"_s;
    case QJsonParseError::DeepNesting:
        return u"слишком глубокая вложенность"_s;
    case QJsonParseError::DocumentTooLarge:
        return u"файл слишком велик"_s;
    case QJsonParseError::GarbageAtEnd:
        return u"лишний текст после закрывающей «}»"_s;
    case QJsonParseError::NoError:
        break;
    }
    return u"ошибка разбора"_s;
}

// Line and column (from 1, in characters) of a byte offset into UTF-8 text.
QString placeOf(const QByteArray &bytes, qsizetype offset) {
    // Clamped, so that an offset past the end points just behind the last byte.
    offset = qBound<qsizetype>(0, offset, bytes.size());
    const QByteArrayView before(bytes.constData(), offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const int line = int(before.count('\n')) + 1;
    // Decoded before counting, since a Cyrillic letter takes two bytes in UTF-8 but one column.
    // The caller has already refused bytes that are not UTF-8.
    const qsizetype column = QString::fromUtf8(before.sliced(lineStart)).size() + 1;
    return u"строка %1, столбец %2"_s.arg(line).arg(column);
}

// Text that is not UTF-8: why, in words a lecturer can act on.
QString encodingFault(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder works only when its result is converted to a string, so this variable is needed
    // although its text is not: without it hasError() would have nothing to report.
    const QString decoded = utf8(bytes);
    if (!utf8.hasError())
        return {};
    // Cyrillic letters in Windows-1251 are bytes C0 to FF, each on its own.
    qsizetype high = 0;
    qsizetype letters = 0;
    for (const char c : bytes) {
        // Without the cast a signed char would be negative here and never reach 0x80.
        high += uchar(c) >= 0x80;
        letters += uchar(c) >= 0xC0;
    }
    const QString advice = u"откройте его в текстовом редакторе и сохраните как UTF-8"_s;
    // Windows-1251 is named when at least half of the bytes above ASCII lie in its letter range.
    // "привет" has 6 of 6 there; in code page 866 the same word has 2 of 6, and 4 < 6 gives the
    // general message.
    return letters * 2 >= high
               ? u"текст в кодировке Windows-1251 (cp1251), а не UTF-8: %1"_s.arg(advice)
               : u"текст не в кодировке UTF-8: %1"_s.arg(advice);
}

// Keys that stand more than once in the top-level object of valid JSON, each
// with the lines it stands on. The parser keeps only the last of them.
QList<QPair<QString, QList<int>>> repeatedKeys(const QByteArray &bytes) {
    // A list and not a hash, so the keys are reported in the order they first appear.
    QList<QPair<QString, QList<int>>> keys;
    int depth = 0;
    int line = 1;
    // True only where the next string at depth 1 is a key: after the opening brace or a comma.
    // Reading the key clears it, so a string value is passed over. Commas inside nested arrays and
    // objects leave it false, as the depth is then 2 or more.
    bool expectKey = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\n') {
            ++line;
        } else if (c == '{' || c == '[') {
            ++depth;
            expectKey = c == '{' && depth == 1;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',') {
            expectKey = depth == 1;
        } else if (c == '"') {
            const qsizetype start = i;
            // Steps over the whole string, so braces, commas and colons inside it do not disturb
            // the depth. A backslash skips the character after it, so an escaped quote does not
            // end the string.
            for (++i; i < bytes.size() && bytes.at(i) != '"'; ++i) {
                if (bytes.at(i) == '\\')
                    ++i;
            }
            if (!expectKey)
                continue;
            expectKey = false;
            // The key as the parser reads it, escapes and all.
            const QByteArray quoted = '[' + bytes.mid(start, i - start + 1) + ']';
            const QString key = QJsonDocument::fromJson(quoted).array().at(0).toString();
            auto it = std::find_if(keys.begin(), keys.end(),
                                   [&](const auto &entry) { return entry.first == key; });
            if (it == keys.end())
                keys.append({key, {line}});
            else
                it->second.append(line);
        }
    }
    keys.removeIf([](const auto &entry) { return entry.second.size() < 2; });
    return keys;
}

// The order here is also the order in which field faults are reported. The list lives as long as
// the program, so references to it stay valid.
const QStringList &fieldKeys() {
    static const QStringList keys{u"developer"_s, u"contact"_s, u"reviewer1"_s, u"reviewer2"_s};
    return keys;
}

// A key that is not in fieldKeys() ends up at reviewer2, so callers must pass only listed keys; a
// new field needs its own branch here.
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

QString CourseTextsProblem::line() const {
    // The two-argument arg() fills both places in one pass, so a "%1" inside the field name is not
    // replaced by the message.
    return field.isEmpty() ? message : u"«%1»: %2"_s.arg(field, message);
}

const QStringList &CourseTextsKeys() {
    return fieldKeys();
}

QString CourseTextOf(const CourseTexts &texts, const QString &key) {
    // fieldOf() hands out a pointer for writing and so needs a texts object that is not const.
    CourseTexts copy = texts;
    return *fieldOf(copy, key);
}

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
    // lstat looks at the link itself, so a dangling link is reported below instead of passing for
    // an absent file.
    if (::lstat(name.c_str(), &entry) != 0)
        return result; // Absent
    result.state = CourseTextsFile::State::Unreadable;
    // Zeroed, so that after a failed stat the mode is 0, not a folder, and the message is the one
    // about a broken link or device.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.problems << CourseTextsProblem{
            {},
            S_ISDIR(info.st_mode) ? u"на месте файла — папка"_s
                                  : u"не обычный файл (битая ссылка или устройство)"_s};
        return result;
    }
    // A file of exactly 65536 bytes is still accepted, and the read below takes no more than that.
    if (info.st_size > kMaxFileSize) {
        result.problems << CourseTextsProblem{{}, u"файл больше 64 КиБ"_s};
        return result;
    }
    QFile file;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        result.problems << CourseTextsProblem{
            {},
            u"не читается: %1"_s.arg(fd < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                            : file.errorString())};
        // QFile takes over the descriptor only when its open succeeds; otherwise it has to be
        // closed here.
        if (fd >= 0)
            ::close(fd);
        return result;
    }

    QByteArray bytes = file.read(kMaxFileSize);
    // Editors on Windows start UTF-8 with a byte order mark; the parser does not take it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    result.state = CourseTextsFile::State::Damaged;
    if (const QString fault = encodingFault(bytes); !fault.isEmpty()) {
        result.problems << CourseTextsProblem{{}, fault};
        return result;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        result.problems << CourseTextsProblem{
            {},
            u"ошибка в записи JSON (%1): %2"_s.arg(placeOf(bytes, error.offset),
                                                   parseErrorText(error.error))};
        return result;
    }
    if (!document.isObject()) {
        result.problems << CourseTextsProblem{{}, u"не объект JSON с полями в { … }"_s};
        return result;
    }

    const QJsonObject object = document.object();
    // A separate copy, because result.texts is overwritten in the loop while each value is
    // compared with its placeholder.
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
            result.problems << CourseTextsProblem{key, u"%1; показана заготовка"_s.arg(fault)};
    }
    // Runs only on bytes that parsed as an object, which the scan relies on. The last value may
    // already have been taken as good; the repeat still counts as a problem, also for comment
    // fields.
    for (const auto &[key, lines] : repeatedKeys(bytes)) {
        QStringList where;
        for (const int line : lines)
            where << QString::number(line);
        result.problems << CourseTextsProblem{
            key, u"поле повторяется (строки %1); программа берёт последнее, оставьте одно"_s.arg(
                     where.join(u", "_s))};
    }
    // Fields starting with "_" are comments; any other is most likely a misspelt one.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.key().startsWith(u'_') && !fieldKeys().contains(it.key()))
            result.problems << CourseTextsProblem{
                it.key(), u"неизвестное поле (известны: %1)"_s.arg(fieldKeys().join(u", "_s))};
    }
    // One problem of any kind, even an unknown field, gives BadFields, though the fields that
    // passed keep the file's texts.
    result.state = result.problems.isEmpty() ? CourseTextsFile::State::Good
                                             : CourseTextsFile::State::BadFields;
    return result;
}
