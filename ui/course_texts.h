#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The texts the course supplies for the information windows: the developer
// credit, the contact line and the two reviewers. They come from a file beside
// the course's Pract and Lab folders, so that a lecturer can put the real names
// in without rebuilding; the built-in placeholders stand in for whatever the
// file lacks. QtCore only: the course check reads the file too.

struct CourseTexts {
    QString developer; // begins "Разработчик: "
    QString contact;   // two runs of eleven spaces break it into three lines
    QString reviewer1;
    QString reviewer2;
};

// The bracketed placeholders built into the program.
CourseTexts PlaceholderCourseTexts();

// The file's field names, in the order of the windows that show them.
const QStringList &CourseTextsKeys();
// The text of a field by its key (one of CourseTextsKeys()).
QString CourseTextOf(const CourseTexts &texts, const QString &key);

inline constexpr char16_t kCourseTextsFileName[] = u"course-texts.json";

// One fault found in the texts file, in Russian, for the course check.
struct CourseTextsProblem {
    QString field;   // its key in the file; empty for the file as a whole
    QString message; // what is wrong and what to do

    // "«field»: message", or the message alone.
    QString line() const;
};

struct CourseTextsFile {
    enum class State {
        Absent,     // no file: the placeholders, as intended for a sample course
        Good,       // every field read
        Unreadable, // there but not readable (permissions, a folder, too large)
        Damaged,    // not a JSON object
        BadFields,  // an object, but some fields missing or not following their rule
    };

    QString path;
    State state = State::Absent;
    CourseTexts texts;    // the file's texts, placeholders for what is wrong
    QList<CourseTextsProblem> problems;
};

// Reads course-texts.json in folder (the folder that holds Pract and Lab).
// Never fails: what cannot be used falls back to the placeholders.
CourseTextsFile ReadCourseTexts(const QString &folder);
