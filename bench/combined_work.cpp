// SPDX-License-Identifier: AGPL-3.0-or-later
// bench-combined-work: a laboratory work saved as one PDF, timed next to
// `mutool merge` of the same three files in the same run.
//
//   bench-combined-work <rounds> <course>
//
// <course> is a program folder (ending in "/") laid out as the course is. The
// work whose three documents are the largest on disk is combined through the
// engine's helper, as «Сохранить работу одним PDF…» does (open, pages copied,
// bookmarks, written), from the request to the file written; mutool merges
// the same files into a file of its own, whole process. The two take turns.
// Prints "sample combine <ms> <mutool ms>" per round and "pages <ours>
// <mutool's>" once.

#include "bench/bench_support.h"
#include "contents/bound_documents.h"
#include "contents/contents_tree.h"
#include "contents/document_table.h"
#include "viewer/engine/document_engine.h"
#include "viewer/print/pdf_combiner.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fail(const QString &why) {
    QTextStream(stderr) << u"bench-combined-work: "_s << why << '\n';
    bench::quitNow(1);
}

// The work of the course whose documents take the most room.
QList<viewer::CombinedPart> largestWork(const QString &course) {
    QList<viewer::CombinedPart> largest;
    qint64 largestBytes = -1;
    const std::function<void(const std::vector<contents::ContentsEntry> &)> walk =
        [&](const std::vector<contents::ContentsEntry> &entries) {
            for (const contents::ContentsEntry &entry : entries) {
                const auto bound = contents::DocumentsBoundBy(entry);
                if (entry.SelectedIndex == 0 && !bound.empty()) {
                    QList<viewer::CombinedPart> parts;
                    qint64 bytes = 0;
                    for (const contents::BoundDocument &document : bound) {
                        const QString path = course + QString::fromStdU16String(document.path);
                        bytes += QFileInfo(path).size();
                        parts.append({path, QString::fromStdU16String(document.caption)});
                    }
                    if (bytes > largestBytes) {
                        largestBytes = bytes;
                        largest = parts;
                    }
                }
                walk(entry.children);
            }
        };
    walk(contents::BuildContentsTree());
    return largest;
}

// One combined file through the engine: ms from the request to the file
// written, or negative when it failed.
double combineOnce(viewer::engine::DocumentEngine *engine, const QList<viewer::CombinedPart> &parts,
                   QTemporaryFile *out) {
    viewer::PdfCombiner combiner(engine, parts);
    QEventLoop loop;
    bool ok = false;
    qint64 end = 0;
    QObject::connect(&combiner, &viewer::PdfCombiner::finished, &loop, [&](bool done, int) {
        end = bench::nowNs();
        ok = done;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    const qint64 start = bench::nowNs();
    if (!combiner.start(out))
        return -1;
    loop.exec();
    return ok ? bench::toMs(end - start) : -1;
}

int pagesOf(const QString &file) {
    const bench::ProcessRun run = bench::runProcess({u"mutool"_s, u"info"_s, file});
    for (const QByteArray &line : run.out.split('\n')) {
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        fail(u"usage: bench-combined-work <rounds> <course>"_s);
    const int rounds = args[1].toInt();
    const QList<viewer::CombinedPart> parts = largestWork(args[2]);
    if (parts.size() != 3)
        fail(u"no laboratory work in "_s + args[2]);

    auto engine = viewer::engine::createProcessEngine();
    QTemporaryDir dir;
    QTemporaryFile ours(dir.filePath(u"ours-XXXXXX.pdf"_s));
    if (!dir.isValid() || !ours.open())
        fail(u"cannot write a file"_s);
    const QString merged = dir.filePath(u"mutool.pdf"_s);
    QStringList mutool{u"mutool"_s, u"merge"_s, u"-o"_s, merged};
    for (const viewer::CombinedPart &part : parts)
        mutool << part.path;

    // A round untimed: the helper started, the files in the cache.
    if (combineOnce(engine.get(), parts, &ours) < 0)
        fail(u"the work could not be combined"_s);
    for (int round = 0; round < rounds; ++round) {
        double mutoolMs = 0;
        const auto runMutool = [&] {
            const bench::ProcessRun run = bench::runProcess(mutool);
            if (!run.started || run.exitCode != 0)
                fail(u"mutool merge failed: "_s + QString::fromUtf8(run.err));
            mutoolMs = bench::toMs(run.wallNs);
        };
        if (round % 2)
            runMutool();
        const double ms = combineOnce(engine.get(), parts, &ours);
        if (ms < 0)
            fail(u"the work could not be combined"_s);
        if (!(round % 2))
            runMutool();
        bench::emitLine(u"sample combine %1 %2"_s.arg(ms, 0, 'f', 4).arg(mutoolMs, 0, 'f', 4));
    }
    ours.flush();
    bench::emitLine(u"pages %1 %2"_s.arg(pagesOf(ours.fileName())).arg(pagesOf(merged)));
    return 0;
}
