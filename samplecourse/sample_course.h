// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace samplecourse {

struct WriteSummary {
    int written = 0;
    int skipped = 0;    // a file of that name was already there and was left alone
    QStringList failed; // "path: reason"
};

// Writes every document of the course's document table under folder, creating
// its subfolders. Never replaces a file that exists. Needs a QGuiApplication.
WriteSummary WriteSampleCourse(const QString &folder);

// Removes from folder the course's own folders, those the table's paths begin
// with (Pract/, Lab/), with all they hold: a run after it lays the course out
// afresh, with nothing left of an earlier table. A folder that is a symbolic
// link loses the link only. False, with the reason in error, when something
// stays.
bool RemoveSampleCourse(const QString &folder, QString *error);

// The PDF of one document, by its key; empty for a key without a document.
QByteArray SampleDocument(std::int32_t key);

} // namespace samplecourse
