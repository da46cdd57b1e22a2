// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

// What the main window shows in the viewer pane's place when no course is
// installed at all, rather than the pane's "file not found" for the one
// document asked for: that the course package is missing and how to get one.
// It lies over the pane (covered), following its place and size.
class NoCoursePage : public QWidget {
    Q_OBJECT
public:
    NoCoursePage(QWidget *covered, QWidget *parent);

    // Shows the page, naming the folder the course was looked for in.
    void showFor(const QString &programFolder);

    QString title() const;
    QString detail() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *const covered_;
    QLabel *const title_;
    QLabel *const detail_;
};

// Whether the folder's Pract/ and Lab/ (in any letter case) hold any PDF file.
bool CourseInstalled(const QString &programFolder);
