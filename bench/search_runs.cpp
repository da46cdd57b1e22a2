#include "bench/search_runs.h"

#include "bench/bench_support.h"
#include "contents/document_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace bench {

QStringList prepareSearchCourses(const QString &dataDir, const QString &programDir, int copies) {
    QStringList courses;
    for (int copy = 1; copy <= copies; ++copy) {
        // The number is padded to two digits, so copy 3 goes to search-course/03/. dataDir must
        // end with a slash, since the parts are simply joined.
        const QString course = dataDir + u"search-course/%1/"_s.arg(copy, 2, 10, QChar(u'0'));
        for (const contents::DocumentRow &row : contents::DocumentTable()) {
            const QString relative = QString::fromStdU16String(std::u16string(row.path));
            const QString from = programDir + relative;
            const QString to = course + relative;
            // A copy of equal size is kept, which makes later runs cheap; contents are not
            // compared.
            if (QFileInfo(to).size() == QFileInfo(from).size())
                continue;
            QDir().mkpath(QFileInfo(to).absolutePath());
            // QFile::copy refuses to overwrite, so an outdated copy has to go first.
            QFile::remove(to);
            if (!QFile::copy(from, to))
                return {};
        }
        courses.append(course);
    }
    return courses;
}

SearchRun runCourseSearch(const QString &program, int rounds, const QString &query,
                          const QStringList &courses) {
    SearchRun result;
    QStringList argv{program, QString::number(rounds), query};
    argv += courses;
    const ProcessRun run = runProcess(argv, {u"QT_QPA_PLATFORM=offscreen"_s}, 1800000);
    if (!run.started || run.timedOut || run.exitCode != 0) {
        result.error = u"%1 failed: %2"_s.arg(program, QString::fromUtf8(run.err));
        return result;
    }
    for (const QByteArray &line : run.out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "sample" && f[1] == "search-cold")
            result.cold.append({f[2].toDouble(), f[3].toDouble()});
        else if (f.size() == 4 && f[0] == "sample" && f[1] == "search-repeat")
            result.repeat.append({f[2].toDouble(), f[3].toDouble()});
        else if (f.size() == 4 && f[0] == "sample" && f[1] == "search-lookup")
            result.lookup.append({f[2].toDouble(), f[3].toDouble()});
        else if (f.size() == 4 && f[0] == "pages") {
            result.ourPages = f[1].toInt();
            result.pdfgrepPages = f[2].toInt();
            result.bothPages = f[3].toInt();
        }
    }
    for (const QByteArray &line : run.err.split('\n')) {
        if (line.startsWith("only "))
            result.differences.append(QString::fromUtf8(line));
    }
    if (result.cold.isEmpty() || result.repeat.isEmpty() || result.lookup.isEmpty())
        result.error = program + u" reported no figures"_s;
    return result;
}

} // namespace bench
