// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "ui/course_texts.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

// A small fixed window that tells the user about the program. It is owned by
// the main window (in front of it, no taskbar entry of its own), cannot be
// resized, and hides when closed, keeping its contents and place. The first
// time it is shown it is centred on its owner's outer frame.
class InformationWindow : public QWidget {
    Q_OBJECT
public:
    InformationWindow(QWidget *owner, const QString &caption, QSize clientSize, const QIcon &icon);
    ~InformationWindow() override;
    Q_DISABLE_COPY_MOVE(InformationWindow)

    // Work done when the window is first shown, not at the program's start:
    // sizing text to its font and drawing pictures, for windows most runs
    // never show.
    void whenShown(std::function<void()> work);
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool placed_ = false;
    bool shown_ = false;
    std::vector<std::function<void()>> showWork_;
};

// "Программные требования": the software requirements and hints on enlarging the text.
class TForm4 : public InformationWindow {
    Q_OBJECT
public:
    explicit TForm4(QWidget *owner);
    QLabel *const Label2;
    QLabel *const Label3;
    QLabel *const Label1;
    QLabel *const Image1;
    QLabel *const Label4;
    QLabel *const Label6;
    QLabel *const Label5;
    QLabel *const Label7;
};

// "Дизайн и программное обеспечение": the developer credit.
class TForm3 : public InformationWindow {
    Q_OBJECT
public:
    TForm3(QWidget *owner, const CourseTexts &texts);
    QLabel *const Label1;
};

// "Контакт": the contact address.
class TForm5 : public InformationWindow {
    Q_OBJECT
public:
    TForm5(QWidget *owner, const CourseTexts &texts);
    QLabel *const Label1;
};

// "Рецензенты": the course's reviewers.
class TForm7 : public InformationWindow {
    Q_OBJECT
public:
    TForm7(QWidget *owner, const CourseTexts &texts);
    QLabel *const Label1;
    QLabel *const Label2;
};

extern TForm3 *Form3;
extern TForm4 *Form4;
extern TForm5 *Form5;
extern TForm7 *Form7;

// Creates the four windows hidden, owned by owner, in the order Form3, Form4,
// Form5, Form7, showing the course's texts.
void CreateInformationWindows(QWidget *owner, const CourseTexts &texts);

// Shows window modelessly and brings it to the front; no second copy is made.
void ShowInformationWindow(QWidget *window);
