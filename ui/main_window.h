// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "contents/contents_tree.h"
#include "ui/image_list.h"

#include <QHash>
#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BesidePane;
class ContentsTreeView;
class NoCoursePage;
class QHBoxLayout;
class QShortcut;
class QAction;
class QMenu;
class QMenuBar;
namespace viewer {
class ViewerPane;
namespace engine {
class DocumentEngine;
}
} // namespace viewer

// The main window: the course contents on the left, the viewer pane on the
// right, and the menu. A click in the contents opens the clicked entry's
// document; the menu quits or shows the information windows.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // programFolder: where the course's "Pract" and "Lab" folders lie, ending
    // in a separator.
    explicit TForm1(std::u16string programFolder, QWidget *parent = nullptr);
    // With the pane's engine made beforehand: its helper process starts while
    // the toolkit and the window are still being made.
    TForm1(std::u16string programFolder, std::unique_ptr<viewer::engine::DocumentEngine> engine,
           QWidget *parent = nullptr);
    ~TForm1() override;
    Q_DISABLE_COPY_MOVE(TForm1)

    ContentsTreeView *const TreeView1;
    viewer::ViewerPane *const WebBrowser1;
    QMenuBar *const MainMenu1;
    ImageList ImageList1;

    QMenu *const N1;   // "Файл"
    QAction *const N2; // "Выход"
    QAction *const N9; // "О программе"
    QAction *const N6; // "Рецензенты"
    QMenu *const N3;   // "Авторская справка"
    QAction *const N7; // "Дизайн и программное обеспечение"
    QAction *const N8; // "Контакт"

    const std::vector<contents::ContentsEntry> &contentsTree() const { return contents_; }
    const std::u16string &programFolder() const { return programFolder_; }

    void FormCreate();
    void TreeView1Click();
    // The pane shows location (a document or its message). When the pane
    // opened it itself (a search hit), the contents select its entry, as a
    // click would have.
    void WebBrowser1LocationShown(const QString &location);
    // The context menu of a contents entry, at globalPos; none for an entry
    // without commands.
    void TreeView1EntryMenu(const contents::ContentsEntry *entry, const QPoint &globalPos);

    // A second pane beside the first showing entry's document, for this run:
    // the window widens to the screen's width when too narrow for two, and
    // goes back when the second closes (its button, Ctrl+W). Ctrl+Tab moves
    // between the two; the tree's clicks still open documents in the first.
    void OpenBeside(const contents::ContentsEntry *entry);
    void CloseBeside();
    // Null until first opened; hidden while closed.
    BesidePane *besidePane() const { return beside_; }
    bool isBesideOpen() const;
    void N2Click();
    void N6Click();
    void N7Click();
    void N8Click();
    void N9Click();

    // Shown in the pane's place while no course is installed.
    NoCoursePage *noCoursePage() const { return noCourse_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The window shows nothing but pane, on the whole screen, or comes back.
    void FollowFullScreen(viewer::ViewerPane *pane, bool on);

    const std::u16string programFolder_;
    const std::vector<contents::ContentsEntry> contents_;
    QHash<QString, std::int32_t> keyOfLocation_; // of the documents searched
    QHash<std::int32_t, QString> nameOfKey_;     // a document as the second pane names it
    QHBoxLayout *const clientLayout_;
    BesidePane *beside_ = nullptr;
    QShortcut *const nextPane_;    // Ctrl+Tab
    QShortcut *const closeBeside_; // Ctrl+W
    // The window's frame before it widened for the second pane; null when
    // it did not.
    QRect frameBeforeBeside_;
    bool besideOpen_ = false;
    QMetaObject::Connection focusWatch_; // which pane takes the window's keys
    QString navigated_;                  // the location last handed to the pane from here
    bool placed_ = false;
    NoCoursePage *noCourse_ = nullptr;
};

// The main window of the running program.
extern TForm1 *Form1;

// The width in device pixels the main window, at its start size on a screen
// of that pixel ratio, has the title page drawn across.
double StartPageWidth(qreal pixelRatio);

// Has engine open the title page, record it and draw it ahead at the
// window's start width, while the toolkit and the window are still being
// made: the window's first open finds it ready.
void OpenStartDocumentAhead(viewer::engine::DocumentEngine &engine,
                            std::u16string_view programFolder);
