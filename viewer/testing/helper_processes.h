#pragma once

// The engine helpers this test has started, found the way an outsider would:
// the live child processes running lexaria-engine.

#include <QDir>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace helpers {

inline QList<qint64> childHelpers() {
    QList<qint64> pids;
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces, the rest not.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == "lexaria-engine" && rest.size() > 1 &&
            rest[0] != "Z" && rest[1] == self.toLatin1())
            pids.append(pid);
    }
    return pids;
}

} // namespace helpers
