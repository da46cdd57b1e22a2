// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "ui/course_texts.h"

#include <QList>
#include <QString>

namespace checkcourse {

// Lays out each text the file gives (the fields taken from it) in its
// information window, with the layouts' face at the window's fixed size, as
// the window draws it, and says what would be hidden or broken apart: lines
// below the window's edge or over the next label, a word wider than its
// line, "тел." on another line than its number, initials on another line
// than the surname, and in the contact a part that does not keep a line of
// its own. Needs a QGuiApplication.
QList<CourseTextsProblem> MeasureCourseTexts(const CourseTextsFile &file);

// The family the windows' texts are drawn in here.
QString LayoutFaceFamily();

} // namespace checkcourse
