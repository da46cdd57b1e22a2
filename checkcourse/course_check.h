#pragma once

#include "ui/course_texts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace viewer::engine {
class DocumentEngine;
}

namespace checkcourse {

// What became of one document of the document table.
enum class DocumentState {
    Opens,      // opens under its own name
    OtherCase,  // opens, but its name (or a folder's) differs in letter case
    Missing,    // nothing of that name, in any letter case
    Folder,     // a folder in its place
    Unreadable, // no permission to read it
    Damaged,    // not a PDF, or damaged beyond repair
    Protected,  // needs a password
    Failed,     // took too long, needed too much memory, or the engine failed
};

struct DocumentResult {
    std::int32_t key = 0;
    QString path;  // relative, as in the document table
    QString found; // relative path of the entry found, empty when none
    DocumentState state = DocumentState::Missing;
    int pages = 0;
    QString message; // the engine's own words, for a state other than Opens
    QString failure; // why, for the state Failed
};

struct CourseReport {
    QString folder; // absolute, ending in "/"
    QList<DocumentResult> documents;
    CourseTextsFile texts;

    bool documentOpens(const DocumentResult &d) const {
        return d.state == DocumentState::Opens || d.state == DocumentState::OtherCase;
    }
    // Everything opens, and the texts file is absent or right.
    bool ready() const;
};

// Opens every document of the table under folder through engine, as the
// program's viewer would, and reads the course's texts file. Runs the event
// loop until every document has been answered.
CourseReport CheckCourse(const QString &folder, viewer::engine::DocumentEngine &engine);

// The report for a lecturer: a table in Russian.
QString FormatTable(const CourseReport &report);
// The report for scripts: one JSON object (UTF-8).
QByteArray FormatJson(const CourseReport &report);

} // namespace checkcourse
