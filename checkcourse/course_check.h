#pragma once

#include "ui/course_texts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace viewer::engine {
class DocumentEngine;
}

namespace checkcourse {

// What became of one document of the document table.
enum class DocumentState {
    Opens,      // opens under its own name (and every page draws)
    OtherCase,  // opens, but its name (or a folder's) differs in letter case
    Missing,    // nothing of that name, in any letter case
    Folder,     // a folder in its place
    Unreadable, // no permission to read it
    Damaged,    // not a PDF, or damaged beyond repair
    Protected,  // needs a password
    Failed,     // took too long, needed too much memory, or the engine failed
    PageFails,  // opens, but some of its pages do not draw
};

// A page that the program could not draw.
struct PageFailure {
    int page = 0;    // from 1, as the reader counts
    QString reason;  // in the lecturer's words
    QString message; // the engine's own
};

struct DocumentResult {
    std::int32_t key = 0;
    QString path;    // relative, as in the document table
    QString caption; // its entry in the contents ("work — entry" below a work)
    QString found;   // relative path of the entry found, empty when none
    DocumentState state = DocumentState::Missing;
    int pages = 0;
    QString message; // the engine's own words, for a state other than Opens
    QString failure; // why, for the state Failed
    QList<PageFailure> pageFailures;
    // For a missing document: the likeliest file of the folder meant for it,
    // and why it is taken for it.
    QString likely;
    QString likelyWhy;
};

// A file or folder in the course folder that is not part of the course.
struct ExtraEntry {
    QString path; // relative, a folder's ending in "/"
    QString note; // what it looks like, in the lecturer's words
};

struct CheckOptions {
    bool drawPages = true; // false: open every document only
    // Told after each page drawn: pages drawn and pages known so far.
    std::function<void(int drawn, int total)> progress;
};

struct CourseReport {
    QString folder; // absolute, ending in "/"
    QList<DocumentResult> documents;
    QList<ExtraEntry> extras;
    // Where Pract/ and Lab/ are when not in folder: a folder one level
    // below or above it (absolute, ending in "/"); empty when they are here
    // or nowhere near.
    QString elsewhere;
    bool pagesDrawn = false; // whether the pages were drawn or only counted
    CourseTextsFile texts;
    QString face; // the family the texts were measured in
    // Texts that are clipped or broken in their windows.
    QList<CourseTextsProblem> layout;

    bool documentOpens(const DocumentResult &d) const {
        return d.state == DocumentState::Opens || d.state == DocumentState::OtherCase;
    }
    // Every document opens and draws, and the texts file is absent or right
    // and its texts fit their windows.
    bool ready() const;
};

// Opens every document of the table under folder through engine, as the
// program's viewer would, and draws each of its pages unless told not to;
// lists what else is in the folder and reads the course's texts file. Runs
// the event loop until every document has been answered. The measure of the
// texts needs a QGuiApplication.
CourseReport CheckCourse(const QString &folder, viewer::engine::DocumentEngine &engine,
                         const CheckOptions &options = {});

// The report for a lecturer: a table in Russian.
QString FormatTable(const CourseReport &report);
// The report for scripts: one JSON object (UTF-8).
QByteArray FormatJson(const CourseReport &report);
// The documents the course needs, one a line: name and entry.
QString FormatList();

// The caption of a key's entry in the contents, under its work's caption
// for the entries of a laboratory work.
QString CaptionOf(std::int32_t key);

} // namespace checkcourse
