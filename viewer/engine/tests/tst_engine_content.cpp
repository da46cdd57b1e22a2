// SPDX-License-Identifier: AGPL-3.0-or-later
// What the engine layer reads from a page besides its picture: the text with
// the place of every letter, links, bookmarks, the search over the whole
// document, and pages drawn dark.

#include "viewer/testing/fixtures.h"

#include "viewer/engine/document_engine.h"
#include "viewer/engine/text_repair.h"
#include "viewer/engine/text_search.h"

#include <QFile>
#include <QRawFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using viewer::engine::DocumentEngine;

namespace {

// Russian and English on two pages; the spellings of "ёмкость" differ on
// purpose.
const QList<QStringList> textPages = {
    {u"Закон Ома для участка цепи"_s, u"Ohm's law holds for metals"_s,
     u"Емкость конденсатора измеряют мостом"_s},
    {u"Ёмкость зависит от площади пластин"_s, u"OHM and ohm are one word"_s,
     u"ЁМКОСТЬ батареи конденсаторов"_s},
};

// /Length counts the bytes of data alone; the line feed before endstream is left out. For "BT" the
// dictionary says /Length 2, however the operators in it are laid out.
QByteArray pdfStream(const QByteArray &dictionary, const QByteArray &data) {
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" +
           data + "\nendstream";
}

// A 300 × 100 pt page showing text in font F1 (object 4); further objects
// from 6 on.
QByteArray wordPdf(const QByteArray &font, const QByteArray &show,
                   const QList<QByteArray> &more = {}) {
    // An object's number is its place in this list, counted from 1: the catalog points to 2, the
    // pages to 3, the page to font 4 and contents 5. Inserting an entry here shifts the numbers
    // that these strings, and callers naming 6 and 7, refer to.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] "
        "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        font,
        pdfStream("", "BT /F1 16 Tf 20 40 Td " + show + " ET"),
    };
    return fixtures::assemblePdf(objects + more);
}

// A test that needs this font fails when the file can't be read: embeddedFontPdf then returns
// nothing, and marksFollowTheInk names this path in its message.
const QString sansFile = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"_s;

// DejaVu Sans embedded without a text map, set by the widths of its own
// letters; with wrongAdvances its own advances all say one em.
QByteArray embeddedFontPdf(bool wrongAdvances) {
    QFile file(sansFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray font = file.readAll();
    // At a size of 1000 an advance comes out in thousandths of an em, the unit a simple font's
    // /Widths array is written in, so the numbers need no scaling. Hinting is off so that advances
    // aren't fitted to whole pixels.
    const QRawFont raw(font, 1000, QFont::PreferNoHinting);
    QByteArray widths;
    // The letters a to z give 26 numbers, which must agree with /FirstChar 97 and /LastChar 122
    // below. value(0) puts in a zero when the font gives no advance, so the count holds.
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(c)));
        const QList<QPointF> advances =
            raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        widths += QByteArray::number(qRound(advances.value(0).x())) + ' ';
    }
    // The widths were measured before this point, so /Widths keeps the true advances while the
    // font file itself says otherwise. That disagreement is what this variant sets up.
    if (wrongAdvances) {
        // Numbers in a TrueType file are big-endian. The array is captured by reference and asked
        // for its data on each call, because font.data() further down may detach and move the
        // bytes.
        const auto u16 = [&font](qsizetype at) {
            return qFromBigEndian<quint16>(font.constData() + at);
        };
        // Looks a table up in the directory: a 12-byte header with the number of tables at byte 4,
        // then 16-byte records holding the tag first and the table's file offset at byte 8. For
        // the third record, i = 2, the tag is read at 44 and the offset at 52. Gives -1 when no
        // tag matches.
        const auto table = [&](const char *tag) -> qsizetype {
            for (int i = 0; i < u16(4); ++i) {
                if (font.mid(12 + 16 * i, 4) == tag)
                    return qFromBigEndian<quint32>(font.constData() + 12 + 16 * i + 8);
            }
            return -1;
        };
        const qsizetype head = table("head");
        const qsizetype hhea = table("hhea");
        const qsizetype hmtx = table("hmtx");
        if (head < 0 || hhea < 0 || hmtx < 0)
            return {};
        // Bytes 18 of head and 34 of hhea hold the units per em and the number of advance entries
        // in hmtx. Each entry is four bytes, the advance and then the left bearing, so only the
        // first two are overwritten. The glyph shapes, the bearings, the file's length and the
        // table offsets stay as they were.
        const quint16 em = u16(head + 18);
        for (int i = 0; i < u16(hhea + 34); ++i)
            qToBigEndian<quint16>(em, font.data() + hmtx + 4 * i);
    }
    // The descriptor becomes object 6 and the font file object 7, in the order they are handed to
    // wordPdf. With no /ToUnicode entry, the letters have to be worked out from the codes and the
    // font. /Length1 equals the stream's /Length because the data is stored unfiltered.
    return wordPdf("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans "
                   "/FirstChar 97 /LastChar 122 /Widths [" +
                       widths + "] /FontDescriptor 6 0 R >>",
                   "(mass) Tj",
                   {"<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 "
                    "/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 "
                    "/Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
                    pdfStream("/Length1 " + QByteArray::number(font.size()), font)});
}

} // namespace

// Qt Test runs initTestCase once before the other slots and calls a slot once for each row of its
// _data partner. One object serves them all, so the files in dir_ are shared, while each test
// opens its own engine and passes 1 as the document number.
class TestEngineContent : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void findInText_data();
    void findInText();
    void misreadCyrillicIsRepaired_data();
    void misreadCyrillicIsRepaired();
    void pageTextHasLettersInPlace();
    void marksFollowTheInk_data();
    void marksFollowTheInk();
    void twoColumnsReadOneAfterTheOther();
    void links_data();
    void links();
    void outline();
    void search_data();
    void search();
    void searchIsCancelled();
    void darkPage();

private:
    QString path(const QString &name) const { return dir_.filePath(name); }
    std::unique_ptr<DocumentEngine> openEngine(const QString &file);
    viewer::engine::PageInfoReply pageInfo(DocumentEngine &engine, int page);
    QList<viewer::engine::TextMatch> searchAll(DocumentEngine &engine, const QString &query);

    // The directory and the files in it are removed when the test object is destroyed. word.pdf
    // and long.pdf are written here later by the tests that use them.
    QTemporaryDir dir_;
};

// A failure here keeps the test functions from running, so they can count on these four files
// being there.
void TestEngineContent::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(fixtures::writeTextPdf(path(u"text.pdf"_s), textPages));
    QVERIFY(fixtures::writeBytes(path(u"links.pdf"_s), fixtures::pdfWithLinksAndOutline()));
    QVERIFY(fixtures::writeBytes(path(u"plain.pdf"_s), fixtures::pdfWithoutOutline()));
    QVERIFY(fixtures::writeBytes(path(u"columns.pdf"_s), fixtures::twoColumnPdf()));
}

// Gives a null pointer when no reply comes within 20 seconds or the reply carries an error, so
// callers check the engine before they use it.
std::unique_ptr<DocumentEngine> TestEngineContent::openEngine(const QString &file) {
    auto engine = viewer::engine::createThreadedEngine();
    // The spy has to be connected before the request goes out, since it records only the signals
    // sent while it exists. The other requests in this class keep the same order.
    QSignalSpy spy(engine.get(), &DocumentEngine::opened);
    engine->open({1, file});
    if (!spy.wait(20000) || !spy.at(0).at(0).value<viewer::engine::OpenReply>().error.ok())
        return {};
    return engine;
}

// Pages count from 0 here, so page 1 is the second one. The call blocks by running the event loop
// until the first reply arrives.
viewer::engine::PageInfoReply TestEngineContent::pageInfo(DocumentEngine &engine, int page) {
    QSignalSpy spy(&engine, &DocumentEngine::pageInfoReady);
    engine.requestPageInfo({1, 5, page});
    if (!spy.wait(20000))
        return {};
    return spy.at(0).at(0).value<viewer::engine::PageInfoReply>();
}

// Runs a search to its end and joins the matches of all its replies in the order they came.
// Replies aren't told apart by request number: whatever arrives while this spy listens is counted.
QList<viewer::engine::TextMatch> TestEngineContent::searchAll(DocumentEngine &engine,
                                                              const QString &query) {
    QSignalSpy spy(&engine, &DocumentEngine::searchProgress);
    engine.search({1, 9, query});
    QList<viewer::engine::TextMatch> matches;
    // A search may report in several steps, so waiting for one signal isn't enough; the condition
    // looks at the newest reply until it says finished. When the time runs out, the list comes
    // back empty.
    const bool finished = QTest::qWaitFor(
        [&] {
            return !spy.isEmpty() && spy.last().at(0).value<viewer::engine::SearchReply>().finished;
        },
        20000);
    if (!finished)
        return {};
    for (const auto &arguments : spy)
        matches += arguments.at(0).value<viewer::engine::SearchReply>().matches;
    return matches;
}

// The third column holds pieces of the text, not of the query: a hit keeps the spelling, spaces
// and signs of the page, and may be longer or shorter than what was typed.
void TestEngineContent::findInText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("letter case") << u"Ohm, OHM and ohm"_s << u"oHm"_s
                                 << QStringList{u"Ohm"_s, u"OHM"_s, u"ohm"_s};
    QTest::newRow("ё in the text, е in the query")
        << u"Ёмкость и ёмкости"_s << u"емкост"_s << QStringList{u"Ёмкост"_s, u"ёмкост"_s};
    QTest::newRow("е in the text, Ё in the query")
        << u"Емкость"_s << u"ЁМКОСТЬ"_s << QStringList{u"Емкость"_s};
    QTest::newRow("a line end matches a space")
        << u"сила\nтока"_s << u"сила тока"_s << QStringList{u"сила\nтока"_s};
    // Spaces around the query don't count, and a run of them equals any other run: the hit starts
    // at the first letter, ends at the last, and takes in all three spaces between.
    QTest::newRow("runs of white space")
        << u"сила   тока"_s << u" сила  тока "_s << QStringList{u"сила   тока"_s};
    // The search goes on from the end of a hit: spans 0–2 and 2–4 are found, and 1–3 is not.
    QTest::newRow("no overlap") << u"аааа"_s << u"аа"_s << QStringList{u"аа"_s, u"аа"_s};
    QTest::newRow("white space only finds nothing") << u"a b"_s << u"  "_s << QStringList{};
    QTest::newRow("not there") << u"Закон Ома"_s << u"Кирхгоф"_s << QStringList{};
    // A physics course's notation as a student types it.
    QTest::newRow("Greek letter by its Russian name")
        << u"длина волны λ = 500 нм, Λ"_s << u"лямбда"_s << QStringList{u"λ"_s, u"Λ"_s};
    // The name is recognised with a digit right after it, and the typed 0 matches the subscript,
    // so eight typed characters find two.
    QTest::newRow("Greek letter by its Latin name")
        << u"ε₀ = 8,854·10⁻¹² Ф/м"_s << u"epsilon0"_s << QStringList{u"ε₀"_s};
    QTest::newRow("a written-out name is still found")
        << u"коэффициент лямбда и λ"_s << u"Лямбда"_s << QStringList{u"лямбда"_s, u"λ"_s};
    // Each name in the query is matched by itself, as word or as letter, so a text that mixes the
    // two forms is found in both orders.
    QTest::newRow("names of two letters, each either way")
        << u"фи и ψ; φ и пси"_s << u"фи и пси"_s << QStringList{u"фи и ψ"_s, u"φ и пси"_s};
    // The word begins with "ро", the Russian name of ρ. It must match as plain letters, and the
    // lone ρ at the end of the text is no hit.
    QTest::newRow("a name inside a word stays letters")
        << u"ропот и ρ"_s << u"ропот"_s << QStringList{u"ропот"_s};
    QTest::newRow("exponent typed with a hyphen")
        << u"e = 1,602·10⁻¹⁹ Кл"_s << u"10-19"_s << QStringList{u"10⁻¹⁹"_s};
    // Three things are bridged at once: the asterisk stands for the raised dot, the caret has no
    // counterpart in the text, and plain digits with a hyphen match the raised ones.
    QTest::newRow("exponent typed with a caret")
        << u"e = 1,602·10⁻¹⁹ Кл"_s << u"1,602*10^-19"_s << QStringList{u"1,602·10⁻¹⁹"_s};
    QTest::newRow("exponent with the minus sign")
        << u"10−19 и 10⁻¹⁹"_s << u"10^-19"_s << QStringList{u"10−19"_s, u"10⁻¹⁹"_s};
    // The caret may be passed over, but a minus in the text may not: 10⁻²³ has a sign the query
    // lacks.
    QTest::newRow("a positive exponent is not a negative one")
        << u"6,022·10²³ и 10⁻²³"_s << u"10^23"_s << QStringList{u"10²³"_s};
    QTest::newRow("subscript typed plain") << u"U₀ = 5 В, U₁"_s << u"U0"_s << QStringList{u"U₀"_s};
    QTest::newRow("subscript typed with an underscore")
        << u"масса mₑ электрона"_s << u"m_e"_s << QStringList{u"mₑ"_s};
    QTest::newRow("thin and no-break spaces as spaces")
        << u"C = 10\u2009мкФ и 20\u00A0мкФ"_s << u"10 мкФ"_s << QStringList{u"10\u2009мкФ"_s};
    QTest::newRow("Latin letters for Cyrillic in a unit")
        << u"ёмкость 10 мкФ"_s << u"10 mkФ"_s << QStringList{u"10 мкФ"_s};
    QTest::newRow("Cyrillic letters for Latin in a symbol")
        << u"ток I = 2 A при T = 300 K"_s << u"300 К"_s << QStringList{u"300 K"_s};
    // The hyphen is skipped in matching yet lies inside the span, so the hit has 11 characters for
    // a query of 10.
    QTest::newRow("a soft hyphen inside a word")
        << u"напря\u00ADжение"_s << u"напряжение"_s << QStringList{u"напря\u00ADжение"_s};
}

void TestEngineContent::findInText() {
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    QStringList spans;
    // Each pair is a half-open range of positions in the text as given, so the piece is to - from
    // characters long.
    for (const auto &[from, to] : viewer::engine::findInText(text, query))
        spans.append(text.mid(from, to - from));
    QCOMPARE(spans, found);
}

void TestEngineContent::misreadCyrillicIsRepaired_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("repaired");

    // Both encodings use one byte a letter: Т is 0xD2 in cp1251, and the same byte read as Latin-1
    // is Ò. The repair therefore swaps characters one for one.
    QTest::newRow("cp1251 read as Latin-1") << u"Òåîðåìà 1 (Íåîáõîäèìîå óñëîâèå). Åñëè f : Rn"_s
                                            << u"Теорема 1 (Необходимое условие). Если f : Rn"_s;
    QTest::newRow("ё and Ё") << u"¨ìêîñòü è ¸ëêà"_s << u"Ёмкость и ёлка"_s;
    // Lines are judged one at a time, so the misread first line changes while the English and the
    // proper Russian ones below it stay. The raised 1 becomes № by the same byte, 0xB9.
    QTest::newRow("only the misread line")
        << u"Ðàáîòà ¹ 3\nWork 3\nРабота 3"_s << u"Работа № 3\nWork 3\nРабота 3"_s;
    // Accented letters alone mustn't set off the repair: in this row and the next they stand among
    // plain Latin ones, as in real French and German.
    QTest::newRow("French stays") << u"Théorème de Fermat démontré"_s
                                  << u"Théorème de Fermat démontré"_s;
    QTest::newRow("German stays") << u"Größe der Äußeren Kräfte"_s << u"Größe der Äußeren Kräfte"_s;
    QTest::newRow("a line with Cyrillic stays") << u"Àà Ёмкость"_s << u"Àà Ёмкость"_s;
}

void TestEngineContent::misreadCyrillicIsRepaired() {
    QFETCH(QString, text);
    QFETCH(QString, repaired);
    // The repair works in place, so the length has to be noted first.
    const qsizetype size = text.size();
    viewer::engine::repairCyrillicLines(&text);
    QCOMPARE(text, repaired);
    QCOMPARE(text.size(), size); // the boxes still fit
}

void TestEngineContent::pageTextHasLettersInPlace() {
    auto engine = openEngine(path(u"text.pdf"_s));
    QVERIFY(engine);
    const auto reply = pageInfo(*engine, 1);
    QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
    QCOMPARE(reply.page, 1);
    QCOMPARE(reply.pageSize.toSize(), QSize(595, 842));
    const viewer::engine::PageText &text = reply.text;
    // Every character has a box at its own index, line ends included; the lookups by position
    // below rest on that.
    QCOMPARE(text.boxes.size(), text.text.size());
    QCOMPARE(text.text.split(u'\n', Qt::SkipEmptyParts), textPages[1]);

    // Each line's letters lie in the box the line was drawn in, left to right.
    for (int line = 0; line < textPages[1].size(); ++line) {
        const qsizetype at = text.text.indexOf(textPages[1][line]);
        QVERIFY(at >= 0);
        // The row is one line step high and starts a point left of the text's edge. Being 595
        // wide, it reaches past the page on the right, so it limits only the left side and the
        // height.
        const QRectF drawn(fixtures::textLeft - 1, fixtures::textTop + line * fixtures::textStep,
                           595, fixtures::textStep);
        // Starts again at 0 for each line, since the next line's first letter lies back at the
        // left.
        double left = 0;
        for (qsizetype i = at; i < at + textPages[1][line].size(); ++i) {
            if (text.text.at(i).isSpace())
                continue;
            QVERIFY2(drawn.contains(text.boxes[i].center()),
                     qPrintable(u"%1 at %2,%3"_s.arg(text.text.at(i))
                                    .arg(text.boxes[i].center().x())
                                    .arg(text.boxes[i].center().y())));
            QVERIFY(text.boxes[i].left() >= left);
            left = text.boxes[i].left();
        }
        // The boxes of one line's letters are merged, so a whole line comes back as a single
        // rectangle.
        const QList<QRectF> rects = text.rects(at, at + textPages[1][line].size());
        QCOMPARE(rects.size(), 1);
    }
    // A span over two lines is shown as two rectangles.
    QCOMPARE(text.rects(0, text.text.indexOf(u"OHM"_s) + 3).size(), 2);
}

void TestEngineContent::marksFollowTheInk_data() {
    QTest::addColumn<QByteArray>("pdf");
    const QByteArray helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    QTest::newRow("standard font") << wordPdf(helvetica, "(mass) Tj");
    // 50 Tz halves the horizontal scale, so a mark built from the font's plain widths would come
    // out twice as long as the ink.
    QTest::newRow("squeezed") << wordPdf(helvetica, "50 Tz (mass) Tj");
    // Tc adds 1.5 pt after each letter, 4.5 pt between the first and the last of the four.
    QTest::newRow("letter spacing") << wordPdf(helvetica, "1.5 Tc (mass) Tj");
    // Numbers in a TJ array are thousandths of the font size and are taken off the position: 40 at
    // 16 pt moves the next letter 0.64 pt to the left.
    QTest::newRow("kerned") << wordPdf(helvetica, "[(m) 40 (a) 40 (s) 40 (s)] TJ");
    // All three letters share object 6, a filled box from 50 to 550 in a width of 600. At 16 pt
    // that is an advance of 9.6 pt with ink from 0.8 to 8.8. The codes 97 to 115 need 19 widths,
    // hence the repeat.
    QTest::newRow("drawn glyphs") << wordPdf(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
        "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R /m 6 0 R /s 6 0 R >> "
        "/Encoding << /Type /Encoding /Differences [97 /a 109 /m 115 /s] >> "
        "/FirstChar 97 /LastChar 115 /Widths [" +
            QByteArray("600 ").repeated(19) + "] /Resources << >> >>",
        "(mass) Tj", {pdfStream("", "600 0 50 0 550 700 d1 50 0 500 700 re f")});
    QTest::newRow("embedded font") << embeddedFontPdf(false);
    QTest::newRow("embedded font, wrong advances") << embeddedFontPdf(true);
}

// A found word's mark covers the word's ink and not much more, however the
// font measures its letters.
void TestEngineContent::marksFollowTheInk() {
    QFETCH(QByteArray, pdf);
    // The PDF is empty when the font file couldn't be read or lacks a needed table, so the message
    // gives its path.
    QVERIFY2(!pdf.isEmpty(), qPrintable(sansFile));
    QFile file(path(u"word.pdf"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    // Closing writes out what is still buffered; the engine opens the file by name and must find
    // it whole. Each row overwrites the file of the row before.
    file.close();
    auto engine = openEngine(file.fileName());
    QVERIFY(engine);
    const auto info = pageInfo(*engine, 0);
    QVERIFY2(info.error.ok(), qPrintable(info.error.message));
    const auto found = viewer::engine::findInText(info.text.text, u"mass"_s);
    QCOMPARE(found.size(), 1);
    const QList<QRectF> rects = info.text.rects(found[0].first, found[0].second);
    QCOMPARE(rects.size(), 1);
    const QRectF mark = rects[0];

    // Four pixels to the point, so the ink's edges are known to a quarter of a point and the 2 pt
    // allowed below are 8 pixels.
    constexpr double scale = 4;
    QSignalSpy spy(engine.get(), &DocumentEngine::rendered);
    viewer::engine::RenderRequest request;
    request.document = 1;
    request.request = 2;
    request.scale = scale;
    engine->render(request);
    QVERIFY(spy.wait(20000));
    const QImage page = spy.at(0).at(0).value<viewer::engine::RenderReply>().image;
    QVERIFY(!page.isNull());
    // The word is all the page shows: its ink in the mark's rows.
    int inkLeft = page.width();
    int inkRight = -1;
    for (int y = int(mark.top() * scale); y < int(mark.bottom() * scale); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // The mark may reach past the page, so rows outside the image are skipped. Only pixels
            // darker than middle grey count, which leaves out the faint fringe of smoothed edges.
            if (y >= 0 && y < page.height() && qGray(page.pixel(x, y)) < 128) {
                inkLeft = std::min(inkLeft, x);
                // The right edge is the far side of the pixel: a last dark pixel at x = 231 gives
                // 232, or 58 pt, comparable with the mark's right edge.
                inkRight = std::max(inkRight, x + 1);
            }
        }
    }
    QVERIFY(inkRight > inkLeft);
    const QString edges = u"mark %1–%2, ink %3–%4 pt"_s.arg(mark.left())
                              .arg(mark.right())
                              .arg(inkLeft / scale)
                              .arg(inkRight / scale);
    QVERIFY2(qAbs(mark.left() - inkLeft / scale) <= 2, qPrintable(edges));
    QVERIFY2(qAbs(mark.right() - inkRight / scale) <= 2, qPrintable(edges));
}

// The page draws the columns' lines in turn; its text, which copying, the
// find's snippets and the screen reader all read, is the heading, then the
// left column, then the right one, whose start is told.
void TestEngineContent::twoColumnsReadOneAfterTheOther() {
    auto engine = openEngine(path(u"columns.pdf"_s));
    QVERIFY(engine);
    const auto reply = pageInfo(*engine, 0);
    QVERIFY2(reply.error.ok(), qPrintable(reply.error.message));
    const viewer::engine::PageText &text = reply.text;
    QCOMPARE(text.boxes.size(), text.text.size());
    const QStringList expected = QStringList{fixtures::twoColumnHeading} +
                                 fixtures::leftColumnLines + fixtures::rightColumnLines;
    QCOMPARE(text.text.split(u'\n', Qt::SkipEmptyParts), expected);
    QCOMPARE(text.columnStarts.size(), 2);
    // A column start is a position in the text, so the piece from there to the next line end has
    // to be that column's first line.
    QCOMPARE(text.text.mid(text.columnStarts[0]).section(u'\n', 0, 0),
             fixtures::leftColumnLines[0]);
    QCOMPARE(text.text.mid(text.columnStarts[1]).section(u'\n', 0, 0),
             fixtures::rightColumnLines[0]);

    // A search's hit spans the lines of one column, not the line beside it.
    const auto matches = searchAll(*engine, u"dry Right four"_s);
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches[0].rects.size(), 2);
    QVERIFY(matches[0].rects[0].left() >= fixtures::rightColumn - 1);
}

void TestEngineContent::links_data() {
    // The page is -1 for a link that doesn't lead to a page of this document. The last column is
    // only the beginning of the expected address.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("uri");

    QTest::newRow("to page 2") << int(fixtures::InternalLink) << 1 << QString();
    QTest::newRow("web") << int(fixtures::WebLink) << -1 << u"https://example.org/lab"_s;
    QTest::newRow("mail") << int(fixtures::MailLink) << -1 << u"mailto:lab@example.org"_s;
    QTest::newRow("file") << int(fixtures::FileLink) << -1 << u"file:///etc/passwd"_s;
    QTest::newRow("script action") << int(fixtures::ScriptLink) << -1 << u"javascript:"_s;
    QTest::newRow("launch action") << int(fixtures::LaunchLink) << -1 << u"launch:"_s;
    QTest::newRow("other file") << int(fixtures::OtherFileLink) << -1 << u"file:"_s;
    QTest::newRow("script address") << int(fixtures::ScriptUriLink) << -1 << u"javascript:"_s;
    // The escape is the Cyrillic а in place of the Latin a; the address must come through with
    // that letter unchanged.
    QTest::newRow("host in other letters")
        << int(fixtures::LookAlikeLink) << -1 << u"https://ex\u0430mple.org/lab"_s;
    // %3F is an encoded question mark and has to stay encoded: decoded, it would begin the
    // address's header fields.
    QTest::newRow("mail with an encoded field")
        << int(fixtures::EncodedMailLink) << -1 << u"mailto:lab@example.org%3Fattach"_s;
    // Commands the engine drops, kept under their names.
    QTest::newRow("print command") << int(fixtures::PrintLink) << -1 << u"named:Print"_s;
    QTest::newRow("quit command") << int(fixtures::QuitLink) << -1 << u"named:Quit"_s;
}

void TestEngineContent::links() {
    QFETCH(int, kind);
    QFETCH(int, page);
    QFETCH(QString, uri);
    auto engine = openEngine(path(u"links.pdf"_s));
    QVERIFY(engine);
    const auto reply = pageInfo(*engine, 0);
    QVERIFY(reply.error.ok());
    QCOMPARE(reply.links.size(), int(fixtures::LinkKindCount));

    const fixtures::LinkBox box = fixtures::linkBox(fixtures::LinkKind(kind));
    QList<viewer::engine::Link> here;
    // The link is picked by where it lies, not by its place in the list, so the order of the reply
    // doesn't matter. Exactly one may cover the box's centre.
    for (const auto &link : reply.links) {
        if (link.rect.contains(box.rect.center()))
            here.append(link);
    }
    QCOMPARE(here.size(), 1);
    const viewer::engine::Link &link = here.first();
    QVERIFY(qAbs(link.rect.top() - box.rect.top()) < 0.5);
    QVERIFY(qAbs(link.rect.width() - box.rect.width()) < 0.5);
    QCOMPARE(link.page, page);
    // Every string starts with an empty one, so the second condition is what makes the link to a
    // page have no address at all.
    QVERIFY2(link.uri.startsWith(uri) && (uri.isEmpty() == link.uri.isEmpty()),
             qPrintable(link.uri));
    if (page >= 0) {
        // 400 pt from the bottom of an 842 pt page.
        QVERIFY2(qAbs(link.target.y() - 442) < 1, qPrintable(QString::number(link.target.y())));
    }
    // The box's own words are the page's text there.
    QVERIFY(reply.text.text.contains(box.name + u" link"_s));
}

void TestEngineContent::outline() {
    auto engine = openEngine(path(u"links.pdf"_s));
    QVERIFY(engine);
    QSignalSpy spy(engine.get(), &DocumentEngine::outlineReady);
    engine->requestOutline(1);
    QVERIFY(spy.wait(20000));
    const auto reply = spy.at(0).at(0).value<viewer::engine::OutlineReply>();
    QVERIFY(reply.error.ok());
    // The tree comes as a flat list in reading order, with depth telling the nesting: "Results
    // table" at depth 1 belongs to "Measurements" just before it.
    QCOMPARE(reply.entries.size(), 4);
    QVERIFY(!reply.cut);
    QCOMPARE(reply.entries[0].title, u"Introduction"_s);
    QCOMPARE(reply.entries[0].depth, 0);
    QCOMPARE(reply.entries[0].page, 0);
    QCOMPARE(reply.entries[1].title, u"Measurements"_s);
    QCOMPARE(reply.entries[1].depth, 0);
    QCOMPARE(reply.entries[1].page, 1);
    QCOMPARE(reply.entries[2].title, u"Results table"_s);
    QCOMPARE(reply.entries[2].depth, 1);
    QCOMPARE(reply.entries[2].page, 1);
    QVERIFY(qAbs(reply.entries[2].target.y() - 442) < 1);
    // An entry leading to a web page keeps its address, for the link policy.
    QCOMPARE(reply.entries[3].title, u"Laboratory site"_s);
    QCOMPARE(reply.entries[3].depth, 0);
    QCOMPARE(reply.entries[3].page, -1);
    QCOMPARE(reply.entries[3].uri, u"https://example.org/lab"_s);

    auto plain = openEngine(path(u"plain.pdf"_s));
    QVERIFY(plain);
    QSignalSpy none(plain.get(), &DocumentEngine::outlineReady);
    plain->requestOutline(1);
    // A document without bookmarks still gets a reply, with no entries, so a caller isn't left
    // waiting.
    QVERIFY(none.wait(20000));
    QVERIFY(none.at(0).at(0).value<viewer::engine::OutlineReply>().entries.isEmpty());
}

void TestEngineContent::search_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("pages"); // of the matches, in order

    // Page 0 has "Ohm's", page 1 "OHM and ohm": a page is listed once for each hit on it.
    QTest::newRow("Latin, any case") << u"ohm"_s << QList<int>{0, 1, 1};
    QTest::newRow("е finds ё and Ё") << u"емкость"_s << QList<int>{0, 1, 1};
    // Only the first page has the two words together; on the second, the word is followed by
    // others.
    QTest::newRow("Ё finds е") << u"Ёмкость конденсатора"_s << QList<int>{0};
    QTest::newRow("one page only") << u"площади"_s << QList<int>{1};
    QTest::newRow("nowhere") << u"индуктивность"_s << QList<int>{};
}

void TestEngineContent::search() {
    QFETCH(QString, query);
    QFETCH(QList<int>, pages);
    auto engine = openEngine(path(u"text.pdf"_s));
    QVERIFY(engine);
    const QList<viewer::engine::TextMatch> matches = searchAll(*engine, query);
    QList<int> found;
    for (const auto &match : matches) {
        found.append(match.page);
        QCOMPARE(match.rects.size(), 1);
        // On one of the drawn lines.
        const double line = (match.rects[0].center().y() - fixtures::textTop) / fixtures::textStep;
        QVERIFY2(line > 0 && line < 3, qPrintable(QString::number(line)));
        QVERIFY(match.rects[0].left() >= fixtures::textLeft - 1);
    }
    QCOMPARE(found, pages);
}

void TestEngineContent::searchIsCancelled() {
    fixtures::PdfContent content;
    // The document has to be long enough for the cancel to come before the search ends; a finished
    // reply to request 3 fails the test.
    content.pages = 400;
    content.text = u"Электрическое поле"_s;
    QVERIFY(fixtures::writePdf(path(u"long.pdf"_s), content));
    auto engine = openEngine(path(u"long.pdf"_s));
    QVERIFY(engine);
    // This spy listens through both searches, so a late reply to the cancelled one is seen as
    // well.
    QSignalSpy spy(engine.get(), &DocumentEngine::searchProgress);
    engine->search({1, 3, u"поле"_s});
    engine->cancel(1, 3);
    // A search after it is answered, and the cancelled one is never finished.
    const QList<viewer::engine::TextMatch> matches = searchAll(*engine, u"электрическое"_s);
    // One hit a page. As searchAll counts the replies of any request, the exact number also needs
    // the cancelled search to add no matches while the second one runs.
    QCOMPARE(matches.size(), 400);
    for (const auto &arguments : spy) {
        const auto reply = arguments.at(0).value<viewer::engine::SearchReply>();
        QVERIFY(reply.request != 3 || !reply.finished);
    }
}

void TestEngineContent::darkPage() {
    auto engine = openEngine(path(u"text.pdf"_s));
    QVERIFY(engine);
    // Each call has its own spy and waits for the picture before it returns, so the first reply it
    // holds is the one just asked for. The two pictures differ only in the dark setting and the
    // request number.
    const auto render = [&](bool dark) {
        QSignalSpy spy(engine.get(), &DocumentEngine::rendered);
        viewer::engine::RenderRequest request;
        request.document = 1;
        request.request = dark ? 2 : 1;
        // At this scale a pixel is a point, so the positions read below are places on the page in
        // points.
        request.scale = 1.0;
        request.dark = dark;
        engine->render(request);
        return spy.wait(20000) ? spy.at(0).at(0).value<viewer::engine::RenderReply>()
                               : viewer::engine::RenderReply();
    };
    const auto light = render(false);
    const auto dark = render(true);
    QVERIFY(light.error.ok() && dark.error.ok());
    QCOMPARE(dark.image.size(), light.image.size());
    QVERIFY(dark.image != light.image);
    // White paper turns black, black letters white.
    QCOMPARE(light.image.pixel(5, 5), qRgb(255, 255, 255));
    QCOMPARE(dark.image.pixel(5, 5), qRgb(0, 0, 0));
    // The red figure stays red: hue and saturation kept.
    const QColor red = QColor(light.image.pixel(100, 730));
    const QColor inverted = QColor(dark.image.pixel(100, 730));
    QVERIFY2(qAbs(red.hslHue() - inverted.hslHue()) <= 2,
             qPrintable(u"%1 → %2"_s.arg(red.name(), inverted.name())));
    QVERIFY(qAbs(red.hslSaturation() - inverted.hslSaturation()) <= 3);
    // Only lightness is turned over: 80 out of 255 should come out as 175. The small allowances
    // here and above take up the rounding to whole colour values.
    QVERIFY(qAbs((255 - red.lightness()) - inverted.lightness()) <= 2);
}

// The macro makes the application object first; the raw font and the spies' waiting, which runs an
// event loop, depend on it. The moc file is included because the class with Q_OBJECT is declared
// in this source file and not in a header.
QTEST_MAIN(TestEngineContent)
#include "tst_engine_content.moc"
