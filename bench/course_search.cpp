// bench-course-search: the search over the whole course, timed next to
// `pdfgrep -r -i` over the same folders in the same run, and the repeated
// query next to the kept text looked through directly.
//
//   bench-course-search <rounds> <query> <course>...
//
// Each <course> is a program folder (ending in "/") laid out as the course is;
// all of them together are searched as one collection, the documents listed
// from the contents tree. Every round makes a fresh search (cold: it reads
// every document) and asks again (repeat: the text is kept), and runs pdfgrep
// before or after, taking turns. Prints "sample search-cold <ms> <pdfgrep ms>"
// "sample search-repeat <ms> <pdfgrep ms>" and "sample search-lookup <ms>
// <lookup ms>" per round, then one line
// "pages <ours> <pdfgrep> <in both>" comparing the pages each found; what
// differs and why goes to stderr.

#include "bench/bench_support.h"
#include "contents/contents_tree.h"
#include "contents/searchable_documents.h"
#include "viewer/engine/document_engine.h"
#include "viewer/engine/text_search.h"
#include "viewer/find/document_set_search.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

void note(const QString &text) {
    QTextStream(stderr) << text << '\n';
}

[[noreturn]] void fail(const QString &why) {
    note(u"bench-course-search: "_s + why);
    bench::quitNow(1);
}

void sample(const QString &measure, double value, double reference) {
    bench::emitLine(
        u"sample %1 %2 %3"_s.arg(measure).arg(value, 0, 'f', 4).arg(reference, 0, 'f', 4));
}

// A page as both sides name it: the file's clean absolute path and the page
// from 1.
using Page = QString;
Page pageName(const QString &file, int page) {
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath()) + u':' + QString::number(page);
}

struct Search {
    double ms = 0;
    QSet<Page> pages;
    QStringList unreadable;
};

Search runOurs(viewer::DocumentSetSearch &search, const QString &query, const QList<qint64> &ids) {
    Search result;
    bool finished = false;
    const qint64 t0 = bench::nowNs();
    const quint64 number = search.search(query, ids);
    const QMetaObject::Connection c = QObject::connect(
        &search, &viewer::DocumentSetSearch::updated, &search,
        [&](const viewer::SetSearchUpdate &update) {
            if (update.search != number)
                return;
            if (update.hitsFound > viewer::DocumentSetSearch::kMaxHits)
                fail(u"more hits than a search sends: pick a rarer query"_s);
            for (const viewer::SetHit &hit : update.hits)
                result.pages.insert(pageName(search.document(hit.document)->path, hit.page + 1));
            for (const viewer::UnreadableDocument &u : update.unreadable)
                result.unreadable.append(search.document(u.document)->path + u": "_s + u.reason);
            if (update.finished) {
                finished = true;
                result.ms = bench::toMs(bench::nowNs() - t0);
            }
        });
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(50);
    while (!finished) {
        if (timer.elapsed() > 600000)
            fail(u"the search did not finish"_s);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QObject::disconnect(c);
    return result;
}

// Every page's text, as the search keeps it: the engine's text and its folded
// copy, read once through engine.
struct KeptText {
    QStringList pages;
    QStringList folded;
};

QList<KeptText> readTexts(viewer::engine::DocumentEngine &engine,
                          const QList<viewer::SearchDocument> &documents) {
    namespace engine_ = viewer::engine;
    QList<KeptText> texts;
    for (const viewer::SearchDocument &document : documents) {
        KeptText kept;
        const engine_::DocumentId id = engine.newDocumentId();
        int pageCount = -1;
        int received = 0;
        const QMetaObject::Connection opened =
            QObject::connect(&engine, &engine_::DocumentEngine::opened, &engine,
                             [&](const engine_::OpenReply &reply) {
                                 if (reply.document == id)
                                     pageCount = reply.error.ok() ? reply.pageCount : 0;
                             });
        const QMetaObject::Connection text = QObject::connect(
            &engine, &engine_::DocumentEngine::pageTextReady, &engine,
            [&](const engine_::PageTextReply &reply) {
                if (reply.document != id || reply.page < 0 || reply.page >= kept.pages.size())
                    return;
                kept.pages[reply.page] = reply.error.ok() ? reply.text.text : QString();
                ++received;
            });
        engine.open({id, document.path});
        const auto waitFor = [](const std::function<bool()> &done) {
            QTimer wake;
            wake.start(50);
            while (!done())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        };
        waitFor([&] { return pageCount >= 0; });
        kept.pages.resize(pageCount);
        for (int page = 0; page < pageCount; ++page)
            engine.requestPageText({id, engine.newRequestId(), page, 0});
        waitFor([&] { return received == pageCount; });
        QObject::disconnect(opened);
        QObject::disconnect(text);
        engine.close(id);
        for (const QString &page : std::as_const(kept.pages))
            kept.folded.append(viewer::engine::foldedForSearch(page));
        texts.append(kept);
    }
    return texts;
}

// What a search with the text kept cannot do without: each page's folded
// text looked through for the query, and the matches found on the pages
// that hold it. Returns the milliseconds and the pages found.
double lookUp(const QList<KeptText> &texts, const QString &query, int *pagesFound) {
    const qint64 t0 = bench::nowNs();
    const QString needle = viewer::engine::foldedForSearch(query.trimmed());
    int found = 0;
    for (const KeptText &kept : texts) {
        for (qsizetype page = 0; page < kept.pages.size(); ++page) {
            if (kept.folded[page].contains(needle) &&
                !viewer::engine::findInText(kept.pages[page], query).isEmpty())
                ++found;
        }
    }
    *pagesFound = found;
    return bench::toMs(bench::nowNs() - t0);
}

Search runPdfgrep(const QString &query, const QStringList &folders) {
    QStringList argv{u"pdfgrep"_s, u"-r"_s, u"-i"_s, u"-p"_s, query};
    argv += folders;
    const bench::ProcessRun run = bench::runProcess(argv, {}, 600000);
    if (!run.started)
        fail(u"cannot start pdfgrep (scripts/install-deps installs it)"_s);
    // 0: found, 1: nothing found; more is an error.
    if (run.timedOut || run.exitCode < 0 || run.exitCode > 1)
        fail(u"pdfgrep failed: "_s + QString::fromUtf8(run.err));
    Search result;
    result.ms = bench::toMs(run.wallNs);
    for (const QByteArray &line : run.out.split('\n')) {
        // file:page:count, the file possibly holding colons itself.
        const QList<QByteArray> f = line.split(':');
        if (f.size() < 3)
            continue;
        const QString file = QString::fromUtf8(
            line.left(line.size() - f.last().size() - f[f.size() - 2].size() - 2));
        result.pages.insert(pageName(file, f[f.size() - 2].toInt()));
    }
    return result;
}

} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        fail(u"usage: bench-course-search <rounds> <query> <course>..."_s);
    const int rounds = std::max(1, args[1].toInt());
    const QString query = args[2];
    const QStringList courses = args.mid(3);

    // The collection as the program builds it, once per course folder.
    QList<viewer::SearchDocument> documents;
    QList<qint64> ids;
    QStringList folders;
    const std::vector<contents::SearchableDocument> listed =
        contents::SearchableDocuments(contents::BuildContentsTree());
    for (const QString &course : courses) {
        folders << course + u"Pract"_s << course + u"Lab"_s;
        for (const contents::SearchableDocument &doc : listed) {
            const qint64 id = qint64(documents.size()) + 1;
            documents.append({id,
                              course + QString::fromStdU16String(doc.path),
                              QString::fromStdU16String(doc.caption),
                              QString::fromStdU16String(doc.parentCaption),
                              {doc.branch},
                              QString::fromStdU16String(doc.branchCaption)});
            ids.append(id);
        }
    }
    note(u"%1 documents in %2 folders, query \"%3\""_s.arg(documents.size())
             .arg(folders.size())
             .arg(query));

    // Warms the file cache for both.
    runPdfgrep(query, folders);
    Search ours;
    Search theirs;
    QList<KeptText> texts;
    for (int round = 0; round < rounds; ++round) {
        // The engine a pane would have: the helper process.
        const auto engine = viewer::engine::createProcessEngine();
        viewer::DocumentSetSearch search(engine.get());
        search.setDocuments(documents);
        const bool pdfgrepFirst = round % 2 == 1;
        if (pdfgrepFirst)
            theirs = runPdfgrep(query, folders);
        const Search cold = runOurs(search, query, ids);
        if (!pdfgrepFirst)
            theirs = runPdfgrep(query, folders);
        sample(u"search-cold"_s, cold.ms, theirs.ms);

        const Search repeat = runOurs(search, query, ids);
        const Search again = runPdfgrep(query, folders);
        sample(u"search-repeat"_s, repeat.ms, again.ms);
        if (texts.isEmpty())
            texts = readTexts(*engine, documents);
        int looked = 0;
        const double lookupMs = lookUp(texts, query, &looked);
        if (looked != repeat.pages.size())
            fail(
                u"the lookup found %1 pages, the search %2"_s.arg(looked).arg(repeat.pages.size()));
        sample(u"search-lookup"_s, repeat.ms, lookupMs);
        note(u"round %1: cold %2 ms, repeat %3 ms, pdfgrep %4 / %5 ms, %6 documents opened"_s
                 .arg(round + 1)
                 .arg(cold.ms, 0, 'f', 1)
                 .arg(repeat.ms, 0, 'f', 2)
                 .arg(theirs.ms, 0, 'f', 1)
                 .arg(again.ms, 0, 'f', 1)
                 .arg(search.documentsOpened()));
        if (repeat.pages != cold.pages)
            fail(u"the repeat search found other pages than the first"_s);
        ours = cold;
    }

    const QSet<Page> both = QSet<Page>(ours.pages).intersect(theirs.pages);
    bench::emitLine(
        u"pages %1 %2 %3"_s.arg(ours.pages.size()).arg(theirs.pages.size()).arg(both.size()));
    for (const Page &page : ours.pages - theirs.pages)
        note(u"only ours: "_s + page);
    for (const Page &page : theirs.pages - ours.pages)
        note(u"only pdfgrep: "_s + page);
    for (const QString &u : ours.unreadable)
        note(u"unreadable: "_s + u);
    bench::quitNow(0);
}
