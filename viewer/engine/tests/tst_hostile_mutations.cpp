// A deterministic mutation pass over the sample course's documents: a few
// hundred damaged copies (flipped bytes, cuts, duplicated and dropped chunks),
// each opened and its first page drawn and read through the engine layer.
// Every request must end in a reply, a document or an error value, within a
// bounded wait: never a crash, never a hang.

#include "viewer/testing/fixtures.h"

#include "viewer/engine/document_engine.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using viewer::engine::DocumentEngine;
using viewer::engine::ErrorKind;

namespace {

// Makes damaged copies of a few sample PDFs and passes each through one engine, which all the rows
// share. initTestCase fills the seeds and creates the engine; mutatedCopies then derives each copy
// from a seed with mutate, writes it to the temporary directory, and opens, draws, reads and
// closes it in that order. An error reply is an accepted result, while a missing or inconsistent
// reply fails the row. The counters run across the rows and are only reported at the end.
constexpr int boundMs = 30000;
constexpr quint32 seed = 20240521;

enum class Mutation { FlipBytes, Cut, DuplicateChunk, DropChunk, ZeroRun, Mixed };

// Takes the bytes by value, so the caller's seed stays whole. All choices come from random, so the
// same generator state and input give the same copy; adding or reordering a draw changes every
// later copy of the row.
QByteArray mutate(Mutation mutation, QByteArray bytes, QRandomGenerator &random) {
    // An offset from 0 to size - 1, so size has to be above zero wherever the result is used as an
    // index.
    const auto at = [&](qsizetype size) { return qsizetype(random.bounded(quint32(size))); };
    switch (mutation) {
    case Mutation::FlipBytes: {
        // From 1 to 16 single-bit flips; two may hit the same bit and cancel out.
        const int flips = 1 + int(random.bounded(16u));
        for (int i = 0; i < flips; ++i)
            bytes[at(bytes.size())] ^= char(1u << random.bounded(8u));
        return bytes;
    }
    case Mutation::Cut:
        // The length kept is below the full size, so at least one byte goes, and the copy may even
        // be empty.
        return bytes.left(at(bytes.size()));
    case Mutation::DuplicateChunk: {
        const qsizetype from = at(bytes.size());
        // Between 1 and 4096 bytes and never past the end: with from on the last byte, at(1) gives
        // 0 and the length is 1.
        const qsizetype length = 1 + at(std::min<qsizetype>(4096, bytes.size() - from));
        const QByteArray chunk = bytes.mid(from, length);
        bytes.insert(at(bytes.size()), chunk);
        return bytes;
    }
    case Mutation::DropChunk: {
        const qsizetype from = at(bytes.size());
        return bytes.remove(from, 1 + at(std::min<qsizetype>(4096, bytes.size() - from)));
    }
    case Mutation::ZeroRun: {
        const qsizetype from = at(bytes.size());
        // Clipped at the end of the data, so this kind keeps the file's size and the offsets in
        // it.
        const qsizetype length = std::min<qsizetype>(1 + at(512), bytes.size() - from);
        bytes.replace(from, length, QByteArray(length, '\0'));
        return bytes;
    }
    case Mutation::Mixed: {
        const int steps = 2 + int(random.bounded(4u));
        // Drops may shrink the data at each step, so the loop stops at 16 bytes, before at() could
        // be handed an empty array.
        for (int i = 0; i < steps && bytes.size() > 16; ++i)
            bytes = mutate(Mutation(random.bounded(5u)), bytes, random);
        return bytes;
    }
    }
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Mutation)

class TestHostileMutations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mutatedCopies_data();
    void mutatedCopies();
    void cleanupTestCase();

private:
    // Declared before engine_, so it is destroyed after it, and the files outlive the engine that
    // may have them open.
    QTemporaryDir dir_;
    // Runs parallel to seedNames_: the same index gives a document's bytes and its name.
    QList<QByteArray> seeds_;
    QList<QString> seedNames_;
    std::unique_ptr<DocumentEngine> engine_;
    // Carries on from row to row, so no document id or copy's file name comes twice in a run.
    viewer::engine::DocumentId nextId_ = 1;
    int opened_ = 0;
    int refused_ = 0;
    int drawn_ = 0;
    int read_ = 0;
};

void TestHostileMutations::initTestCase() {
    QVERIFY(dir_.isValid());
    // The generator writes the whole course; a few of its documents of
    // different make-up are the seeds.
    const QString course = dir_.filePath(u"course"_s);
    QProcess generator;
    generator.start(QStringLiteral(LEXARIA_MAKE_SAMPLE_COURSE), {course});
    QVERIFY(generator.waitForFinished(120000));
    QCOMPARE(generator.exitCode(), 0);
    for (const QString &name :
         {u"Pract/TitlistEl.pdf"_s, u"Pract/PrilEl4.pdf"_s, u"Lab/Holpor.pdf"_s,
          u"Lab/Vvodnoetheor.pdf"_s, u"Pract/PLit.pdf"_s}) {
        const QByteArray bytes = fixtures::readBytes(course + u'/' + name);
        if (bytes.size() > 1000) {
            seeds_.append(bytes);
            seedNames_.append(name);
        }
    }
    // The course's names may change; any of its documents will do then.
    QDirIterator it(course, {u"*.pdf"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (seeds_.size() < 4 && it.hasNext()) {
        seedNames_.append(it.next());
        seeds_.append(fixtures::readBytes(seedNames_.last()));
    }
    QVERIFY(seeds_.size() >= 4);
    engine_ = viewer::engine::createThreadedEngine();
}

void TestHostileMutations::cleanupTestCase() {
    qInfo("%d copies opened, %d refused; %d first pages drawn, %d read", opened_, refused_, drawn_,
          read_);
    engine_.reset();
}

void TestHostileMutations::mutatedCopies_data() {
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<int>("copies");
    QTest::newRow("flipped bytes") << Mutation::FlipBytes << 80;
    QTest::newRow("cut short") << Mutation::Cut << 60;
    QTest::newRow("duplicated chunks") << Mutation::DuplicateChunk << 60;
    QTest::newRow("dropped chunks") << Mutation::DropChunk << 60;
    QTest::newRow("zeroed runs") << Mutation::ZeroRun << 60;
    QTest::newRow("several at once") << Mutation::Mixed << 80;
}

void TestHostileMutations::mutatedCopies() {
    QFETCH(Mutation, mutation);
    QFETCH(int, copies);
    // Each row has its own sequence, so a row run alone damages the same seeds in the same way as
    // in a full run.
    QRandomGenerator random(seed + quint32(mutation));

    for (int i = 0; i < copies; ++i) {
        // Takes the seeds in turn: with five of them, a row of 80 copies damages each 16 times.
        const qsizetype which = i % seeds_.size();
        const QByteArray bytes = mutate(mutation, seeds_[which], random);
        const QString file = dir_.filePath(u"copy-%1.pdf"_s.arg(nextId_));
        QVERIFY(fixtures::writeBytes(file, bytes));
        const QByteArray what =
            u"copy %1 of %2 (%3 bytes)"_s.arg(i).arg(seedNames_[which]).arg(bytes.size()).toUtf8();
        const viewer::engine::DocumentId id = nextId_++;

        QSignalSpy opened(engine_.get(), &DocumentEngine::opened);
        engine_->open({id, file});
        // The bound holds for each reply separately, so one copy may take up to three times
        // boundMs.
        QVERIFY2(opened.wait(boundMs), what.constData());
        const auto reply = opened.takeFirst().at(0).value<viewer::engine::OpenReply>();
        QCOMPARE(reply.document, id);
        if (!reply.error.ok()) {
            // Damage may be refused only for these two reasons; a copy reported as missing, for
            // instance, would fail here.
            QVERIFY2(reply.error.kind == ErrorKind::Damaged ||
                         reply.error.kind == ErrorKind::OutOfMemory,
                     (what + ": " + reply.error.message.toUtf8()).constData());
            ++refused_;
            QFile::remove(file);
            continue;
        }
        ++opened_;
        QVERIFY2(reply.pageCount > 0 && !reply.firstPageSize.isEmpty(), what.constData());

        QSignalSpy rendered(engine_.get(), &DocumentEngine::rendered);
        viewer::engine::RenderRequest request;
        request.document = id;
        request.request = 1;
        request.scale = 0.5;
        engine_->render(request);
        QVERIFY2(rendered.wait(boundMs), what.constData());
        const auto page = rendered.takeFirst().at(0).value<viewer::engine::RenderReply>();
        // Exactly one of the two must come: an image, or an error.
        QCOMPARE(page.image.isNull(), !page.error.ok());
        if (page.error.ok()) {
            ++drawn_;
            // Allows for rounding to whole pixels: a page 595 wide gives 297.5 at this scale, so
            // widths from 296 to 299 pass.
            QVERIFY2(qAbs(page.image.width() - page.pageSize.width() * 0.5) <= 2, what.constData());
        }

        QSignalSpy info(engine_.get(), &DocumentEngine::pageInfoReady);
        // Request 2 for page 0. Ids need to differ only within a document, so each copy uses 1 and
        // 2 again.
        engine_->requestPageInfo({id, 2, 0});
        QVERIFY2(info.wait(boundMs), what.constData());
        const auto content = info.takeFirst().at(0).value<viewer::engine::PageInfoReply>();
        QCOMPARE(content.page, 0);
        // Adds 1 when the text was read; an error is counted as not read and does not fail the
        // copy.
        read_ += content.error.ok();

        engine_->close(id);
        QFile::remove(file);
    }
}

QTEST_GUILESS_MAIN(TestHostileMutations)
#include "tst_hostile_mutations.moc"
