/*
 * Turns the engine's error kinds, refused links and the progress of printing or combining into the
 * Russian sentences the reader sees. For a document that does not open, messageKindFor() first
 * folds the engine's kind into a MessageKind, from which messageWords() builds a heading with an
 * explanation and messageOffersRetry() tells whether another try makes sense. unreadableReason()
 * and pageFailureText() take the engine's kind directly and so can name causes the folding loses.
 * Nothing is kept between calls, so the functions can be called in any order.
 */
#include "viewer/words/reader_words.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace viewer {

// Several engine kinds share one message: running out of memory or time while opening ends as
// Damaged, just as a broken file does. The switch has no default, so a compiler that checks enum
// switches can point out a newly added kind that has no case here.
MessageKind messageKindFor(engine::ErrorKind kind) {
    switch (kind) {
    case engine::ErrorKind::None:
        return MessageKind::None;
    case engine::ErrorKind::NotFound:
        return MessageKind::NotFound;
    case engine::ErrorKind::IsFolder:
        return MessageKind::IsFolder;
    case engine::ErrorKind::NoPermission:
        return MessageKind::NoPermission;
    case engine::ErrorKind::Password:
        return MessageKind::Password;
    case engine::ErrorKind::TooLarge:
        return MessageKind::TooLarge;
    case engine::ErrorKind::EngineFailed:
        return MessageKind::EngineFailed;
    case engine::ErrorKind::EngineUnavailable:
        return MessageKind::EngineUnavailable;
    case engine::ErrorKind::LinkLoop:
        return MessageKind::LinkLoop;
    // The engine read the file and gave up on it.
    case engine::ErrorKind::Damaged:
    case engine::ErrorKind::OutOfMemory:
    case engine::ErrorKind::Timeout:
    case engine::ErrorKind::Aborted:
    case engine::ErrorKind::Failed:
        break;
    }
    return MessageKind::Damaged;
}

// The location is only taken apart as text; the disk is not asked again, so the words rest on kind
// alone, even if the file has changed since.
MessageWords messageWords(MessageKind kind, const QString &location) {
    const QFileInfo info(location);
    // A location ending in a slash has no file name part, so "/docs/lab/" is quoted whole instead
    // of leaving empty quotes in the sentence.
    const QString name = info.fileName().isEmpty() ? location : info.fileName();
    const QString folder = QDir::toNativeSeparators(info.path());
    switch (kind) {
    case MessageKind::NotFound:
        // With no location there is no name or folder to quote, so this case needs its own words,
        // ahead of the general ones.
        if (location.isEmpty())
            return {u"Файл не указан"_s, u"Для этого раздела не указан файл документа."_s};
        // Both values go into one arg() call, which fills the places in a single pass. With
        // chained calls a file named "a%2.pdf" would have its own "%2" replaced by the folder.
        return {u"Файл не найден"_s,
                u"Файла «%1» нет в папке «%2». Возможно, его переместили, переименовали или "
                u"удалили."_s.arg(name, folder)};
    case MessageKind::LinkLoop:
        return {
            u"Ссылка на файл ведёт по кругу"_s,
            u"«%1» в папке «%2» — символическая ссылка, которая ведёт сама на себя, по кругу "
            u"или через слишком много других ссылок и не доходит до файла."_s.arg(name, folder)};
    case MessageKind::IsFolder:
        return {u"Вместо файла — папка"_s,
                u"«%1» в папке «%2» — это папка, а не документ PDF."_s.arg(name, folder)};
    case MessageKind::NoPermission:
        return {u"Нет доступа к файлу"_s,
                u"Нет прав на чтение файла «%1» в папке «%2». Обратитесь к администратору "
                u"компьютера."_s.arg(name, folder)};
    case MessageKind::Damaged:
        return {
            u"Файл повреждён или это не PDF"_s,
            u"Файл «%1» в папке «%2» не удаётся прочитать как документ PDF."_s.arg(name, folder)};
    case MessageKind::Password:
        return {
            u"Документ защищён паролем"_s,
            u"Документ «%1» в папке «%2» защищён паролем. Введите пароль, чтобы открыть его."_s.arg(
                name, folder)};
    case MessageKind::TooLarge:
        return {u"Файл слишком велик или повреждён"_s,
                u"Файл «%1» в папке «%2» намного больше любого документа, а его начало или конец "
                u"не такие, как у документа PDF."_s.arg(name, folder)};
    case MessageKind::EngineFailed:
        return {u"Не удалось показать документ: сбой программы просмотра"_s,
                u"Документ «%1» в папке «%2» не показан из-за сбоя программы просмотра, а не "
                u"из-за файла. Нажмите «%3» или выберите документ ещё раз."_s.arg(name, folder,
                                                                                  retryCaption())};
    // Here %1 is the program's folder, where the helper is expected, and not the document's; the
    // document's name comes second.
    case MessageKind::EngineUnavailable: {
        // applicationDirPath() needs an application object. Without one the folder stays empty and
        // the rest of the message is still built.
        const QString programs =
            QCoreApplication::instance()
                ? QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
                : QString();
        return {
            u"Программа просмотра не запускается"_s,
            u"Проверьте файл lexaria-engine рядом с программой, в папке «%1»: он должен быть "
            u"на месте, и его должно быть можно запустить. Документ «%2» будет показан, когда "
            u"программа просмотра запустится: нажмите «%3» или выберите документ ещё раз."_s.arg(
                programs, name, retryCaption())};
    }
    case MessageKind::None:
        break;
    }
    // Reached for None: there is nothing to explain, so the result is left at its defaults.
    return {};
}

// True for just the two kinds whose text in messageWords() tells the reader to press
// retryCaption(). Keep the two in step, or a message will name a button the pane has no reason to
// offer.
bool messageOffersRetry(MessageKind kind) {
    return kind == MessageKind::EngineFailed || kind == MessageKind::EngineUnavailable;
}

// Kept in one place because messageWords() quotes it inside its sentences; a change here changes
// those instructions too.
QString retryCaption() {
    return u"Повторить"_s;
}

// Gives a fragment in lower case with no full stop, to be set into a longer line. Memory and time
// have their own words here, unlike in messageKindFor().
QString unreadableReason(engine::ErrorKind kind) {
    switch (kind) {
    case engine::ErrorKind::NotFound:
        return u"файл не найден"_s;
    case engine::ErrorKind::IsFolder:
        return u"на месте файла папка"_s;
    case engine::ErrorKind::LinkLoop:
        return u"ссылка на файл ведёт по кругу"_s;
    case engine::ErrorKind::NoPermission:
        return u"нет доступа к файлу"_s;
    case engine::ErrorKind::Password:
        return u"документ защищён паролем"_s;
    case engine::ErrorKind::OutOfMemory:
        return u"документу не хватило памяти"_s;
    case engine::ErrorKind::Timeout:
        return u"документ читается слишком долго"_s;
    case engine::ErrorKind::TooLarge:
        return u"файл слишком велик или повреждён"_s;
    case engine::ErrorKind::EngineFailed:
        return u"сбой программы просмотра"_s;
    case engine::ErrorKind::EngineUnavailable:
        return u"программа просмотра не запускается"_s;
    // None falls here as well and would be reported as damage, so ask for a reason only after a
    // real failure.
    default:
        return u"файл повреждён или это не PDF"_s;
    }
}

// timeoutMs matters for Timeout alone; the other kinds ignore it.
QString pageFailureText(engine::ErrorKind kind, int timeoutMs) {
    switch (kind) {
    case engine::ErrorKind::Timeout:
        // Dividing by 1000.0 keeps the fraction, and 'g' with 2 keeps two significant digits
        // without trailing zeros: 1500 ms reads as 1.5, 20000 ms as 20.
        return u"Страница не нарисована: она слишком сложная и рисуется дольше %1 с."_s.arg(
            QString::number(timeoutMs / 1000.0, 'g', 2));
    case engine::ErrorKind::OutOfMemory:
        return u"Страница не нарисована: для неё не хватило памяти."_s;
    case engine::ErrorKind::EngineFailed:
        return u"Страница не нарисована: сбой программы просмотра."_s;
    case engine::ErrorKind::EngineUnavailable:
        return u"Страница не нарисована: программа просмотра не запускается."_s;
    default:
        return u"Страница не нарисована: она повреждена."_s;
    }
}

QString outlineCutCaption() {
    return u"… показаны не все"_s;
}

// One note names all three possible causes, since the function is not told which of them cut the
// list short.
QString outlineCutNote() {
    return u"Показаны не все закладки документа: их слишком много, они вложены слишком глубоко "
           u"или ссылаются друг на друга по кругу."_s;
}

QString linkRefusalNote(LinkRefusal why) {
    switch (why) {
    case LinkRefusal::File:
        return u"Ссылка не открыта: ссылки на файлы из документа не открываются."_s;
    case LinkRefusal::Script:
        return u"Ссылка не открыта: сценарии в документе не выполняются."_s;
    case LinkRefusal::Launch:
        return u"Ссылка не открыта: запуск программ из документа запрещён."_s;
    case LinkRefusal::MailAddress:
        return u"Ссылка не открыта: адрес почты в ней записан неправильно."_s;
    case LinkRefusal::TooLong:
        return u"Ссылка не открыта: её адрес слишком длинный."_s;
    case LinkRefusal::Command:
        return u"Ссылка не открыта: команды документа, кроме печати, не выполняются."_s;
    case LinkRefusal::Other:
        break;
    // A link that was not refused gets an empty note, while Other leaves the switch for the
    // general sentence below.
    case LinkRefusal::None:
        return {};
    }
    return u"Ссылка не открыта: открываются только веб-страницы и адреса почты."_s;
}

// The text promises that a second click opens the link, so the code handling clicks has to keep to
// that. Both names are filled in by one arg() call, so a percent sign in shown cannot disturb the
// place of ascii.
QString lookAlikeHostNote(const QString &shown, const QString &ascii) {
    return u"Имя сайта «%1» написано не только латинскими буквами и может выдавать себя за "
           u"другое: ссылка ведёт на %2. Щёлкните её ещё раз, чтобы открыть."_s.arg(shown, ascii);
}

// pagesDone is used only on success; after a failure the note gives no count.
QString printedNote(bool ok, int pagesDone) {
    if (!ok)
        return u"Документ напечатан не полностью: не все страницы удалось подготовить."_s;
    return u"Отправлено на печать страниц: %1."_s.arg(pagesDone);
}

QString printNotStartedNote() {
    return u"Не удалось начать печать."_s;
}

QString noTextToFindNote() {
    return u"В документе нет текста: это отсканированные страницы"_s;
}

QString printCancelledNote() {
    return u"Печать отменена."_s;
}

QString printProgressText(int done, int total) {
    // done counts finished pages, so the page in hand is done + 1: with 10 pages, 0 shows 1 and 9
    // shows 10. The upper bound holds it at 10 once done reaches 10. std::max keeps that bound at
    // 1 or more, because std::clamp is undefined when the upper bound is below the lower.
    return u"Печать: страница %1 из %2"_s.arg(std::clamp(done + 1, 1, std::max(1, total)))
        .arg(total);
}

QString printCancelButtonText() {
    return u"Отмена"_s;
}

QString passwordFieldLabel() {
    return u"Пароль:"_s;
}

QString passwordOpenButtonText() {
    return u"Открыть"_s;
}

// MessageKind has no value for a wrong password, so these words are asked for separately, in the
// same form messageWords() returns and with the same fallback for the name.
MessageWords wrongPasswordWords(const QString &location) {
    const QFileInfo info(location);
    const QString name = info.fileName().isEmpty() ? location : info.fileName();
    return {u"Неверный пароль"_s,
            u"Пароль не подходит к документу «%1». Проверьте раскладку клавиатуры и Caps Lock и "
            u"введите пароль ещё раз."_s.arg(name)};
}

// Only the file's name is shown, without its folder, which keeps the note short.
QString combinedSavedNote(const QString &fileName) {
    return u"Сохранено в один файл: %1"_s.arg(QFileInfo(fileName).fileName());
}

QString combinedNotSavedNote() {
    return u"Не удалось сохранить файл."_s;
}

QString combiningProgressText(int done, int total) {
    // Counted as in printProgressText(): 3 pages done of 12 shows page 4, and 12 done still shows
    // 12. Chaining arg() is harmless here, as numbers bring no percent signs.
    return u"Сборка в один файл: страница %1 из %2"_s
        .arg(std::clamp(done + 1, 1, std::max(1, total)))
        .arg(total);
}

QString combinedFailedNote(const QString &partTitle) {
    // An empty title means no single part is to blame, so the general sentence is used instead of
    // one with empty quotes.
    if (partTitle.isEmpty())
        return u"Не удалось собрать документы в один файл."_s;
    return u"Не удалось собрать документы в один файл: документ «%1» не открывается."_s.arg(
        partTitle);
}

} // namespace viewer
