// The parts the pane is made of, each on its own: the link policy, the
// pages to print and the resolution they are drawn at as tables, the print
// progress, the screen reader's text, the outline panel and
// the toolbar's page field driven as a reader would.

#include "viewer/find/search_results_panel.h"
#include "viewer/icons/glyph_icon.h"
#include "viewer/navigation/link_policy.h"
#include "viewer/navigation/outline_panel.h"
#include "viewer/pane/pane_description.h"
#include "viewer/pane/pane_toolbar.h"
#include "viewer/print/print_job.h"
#include "viewer/print/print_pages.h"
#include "viewer/print/print_progress.h"
#include "viewer/testing/keys.h"
#include "viewer/words/reader_words.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using viewer::Glyph;
using viewer::glyphIcon;
using viewer::LinkDecision;
using viewer::LinkRefusal;
using viewer::MaxLinkAddress;
using viewer::MaxShownAddress;

// Mostly table-driven checks: a slot ending in _data fills rows, and the slot of the same name
// fetches one row, calls a viewer function or builds a widget, and compares the outcome with the
// row. The link, print and outline-opening tables call plain functions; the panel and toolbar
// tests drive real widgets with clicks and keys, and listen through signal spies. Widgets that
// need focus or item positions are shown and waited for first. The class has no fields, and each
// test builds its own objects, so no test relies on another having run. The two metatype
// declarations let enum values travel through table columns and QFETCH.
Q_DECLARE_METATYPE(LinkDecision::Action)
Q_DECLARE_METATYPE(LinkRefusal)

class TestPaneParts : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds tests by slot name: linkDecision_data fills the table before linkDecision runs
    // once for each row. Renaming one of a pair without the other cuts the test off from its rows,
    // and its QFETCH then fails at run time, not at compile time.
    void linkDecision_data();
    void linkDecision();
    void linkDescription_data();
    void linkDescription();
    void printPages_data();
    void printPages();
    void printImageDpi_data();
    void printImageDpi();
    void printProgressWords_data();
    void printProgressWords();
    void describePane();
    void outlineOpensByItself_data();
    void outlineOpensByItself();
    void outlineNestsAndLeads();
    void outlineCutsWhatIsTooLong();
    void pageFieldKeepsTyping();
    void pageFieldWithLabels_data();
    void pageFieldWithLabels();
    void mostUsedButtonsAtTheStartSize_data();
    void mostUsedButtonsAtTheStartSize();
    void resultsNamePagesByLabels();
    void wordKeysStayInTextFields_data();
    void wordKeysStayInTextFields();
    void glyphsAtEveryRatio_data();
    void glyphsAtEveryRatio();
};

// Each row is a link as the document gives it and the decision expected for it. The page is
// 0-based, and -1 means that the link has no page, so its address decides.
void TestPaneParts::linkDecision_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<LinkDecision::Action>("action");
    QTest::addColumn<QString>("url");         // opened, when Open
    // Compared in every row, so the rows that are not refused must carry R::None.
    QTest::addColumn<LinkRefusal>("refusal"); // when Refuse
    // Its meaning follows the action. For Refuse it is a piece of the refusal's note, for Open a
    // piece of the look-alike note, where empty means that there must be no such note. GoTo and
    // Print rows leave it unread.
    QTest::addColumn<QString>("note");        // words of the note
    using A = LinkDecision::Action;
    using R = LinkRefusal;
    const QString files = u"на файлы"_s;
    const QString only = u"только веб-страницы"_s;

    QTest::newRow("to a page") << 1 << QString() << A::GoTo << QString() << R::None << QString();
    // Page 0 is the first page and must count as a page. A test for "greater than zero" would fall
    // through to the address here and open the web instead.
    QTest::newRow("page wins over an address")
        << 0 << u"https://example.org"_s << A::GoTo << QString() << R::None << QString();
    QTest::newRow("https") << -1 << u"https://example.org/lab"_s << A::Open
                           << u"https://example.org/lab"_s << R::None << QString();
    QTest::newRow("http") << -1 << u"http://example.org"_s << A::Open << u"http://example.org"_s
                          << R::None << QString();
    // The expected address has its scheme in lower case, as QUrl normalises it, so the refusal and
    // opening rules must hold however the document spells the scheme.
    QTest::newRow("upper-case scheme") << -1 << u"HTTPS://example.org/x"_s << A::Open
                                       << u"https://example.org/x"_s << R::None << QString();
    QTest::newRow("mail") << -1 << u"mailto:lab@example.org"_s << A::Open
                          << u"mailto:lab@example.org"_s << R::None << QString();
    QTest::newRow("upper-case mail") << -1 << u"MAILTO:lab@example.org"_s << A::Open
                                     << u"mailto:lab@example.org"_s << R::None << QString();
    // With three slashes the host is empty and /etc/passwd is the path. A web scheme alone is not
    // enough to open a link: there must be a host too.
    QTest::newRow("web without host")
        << -1 << u"http:///etc/passwd"_s << A::Refuse << QString() << R::Other << only;
    // Without the slashes example.org is parsed as a path, so this address has no host either.
    QTest::newRow("web without slashes")
        << -1 << u"https:example.org"_s << A::Refuse << QString() << R::Other << only;
    QTest::newRow("web with a space")
        << -1 << u"https://exa mple.org"_s << A::Refuse << QString() << R::Other << only;
    const QString mail = u"адрес почты"_s;
    QTest::newRow("mail without address")
        << -1 << u"mailto:"_s << A::Refuse << QString() << R::MailAddress << mail;
    // Only the addresses, a subject and a body reach the mail program.
    QTest::newRow("mail with an attachment")
        << -1 << u"mailto:lab@example.org?attach=/etc/shadow&subject=hi"_s << A::Open
        << u"mailto:lab@example.org?subject=hi"_s << R::None << QString();
    // Of these fields two survive. Subject is matched whatever its case and written in lower case,
    // the second subject is dropped, and %61ttach is read as attach and dropped with cc,
    // attachment and bcc. The body keeps %26 encoded; decoded, its & would start a new field.
    QTest::newRow("mail with many fields")
        << -1
        << u"mailto:lab@example.org?cc=x@example.org&Subject=Lab&body=a%26b&attachment=/x&subject=2&%61ttach=/y&bcc=z"_s
        << A::Open << u"mailto:lab@example.org?subject=Lab&body=a%26b"_s << R::None << QString();
    QTest::newRow("mail to two") << -1 << u"mailto:a@example.org,b@example.org"_s << A::Open
                                 << u"mailto:a@example.org,b@example.org"_s << R::None << QString();
    // An address that begins with a dash could be taken for a command-line option by the mail
    // program. This one also lacks a host, so the next row, which has one, is what pins the rule
    // about the dash.
    QTest::newRow("mail to a switch")
        << -1 << u"mailto:--help"_s << A::Refuse << QString() << R::MailAddress << mail;
    QTest::newRow("mail to a switch with a host")
        << -1 << u"mailto:-oQ/tmp/x@example.org"_s << A::Refuse << QString() << R::MailAddress
        << mail;
    // %2D is a dash, so the first character has to be judged after decoding.
    QTest::newRow("mail to an encoded switch") << -1 << u"mailto:%2D%2Dhelp@example.org"_s
                                               << A::Refuse << QString() << R::MailAddress << mail;
    // The addresses in a comma list are judged one by one. The first is good here, and the link is
    // still refused because of the second.
    QTest::newRow("mail with a switch second") << -1 << u"mailto:a@example.org,-x@example.org"_s
                                               << A::Refuse << QString() << R::MailAddress << mail;
    QTest::newRow("mail without host")
        << -1 << u"mailto:lab"_s << A::Refuse << QString() << R::MailAddress << mail;
    // Judged as the mail program reads it: percent-codes decoded.
    QTest::newRow("mail with an encoded field")
        << -1 << u"mailto:a@example.com%3Fattach=/etc/passwd"_s << A::Refuse << QString()
        << R::MailAddress << mail;
    QTest::newRow("mail with an encoded field separator")
        << -1 << u"mailto:a@example.com%26attach=/etc/passwd"_s << A::Refuse << QString()
        << R::MailAddress << mail;
    // %25 is a percent sign, so one decoding leaves %3Fattach, which a second decoding would turn
    // into ?attach. The address is refused, not passed on half decoded.
    QTest::newRow("mail encoded twice") << -1 << u"mailto:a@example.com%253Fattach=x"_s << A::Refuse
                                        << QString() << R::MailAddress << mail;
    // %6C is the letter l. Harmless codes do not cause a refusal, and the address handed on is the
    // decoded one.
    QTest::newRow("mail with encoded letters")
        << -1 << u"mailto:%6Cab@example.org"_s << A::Open << u"mailto:lab@example.org"_s << R::None
        << QString();
    // A recipient given only in a to field does not count: the part before the question mark must
    // hold an address.
    QTest::newRow("mail to nobody but a field") << -1 << u"mailto:?to=lab@example.org"_s
                                                << A::Refuse << QString() << R::MailAddress << mail;
    // The longest address taken, and one more character.
    const QString web = u"https://example.org/"_s;
    // The prefix is 20 characters long, so MaxLinkAddress - 20 letters bring the whole address to
    // exactly MaxLinkAddress. The limit counts the full address, scheme and host included.
    const QString longest = web + QString(MaxLinkAddress - web.size(), u'a');
    QTest::newRow("longest address") << -1 << longest << A::Open << longest << R::None << QString();
    QTest::newRow("too long address")
        << -1 << longest + u'a' << A::Refuse << QString() << R::TooLong << u"слишком длинный"_s;
    // The body alone fills the limit, so the prefix takes the address over it. The refusal is for
    // length, although the recipient itself is a good one.
    QTest::newRow("too long mail")
        << -1 << u"mailto:lab@example.org?body="_s + QString(MaxLinkAddress, u'b') << A::Refuse
        << QString() << R::TooLong << u"слишком длинный"_s;
    QTest::newRow("file") << -1 << u"file:///etc/passwd"_s << A::Refuse << QString() << R::File
                          << files;
    QTest::newRow("upper-case file")
        << -1 << u"FILE:///etc/passwd"_s << A::Refuse << QString() << R::File << files;
    // A bare scheme with no path gets the same refusal as a full file address, so the rule must
    // not depend on a path being there.
    QTest::newRow("another document")
        << -1 << u"file:"_s << A::Refuse << QString() << R::File << files;
    QTest::newRow("script") << -1 << u"javascript:alert(1)"_s << A::Refuse << QString() << R::Script
                            << u"сценарии"_s;
    QTest::newRow("mixed-case script")
        << -1 << u"JavaScript:void(0)"_s << A::Refuse << QString() << R::Script << u"сценарии"_s;
    QTest::newRow("launch") << -1 << u"launch:"_s << A::Refuse << QString() << R::Launch
                            << u"запуск программ"_s;
    // A host that can pass for another: opened after a note giving the name
    // it resolves as.
    QTest::newRow("host in Cyrillic look-alike letters")
        << -1 << u"https://ex\u0430mple.com/lab"_s << A::Open << u"https://xn--exmple-4nf.com/lab"_s
        << R::None << u"xn--exmple-4nf.com"_s;
    // Nothing needs converting here, yet the note is still expected: a host already written in its
    // xn-- form can pass for another just as well.
    QTest::newRow("host written as it resolves")
        << -1 << u"https://xn--exmple-4nf.com/"_s << A::Open << u"https://xn--exmple-4nf.com/"_s
        << R::None << u"xn--exmple-4nf.com"_s;
    QTest::newRow("Cyrillic host")
        << -1 << u"https://\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444/"_s << A::Open
        << u"https://xn--e1afmkfd.xn--p1ai/"_s << R::None << u"xn--e1afmkfd.xn--p1ai"_s;
    // The document's own commands: printing runs the pane's print dialog.
    QTest::newRow("print command")
        << -1 << u"named:Print"_s << A::Print << QString() << R::None << QString();
    QTest::newRow("quit command") << -1 << u"named:Quit"_s << A::Refuse << QString() << R::Command
                                  << u"команды документа"_s;
    // A command with an empty name is refused as a command, not as an unknown kind of address.
    QTest::newRow("unknown command")
        << -1 << u"named:"_s << A::Refuse << QString() << R::Command << u"команды документа"_s;
    QTest::newRow("ftp") << -1 << u"ftp://example.org/a"_s << A::Refuse << QString() << R::Other
                         << only;
    // A relative address has no scheme to judge by. It is refused, not resolved against the
    // document's folder.
    QTest::newRow("no scheme") << -1 << u"other.pdf"_s << A::Refuse << QString() << R::Other
                               << only;
    QTest::newRow("empty") << -1 << QString() << A::Refuse << QString() << R::Other << only;
}

// The action and the refusal are compared first, then the fields that belong to the action. The
// switch runs on the expected action, which by then is known to equal the one decided.
void TestPaneParts::linkDecision() {
    QFETCH(int, page);
    QFETCH(QString, uri);
    QFETCH(LinkDecision::Action, action);
    QFETCH(QString, url);
    QFETCH(LinkRefusal, refusal);
    QFETCH(QString, note);
    viewer::engine::Link link;
    link.rect = QRectF(0, 0, 10, 10);
    link.uri = uri;
    link.page = page;
    // Set for every row, but checked only for GoTo, the one action that needs a place on a page.
    link.target = QPointF(5, 7);

    const LinkDecision decision = viewer::decideLink(link);
    QCOMPARE(decision.action, action);
    QCOMPARE(decision.refusal, refusal);
    switch (action) {
    case LinkDecision::Action::GoTo:
        QCOMPARE(decision.page, page);
        QCOMPARE(decision.target, QPointF(5, 7));
        break;
    case LinkDecision::Action::Open:
        // As the system is handed it: the host as it resolves.
        QCOMPARE(QString::fromLatin1(decision.url.toEncoded()), url);
        // The two notes are separate: note holds the reason for a refusal and stays empty for an
        // opened link, while lookAlikeNote holds the warning about the host.
        QVERIFY(decision.note.isEmpty());
        // Opened after a note that names the host as it resolves.
        QCOMPARE(decision.lookAlikeNote.isEmpty(), note.isEmpty());
        // Any string contains the empty one, so for rows without a note this line proves nothing.
        // The comparison of the two isEmpty results above is what catches an unwanted warning.
        QVERIFY2(decision.lookAlikeNote.contains(note), qPrintable(decision.lookAlikeNote));
        QCOMPARE(decision.asciiHost.isEmpty(), note.isEmpty());
        break;
    case LinkDecision::Action::Print:
        QVERIFY(!decision.url.isValid());
        QVERIFY(decision.note.isEmpty());
        break;
    case LinkDecision::Action::Refuse:
        // A refused link must not carry an address that a caller could open by mistake, so the url
        // stays invalid and the reason is given in the note alone.
        QVERIFY(!decision.url.isValid());
        QVERIFY2(decision.note.startsWith(u"Ссылка не открыта: "_s), qPrintable(decision.note));
        QVERIFY2(decision.note.contains(note), qPrintable(decision.note));
        break;
    }
}

// Expected lines for one link at a time. Pages are 0-based in the link and counted from 1 in the
// words, so page 1 reads as 2. An address that would be refused is still shown, with the words
// that it is not opened.
void TestPaneParts::linkDescription_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("line");

    QTest::newRow("page") << 1 << QString() << u"Перейти на страницу 2"_s;
    QTest::newRow("web") << -1 << u"https://example.org/lab"_s << u"https://example.org/lab"_s;
    QTest::newRow("mail") << -1 << u"mailto:lab@example.org"_s
                          << u"Написать письмо: lab@example.org"_s;
    // The scheme is recognised in capitals too, and the script's own text is not shown at all.
    QTest::newRow("script") << -1 << u"JAVASCRIPT:x"_s << u"Сценарий JavaScript — не выполняется"_s;
    QTest::newRow("launch") << -1 << u"launch:"_s << u"Запуск программы — запрещён"_s;
    QTest::newRow("file") << -1 << u"file:///etc/passwd"_s
                          << u"file:///etc/passwd — не открывается"_s;
    // The mail program gets the address only, and the line says so.
    QTest::newRow("mail with fields") << -1 << u"mailto:lab@example.org?attach=/etc/shadow"_s
                                      << u"Написать письмо: lab@example.org"_s;
    QTest::newRow("mail to a switch")
        << -1 << u"mailto:--help"_s << u"mailto:--help — не открывается"_s;
    QTest::newRow("host in look-alike letters")
        << -1 << u"https://ex\u0430mple.com/lab"_s
        << u"https://ex\u0430mple.com/lab (сайт xn--exmple-4nf.com)"_s;
    QTest::newRow("print command") << -1 << u"named:Print"_s << u"Напечатать документ"_s;
    QTest::newRow("quit command") << -1 << u"named:Quit"_s
                                  << u"Команда документа «Quit» — не выполняется"_s;
    // One line, whatever the address holds.
    QTest::newRow("line breaks and direction marks")
        << -1 << u"https://example.org/a\nb\r\tc\u202Ed"_s
        << u"https://example.org/a b c d — не открывается"_s;
    const QString web = u"https://example.org/"_s;
    // The cut address is exactly MaxShownAddress characters long with its ellipsis: 20 of the
    // prefix, MaxShownAddress - 21 letters and the one character of the ellipsis.
    const QString shown = web + QString(MaxShownAddress - 1 - web.size(), u'a') + u'…';
    // This address is of the greatest length that still opens, so it is cut for showing but gets
    // no words of refusal.
    QTest::newRow("long address") << -1 << web + QString(MaxLinkAddress - web.size(), u'a')
                                  << shown;
    // Over a million characters, too long to open. The words of refusal come after the cut, so the
    // shortening cannot swallow them.
    QTest::newRow("megabytes of address")
        << -1 << web + QString(1 << 20, u'a') << shown + u" — не открывается"_s;
}

void TestPaneParts::linkDescription() {
    QFETCH(int, page);
    QFETCH(QString, uri);
    QFETCH(QString, line);
    // Only the page and the address are set: the line must not depend on the link's rectangle or
    // target.
    viewer::engine::Link link;
    link.uri = uri;
    link.page = page;
    QCOMPARE(viewer::linkDescription(link), line);
}

// The range is given as a print dialog gives it, counted from 1 with 0 for "not set"; the result
// lists 0-based pages in printing order, repeats included.
void TestPaneParts::printPages_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("pages");

    QTest::newRow("all") << 3 << 0 << 0 << 1 << true << QList<int>{0, 1, 2};
    QTest::newRow("range") << 5 << 2 << 3 << 1 << true << QList<int>{1, 2};
    QTest::newRow("one page") << 5 << 4 << 4 << 1 << false << QList<int>{3};
    // The end is clamped to the document: of 3 pages, 2 to 9 becomes 2 to 3, which is indexes 1
    // and 2.
    QTest::newRow("to beyond the end") << 3 << 2 << 9 << 1 << true << QList<int>{1, 2};
    QTest::newRow("from only") << 3 << 2 << 0 << 1 << true << QList<int>{1, 2};
    QTest::newRow("to only") << 3 << 0 << 2 << 1 << true << QList<int>{0, 1};
    QTest::newRow("from before the start") << 3 << -4 << 2 << 1 << true << QList<int>{0, 1};
    // A reversed range prints nothing; its ends are not swapped.
    QTest::newRow("from after to") << 5 << 4 << 2 << 1 << true << QList<int>{};
    QTest::newRow("all beyond the end") << 3 << 5 << 6 << 1 << true << QList<int>{};
    QTest::newRow("empty document") << 0 << 0 << 0 << 2 << true << QList<int>{};
    // Collated copies repeat the whole range, 1, 2, 1, 2, 1, 2. The next row, without collating,
    // repeats each page before going on to the next: 1, 1, 1, 2, 2, 2.
    QTest::newRow("collated copies") << 4 << 2 << 3 << 3 << true << QList<int>{1, 2, 1, 2, 1, 2};
    QTest::newRow("uncollated copies") << 4 << 2 << 3 << 3 << false << QList<int>{1, 1, 1, 2, 2, 2};
    // A copy count of 0 still prints the range once, so a missing count does not lose the job.
    QTest::newRow("no copies is one") << 2 << 0 << 0 << 0 << false << QList<int>{0, 1};
}

void TestPaneParts::printPages() {
    QFETCH(int, count);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QList<int>, pages);
    QCOMPARE(viewer::printPages(count, from, to, copies, collate), pages);
}

// The rows fit one rule: the lowest supported resolution that is at least 300, or 300 when the
// printer lists none. For 600 and 1200 that gives 600, and a printer that has only 150 stays at
// 150.
void TestPaneParts::printImageDpi_data() {
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QList<int>>("supported");
    QTest::addColumn<int>("dpi");

    QTest::newRow("fine printer") << 1200 << QList<int>{300, 600, 1200} << 300;
    QTest::newRow("says nothing") << 600 << QList<int>{} << 300;
    QTest::newRow("coarse printer") << 150 << QList<int>{150} << 150;
    QTest::newRow("at 300 already") << 300 << QList<int>{300} << 300;
    QTest::newRow("asks for more") << 1200 << QList<int>{600, 1200} << 600;
    QTest::newRow("only its own") << 720 << QList<int>{720} << 720;
}

void TestPaneParts::printImageDpi() {
    QFETCH(int, resolution);
    QFETCH(QList<int>, supported);
    QFETCH(int, dpi);
    QCOMPARE(viewer::PrintJob::imageDpi(resolution, supported), dpi);
}

// done counts finished pages, while the words name the page under way, so 2 done of 5 reads as
// page 3. When done reaches the total, the number stays at the last page and does not become 6 of
// 5.
void TestPaneParts::printProgressWords_data() {
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("words");

    QTest::newRow("first page under way") << 0 << 3 << u"Печать: страница 1 из 3"_s;
    QTest::newRow("third page under way") << 2 << 5 << u"Печать: страница 3 из 5"_s;
    QTest::newRow("all done") << 5 << 5 << u"Печать: страница 5 из 5"_s;
}

// The bar's words as it moves, and its button.
void TestPaneParts::printProgressWords() {
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(QString, words);
    // Declared before the progress widget on purpose: locals are destroyed in reverse order, so
    // the progress is gone before the widget it was built on.
    QWidget area;
    viewer::PrintProgress progress(&area);
    progress.begin(total);
    progress.setProgress(done, total);
    QCOMPARE(progress.text(), words);
    auto *bar = progress.findChild<QProgressBar *>(u"PrintProgressBar"_s);
    QVERIFY(bar);
    QCOMPARE(bar->value(), done);
    QCOMPARE(bar->maximum(), total);
    // The bar's accessible name has to follow the visible words, or a screen reader would go on
    // announcing an earlier page.
    QCOMPARE(bar->accessibleName(), words);
    auto *cancel = progress.findChild<QPushButton *>(u"PrintCancelButton"_s);
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), u"Отмена"_s);
}

void TestPaneParts::describePane() {
    // The message page: its title with the file, then the detail naming the
    // folder too.
    const auto missing =
        viewer::describeMessage(viewer::MessageKind::NotFound, u"/course/Lab/ohm.pdf"_s);
    QCOMPARE(missing.name, u"Файл не найден: ohm.pdf"_s);
    QVERIFY2(missing.description.contains(u"«ohm.pdf»"_s) &&
                 missing.description.contains(u"/course/Lab"_s),
             qPrintable(missing.description));
    const auto damaged =
        viewer::describeMessage(viewer::MessageKind::Damaged, u"/course/Lab/ohm.pdf"_s);
    QCOMPARE(damaged.name, u"Файл повреждён или это не PDF: ohm.pdf"_s);
    // With no path there is no file name to put after the title, so the title itself changes
    // instead of ending in a bare colon.
    QCOMPARE(viewer::describeMessage(viewer::MessageKind::NotFound, {}).name, u"Файл не указан"_s);

    // A document: file and title, the page and the start of its text in one
    // line.
    const auto shown = viewer::describeDocument(u"/course/Lab/ohm.pdf"_s, u"Закон Ома"_s, 1, 3,
                                                u"  Закон\n  Ома \t для участка "_s);
    QCOMPARE(shown.name, u"ohm.pdf — Закон Ома"_s);
    // The page is passed 0-based, so 1 reads as 2. Runs of spaces, tabs and line breaks in the
    // page's text become single spaces, and those at the ends go.
    QCOMPARE(shown.description, u"Страница 2 из 3. Закон Ома для участка"_s);
    const auto untitled =
        viewer::describeDocument(u"/course/Lab/ohm.pdf"_s, {}, 0, 1, QString(1000, u'ж'));
    QCOMPARE(untitled.name, u"ohm.pdf"_s);
    // Of 1000 letters the first 300 are kept, with no ellipsis, which keeps the spoken description
    // short.
    QCOMPARE(untitled.description, u"Страница 1 из 1. "_s + QString(300, u'ж'));
    // Without text the description ends after the count, with no full stop or space left hanging.
    QCOMPARE(viewer::describeDocument(u"a.pdf"_s, {}, 0, 2, {}).description, u"Страница 1 из 2"_s);

    QCOMPARE(viewer::describeEmptyPane().name, u"Просмотр документа"_s);
    QVERIFY(viewer::describeEmptyPane().description.isEmpty());
}

// Checks how a flat list of entries becomes a tree and which clicks lead somewhere. Each entry
// gives its title, depth, 0-based page, place on the page and web address; page -1 means that it
// has no page.
void TestPaneParts::outlineNestsAndLeads() {
    viewer::OutlinePanel panel;
    QCOMPARE(panel.objectName(), u"OutlineTree"_s);
    QVERIFY(!panel.hasEntries());
    // A depth that skips a level or is negative must not lose the entry.
    panel.setEntries({{u"Введение"_s, 0, 0, {10, 20}, {}},
                      {u"Опыт"_s, 1, 1, {-1, -1}, {}},
                      {u"Глубоко"_s, 3, 2, {0, 50}, {}},
                      {{}, 0, -1, {-1, -1}, {}},
                      {u"Отрицательная"_s, -2, 2, {-1, -1}, {}}});
    QVERIFY(panel.hasEntries());
    // Five entries make three top items. Depth 1 goes under the first, and depth 3 lands under
    // that one, as if it were 2. The untitled entry, shown as a dash, and the one at depth -2 go
    // to the top level.
    QCOMPARE(panel.topLevelItemCount(), 3);
    QTreeWidgetItem *intro = panel.topLevelItem(0);
    QCOMPARE(intro->childCount(), 1);
    QTreeWidgetItem *experiment = intro->child(0);
    QCOMPARE(experiment->text(0), u"Опыт"_s);
    QCOMPARE(experiment->childCount(), 1);
    QCOMPARE(experiment->child(0)->text(0), u"Глубоко"_s);
    QCOMPARE(panel.topLevelItem(1)->text(0), u"—"_s);
    QCOMPARE(panel.topLevelItem(2)->text(0), u"Отрицательная"_s);
    QVERIFY(intro->isExpanded());
    QCOMPARE(experiment->toolTip(0), u"Опыт (страница 2)"_s);
    // With labels, the page as printed on it.
    using Style = viewer::engine::PageLabelRange::Style;
    viewer::OutlinePanel labelled;
    // The second argument says whether the outline was cut, the third gives the page labels. The
    // second range starts at page index 1 and numbers from 10, so that page is labelled 10 while
    // its place in the document is 2.
    labelled.setEntries({{u"Введение"_s, 0, 0, {}, {}}, {u"Опыт"_s, 0, 1, {}, {}}}, false,
                        {{0, Style::None, u"Обложка"_s, 1}, {1, Style::Decimal, QString(), 10}});
    QCOMPARE(labelled.topLevelItem(1)->toolTip(0), u"Опыт (страница 10, по счёту 2)"_s);

    panel.resize(300, 300);
    // The clicks below are aimed with visualItemRect, so the panel needs a size and must be on
    // screen first.
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy chosen(&panel, &viewer::OutlinePanel::placeChosen);
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.visualItemRect(intro).center());
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].toInt(), 0);
    QCOMPARE(chosen[0][1].toPointF(), QPointF(10, 20));
    // An entry that points nowhere in the document leads nowhere.
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {},
                      panel.visualItemRect(panel.topLevelItem(1)).center());
    // Still 1: the count carries over from the first click, so an unchanged size shows that this
    // click sent nothing.
    QCOMPARE(chosen.size(), 1);
    // Enter on an entry follows it too.
    panel.setCurrentItem(experiment);
    QTest::keyClick(panel.viewport(), Qt::Key_Return);
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen[1][0].toInt(), 1);

    panel.setEntries({});
    QVERIFY(!panel.hasEntries());
}

void TestPaneParts::outlineCutsWhatIsTooLong() {
    viewer::OutlinePanel panel;
    // A title far longer than the engine sends, and an entry leading to a
    // web page, in an outline the engine cut.
    const QString huge = QString(1 << 20, u'Ж');
    // 40 words of 13 letters. Five of them with their spaces take 69 characters and a sixth would
    // make 83, so lines of at most 80 have to break between words.
    const QString words = QStringList(40, u"сопротивление"_s).join(u' ');
    // The first title has no space in it at all, so its tooltip can keep to the line width only by
    // breaking inside the word. The second tests breaking at spaces, and the third has an address
    // but no page.
    panel.setEntries({{huge, 0, 0, {-1, -1}, {}},
                      {words, 0, 1, {-1, -1}, {}},
                      {u"Сайт кафедры"_s, 0, -1, {-1, -1}, u"https://example.org/lab"_s}},
                     true);
    // Three entries went in; the fourth item is the panel's own, added because the last argument
    // says that the outline was cut.
    QCOMPARE(panel.topLevelItemCount(), 4);
    const QTreeWidgetItem *first = panel.topLevelItem(0);
    // The ellipsis counts towards the limit, so the cut title is exactly shownTitle characters
    // long.
    QCOMPARE(first->text(0).size(), viewer::OutlinePanel::shownTitle);
    QVERIFY(first->text(0).endsWith(u'…'));
    // The 40 characters to spare leave room for what the tooltip adds to the title, such as the
    // page and the line breaks.
    QVERIFY(first->toolTip(0).size() < viewer::OutlinePanel::tooltipTitle + 40);
    // Tooltips come on lines of a readable width, words kept whole.
    for (const QTreeWidgetItem *item :
         {first, static_cast<const QTreeWidgetItem *>(panel.topLevelItem(1))}) {
        const QStringList lines = item->toolTip(0).split(u'\n');
        QVERIFY(lines.size() > 1);
        for (const QString &line : lines)
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }
    QVERIFY(panel.topLevelItem(1)->toolTip(0).startsWith(u"сопротивление сопротивление"_s));
    QVERIFY(panel.topLevelItem(2)->toolTip(0).contains(u"https://example.org/lab"_s));
    // The last entry says that some are missing, and leads nowhere.
    const QTreeWidgetItem *more = panel.topLevelItem(3);
    QCOMPARE(more->text(0), viewer::outlineCutCaption());
    QVERIFY(more->toolTip(0).startsWith(u"Показаны не все закладки"_s));

    panel.resize(300, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy chosen(&panel, &viewer::OutlinePanel::placeChosen);
    // Pages and web addresses are announced by separate signals, so the receiver can put an
    // address through the link policy before opening it.
    QSignalSpy address(&panel, &viewer::OutlinePanel::addressChosen);
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {},
                      panel.visualItemRect(panel.topLevelItem(2)).center());
    QCOMPARE(address.size(), 1);
    QCOMPARE(address[0][0].toString(), u"https://example.org/lab"_s);
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, panel.visualItemRect(more).center());
    // Checked after both clicks: neither the web entry nor the closing one may send a page, and
    // the closing one must not add an address.
    QCOMPARE(chosen.size(), 0);
    QCOMPARE(address.size(), 1);
}

// The outline opens when the pages keep at least 60 % of the pane's width. Of 500 with a panel of
// 200 they keep 300, exactly enough; of 499 they keep 299, short of 299.4. At 386 a panel of 200
// leaves 186 of the 231.6 needed, and one of 150 leaves 236. A document that asks for its outline
// gets it whatever the widths.
void TestPaneParts::outlineOpensByItself_data() {
    QTest::addColumn<int>("paneWidth");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<bool>("documentAsks");
    QTest::addColumn<bool>("opens");
    QTest::newRow("the main window's pane") << 386 << 200 << false << false;
    QTest::newRow("pages keep 60 % exactly") << 500 << 200 << false << true;
    QTest::newRow("a pixel short of 60 %") << 499 << 200 << false << false;
    QTest::newRow("a narrower panel dragged by the reader") << 386 << 150 << false << true;
    QTest::newRow("the document asks for its outline") << 386 << 200 << true << true;
    QTest::newRow("no width yet") << 0 << 200 << false << false;
}

void TestPaneParts::outlineOpensByItself() {
    QFETCH(int, paneWidth);
    QFETCH(int, panelWidth);
    QFETCH(bool, documentAsks);
    QFETCH(bool, opens);
    QCOMPARE(viewer::opensOutlineByItself(paneWidth, panelWidth, documentAsks), opens);
}

void TestPaneParts::wordKeysStayInTextFields_data() {
    QTest::addColumn<bool>("inTextField");
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+Left in a text field") << true << int(Qt::Key_Left);
    QTest::newRow("Ctrl+Right in a text field") << true << int(Qt::Key_Right);
    QTest::newRow("Ctrl+Left in a tree") << false << int(Qt::Key_Left);
    QTest::newRow("Ctrl+Right in a tree") << false << int(Qt::Key_Right);
}

// The turning keys work from anywhere in the window but a text field, where
// Ctrl+Left and Ctrl+Right move by words.
void TestPaneParts::wordKeysStayInTextFields() {
    QFETCH(bool, inTextField);
    QFETCH(int, key);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *tree = new QTreeWidget(&window);
    auto *pane = new QWidget(&window);
    auto *toolbar = new viewer::PaneToolBar(pane);
    auto *field = new QLineEdit(u"закон Ома для участка"_s, &window);
    layout->addWidget(tree);
    layout->addWidget(pane);
    layout->addWidget(field);
    // A disabled action does not answer its shortcut, so without this the rows for the tree would
    // count no turn.
    toolbar->setDocumentActionsEnabled(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAction *turn =
        key == Qt::Key_Left ? toolbar->rotateLeftAction() : toolbar->rotateRightAction();
    QSignalSpy turned(turn, &QAction::triggered);
    QWidget *focus = inTextField ? static_cast<QWidget *>(field) : tree;
    // Shortcuts and key focus work only in the active window, so it is activated before the focus
    // is set and waited for.
    focus->activateWindow();
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
    // Position 10 is the start of the third word, with words on both sides, so either key has
    // somewhere to move the cursor and the check below can see it.
    field->setCursorPosition(10);

    QTest::keyClick(focus, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(turned.size(), inTextField ? 0 : 1);
    if (inTextField)
        QVERIFY(field->cursorPosition() != 10);
}

void TestPaneParts::pageFieldKeepsTyping() {
    QWidget pane;
    auto *toolbar = new viewer::PaneToolBar(&pane);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    auto *field = pane.findChild<QLineEdit *>(u"PageNumberEdit"_s);
    auto *total = pane.findChild<QLabel *>(u"PageCountLabel"_s);
    QVERIFY(field && total);
    QSignalSpy entered(toolbar, &viewer::PaneToolBar::pageEntered);

    // A page count of 0 stands for no document: the field is empty and a dash takes the place of
    // the total.
    toolbar->setPageState(0, 0);
    QCOMPARE(field->text(), QString());
    QCOMPARE(total->text(), u"/ –"_s);
    toolbar->setPageState(2, 10);
    QCOMPARE(field->text(), u"3"_s);
    QCOMPARE(total->text(), u"/ 10"_s);

    // The page moving on does not overwrite what the reader is typing.
    field->setFocus();
    // Selecting the text first makes the typed digit replace the 3 and not join it.
    field->selectAll();
    QTest::keyClicks(field, u"1"_s);
    toolbar->setPageState(4, 10);
    QCOMPARE(field->text(), u"1"_s);
    // Completes 1 to 10, which is sent as the 0-based page 9. The text survived the page change in
    // between, or this would have entered another number.
    QTest::keyClicks(field, u"0"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(entered.size(), 1);
    QCOMPARE(entered[0][0].toInt(), 9);
    // A number beyond the last page goes nowhere, and the field says so
    // until it is edited.
    field->selectAll();
    QTest::keyClicks(field, u"11"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(entered.size(), 1);
    // The refusal shows in three ways that must come and go together: the flag, the description
    // for screen readers with the number typed, and the coloured background.
    QVERIFY(toolbar->pageRefused());
    QVERIFY(field->accessibleDescription().contains(u"11"_s));
    QVERIFY(field->styleSheet().contains(u"background"_s));
    // Any edit takes the refusal back, even before the number is a good one or has been entered
    // again.
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!toolbar->pageRefused());
    QVERIFY(field->styleSheet().isEmpty());
    // Left unfinished, the field shows the page on screen again.
    field->clearFocus();
    // The page is still the one from setPageState(4, 10). Entering 10 only sent the signal, and
    // nothing in this test answers it by moving the page. Losing focus drops the text without
    // entering it, so the spy stays at 1.
    QCOMPARE(field->text(), u"5"_s);
    QCOMPARE(entered.size(), 1);
}

// The test's 8 pages are labelled i to iv, then "Прил. 1" and "Прил. 2", then 10 and 11. So "10"
// is index 6 and not the tenth page, and "2", which no page is labelled with, is taken as a plain
// number and gives index 1.
void TestPaneParts::pageFieldWithLabels_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page"); // entered, 0-based; -1: refused
    QTest::newRow("a printed label") << u"10"_s << 6;
    QTest::newRow("a roman one, in capitals") << u"III"_s << 2;
    QTest::newRow("with a prefix") << u"Прил. 2"_s << 5;
    QTest::newRow("a number that is no label") << u"2"_s << 1;
    QTest::newRow("neither") << u"999"_s << -1;
    QTest::newRow("a label of another style") << u"C"_s << -1;
}

// "10 (7 из 8)": the label printed on the page, then its place; the field
// takes a label or a number.
void TestPaneParts::pageFieldWithLabels() {
    QFETCH(QString, typed);
    QFETCH(int, page);
    using Style = viewer::engine::PageLabelRange::Style;
    QWidget pane;
    auto *toolbar = new viewer::PaneToolBar(&pane);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    auto *field = pane.findChild<QLineEdit *>(u"PageNumberEdit"_s);
    auto *total = pane.findChild<QLabel *>(u"PageCountLabel"_s);
    QSignalSpy entered(toolbar, &viewer::PaneToolBar::pageEntered);
    // The state is set before the labels, so setPageLabels must itself refresh the field and the
    // count for a page already shown.
    toolbar->setPageState(6, 8);
    toolbar->setPageLabels({{0, Style::LowerRoman, QString(), 1},
                            {4, Style::Decimal, u"Прил. "_s, 1},
                            {6, Style::Decimal, QString(), 10}});
    QCOMPARE(field->text(), u"10"_s);
    QCOMPARE(total->text(), u"(7 из 8)"_s);
    toolbar->setPageState(0, 8);
    QCOMPARE(field->text(), u"i"_s);
    QCOMPARE(total->text(), u"(1 из 8)"_s);

    field->setFocus();
    field->selectAll();
    fixtures::type(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(toolbar->pageRefused(), page < 0);
    QCOMPARE(entered.size(), page < 0 ? 0 : 1);
    if (page >= 0)
        QCOMPARE(entered[0][0].toInt(), page);

    // A document without labels: numbers only, shown as before.
    toolbar->setPageLabels({});
    // The field keeps what was typed while it has the focus, so the focus has to go before it
    // shows the page again: index 0, now a plain 1.
    field->clearFocus();
    QCOMPARE(field->text(), u"1"_s);
    QCOMPARE(total->text(), u"/ 8"_s);
}

void TestPaneParts::mostUsedButtonsAtTheStartSize_data() {
    QTest::addColumn<bool>("labelled");
    QTest::newRow("page numbers") << false;
    QTest::newRow("page labels, a long count") << true;
}

// At the window's start size the pane is 386 wide: back, the zoom, the fits
// and find stay on the toolbar, not behind its "»", also for a book with
// bookmarks and labels ("xviii (18 из 1285)").
void TestPaneParts::mostUsedButtonsAtTheStartSize() {
    QFETCH(bool, labelled);
    using Style = viewer::engine::PageLabelRange::Style;
    QWidget pane;
    pane.resize(386, 100);
    auto *toolbar = new viewer::PaneToolBar(&pane);
    // The pane has no layout, so the toolbar is given the pane's full width by hand; its own
    // layout then decides which buttons fit.
    toolbar->setGeometry(0, 0, 386, toolbar->sizeHint().height());
    toolbar->setDocumentActionsEnabled(true);
    toolbar->setLoading(false);
    toolbar->setOutlineAvailable(true);
    toolbar->setZoom(1.25, false, false);
    if (labelled)
        toolbar->setPageLabels({{0, Style::LowerRoman, QString(), 1}});
    // Index 17 is labelled xviii, which together with a four-digit count makes a wide page field
    // and leaves the buttons little room.
    toolbar->setPageState(17, 1285);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    for (QAction *action :
         {toolbar->backAction(), toolbar->zoomOutAction(), toolbar->zoomInAction(),
          toolbar->fitWidthAction(), toolbar->fitPageAction(), toolbar->findAction()}) {
        QWidget *button = toolbar->widgetForAction(action);
        // A button that did not fit is hidden, so being visible is the main check. Its rectangle
        // must also lie inside the toolbar, with one pixel of overhang forgiven on each side.
        QVERIFY2(button && button->isVisible() &&
                     toolbar->rect().contains(button->geometry().adjusted(1, 1, -1, -1)),
                 qPrintable(action->objectName()));
    }
    QVERIFY(toolbar->findChild<QLineEdit *>(u"PageNumberEdit"_s)->isVisible());
}

// A hit on a labelled page names it as printed, with its place; one on a
// page of a document without labels by its number alone.
void TestPaneParts::resultsNamePagesByLabels() {
    viewer::SearchResultsPanel panel;
    viewer::SearchDocument book;
    book.id = 1;
    book.path = u"/c/a.pdf"_s;
    book.caption = u"Книга"_s;
    panel.begin({book}, u"В курсе"_s);
    viewer::SetSearchUpdate update;
    // Each hit starts with the document's id, which has to match book.id for it to land in that
    // group, and the 0-based page; it ends with the page's label. So page 22 labelled 10 reads as
    // "10 (23)", and page 3 without a label as 4.
    update.hits = {{1, 22, 0, u"до "_s, u"поле"_s, u" после"_s, u"10"_s},
                   {1, 3, 0, {}, u"поле"_s, {}, QString()}};
    update.documentsSearched = update.documentsTotal = 1;
    update.hitsFound = 2;
    update.finished = true;
    panel.add(update);
    auto *list = panel.findChild<QTreeWidget *>();
    QVERIFY(list);
    QTreeWidgetItem *group = list->topLevelItem(0);
    QVERIFY(group && group->childCount() == 2);
    QCOMPARE(group->child(0)->text(0), u"с. 10 (23): до поле после"_s);
    QCOMPARE(group->child(1)->text(0), u"с. 4: поле"_s);
}

void TestPaneParts::glyphsAtEveryRatio_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
    QTest::newRow("3") << 3.0;
}

// The drawn icons come out at the pixels of the screen they are shown on,
// each with its picture, the mirrored ones mirrored, the disabled greyed.
void TestPaneParts::glyphsAtEveryRatio() {
    QFETCH(qreal, ratio);
    const QColor ink(0x10, 0x20, 0x30);
    // Asks the icon for 16 logical pixels at the given ratio and converts the result to a format
    // with an alpha channel, because the two checks below read alpha pixel by pixel.
    const auto image = [&](Glyph glyph, QIcon::Mode mode = QIcon::Normal) {
        return glyphIcon(glyph, ink)
            .pixmap(QSize(16, 16), ratio, mode)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    // Counts the pixels that are more than half opaque, to tell a drawn picture from an empty one.
    const auto inked = [](const QImage &picture) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += qAlpha(picture.pixel(x, y)) > 128;
        return count;
    };
    // The side in real pixels: 16 at a ratio of 1.5 gives 24.
    const int side = qRound(16 * ratio);
    for (const Glyph glyph :
         {Glyph::Find, Glyph::Print, Glyph::Outline, Glyph::Dark, Glyph::RotateLeft,
          Glyph::RotateRight, Glyph::Thumbnails, Glyph::FullScreen, Glyph::Up, Glyph::Down,
          Glyph::Close, Glyph::More}) {
        const QImage picture = image(glyph);
        QCOMPARE(picture.size(), QSize(side, side));
        // More inked pixels than one row holds, for example over 24 of 576 at ratio 1.5: a low bar
        // that a blank or barely drawn icon still fails.
        QVERIFY2(inked(picture) > side, qPrintable(QString::number(int(glyph))));
    }
    // Smoothed edges need not mirror to the pixel.
    const auto nearly = [](const QImage &a, const QImage &b) {
        int off = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                off += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 96;
        return a.size() == b.size() && off * 50 < a.width() * a.height();
    };
    QVERIFY(nearly(image(Glyph::RotateLeft), image(Glyph::RotateRight).mirrored(true, false)));
    QVERIFY(nearly(image(Glyph::Down), image(Glyph::Up).mirrored(false, true)));
    // Compares whole images, colour included, because greying may leave the shape as it is.
    QVERIFY(image(Glyph::Find, QIcon::Disabled) != image(Glyph::Find));
    // No glyph must give a null icon and not a blank picture, so that callers can tell with isNull
    // that there is nothing to show.
    QVERIFY(glyphIcon(Glyph::None, ink).isNull());
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPaneParts)
#include "tst_pane_parts.moc"
