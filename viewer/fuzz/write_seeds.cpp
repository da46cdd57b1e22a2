// Writes the fuzzer's seeds: the hostile cases small enough to run thousands
// of times a minute. The sample course's documents are added by scripts/fuzz.

#include "viewer/testing/hostile_fixtures.h"

#include "viewer/testing/fixtures.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

// Exits with 2 on a wrong argument count, 1 when the folder can't be made or a seed could not be
// written, and 0 once all are there.
int main(int argc, char *argv[]) {
    // Qt picks its platform plugin while the application object is built, so the variable has to
    // be set before that. A value already in the environment wins; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(u"."_s))
        return 1;
    const QByteArray good = hostile::goodDocument();
    const QList<std::pair<QString, QByteArray>> seeds = {
        {u"good.pdf"_s, good},
        {u"cut-half.pdf"_s, hostile::truncated(good, good.size() / 2)},
        {u"cut-tail.pdf"_s, hostile::truncated(good, good.size() - 20)},
        {u"random-header.pdf"_s, hostile::randomBytesWithHeader(2048, 3)},
        {u"image.pdf"_s, hostile::pngImage()},
        {u"pages-300.pdf"_s, hostile::manyPages(300)},
        {u"page-200in.pdf"_s, hostile::hugePage(14400)},
        {u"xref-broken.pdf"_s, hostile::brokenXref(good)},
        {u"xref-missing.pdf"_s, hostile::missingXref(good)},
        {u"tree-300.pdf"_s, hostile::deepPageTree(300)},
        {u"tree-cycle.pdf"_s, hostile::cyclicPageTree()},
        {u"inflate-small.pdf"_s, hostile::inflatingContents(0)},
        {u"script.pdf"_s, hostile::withJavaScript()},
        {u"links.pdf"_s, fixtures::pdfWithLinksAndOutline()},
    };
    // Each successful write adds one, so a failure doesn't stop the rest but shows up in the final
    // comparison.
    int written = 0;
    for (const auto &[name, bytes] : seeds)
        written += fixtures::writeBytes(folder.filePath(name), bytes);
    // The encrypted copy is made from good.pdf as it lies in the folder, so this must come after
    // the loop that writes it.
    const QString locked = folder.filePath(u"password.pdf"_s);
    written += fixtures::writeEncryptedCopy(folder.filePath(u"good.pdf"_s), locked, "пароль");
    std::printf("fuzz-seeds: %d seeds in %s\n", written, qPrintable(folder.path()));
    // The password copy isn't in the list, hence the one added: 14 listed seeds need 15 writes.
    return written == seeds.size() + 1 ? 0 : 1;
}
