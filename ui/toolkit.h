// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QPointer>

#include <memory>
#include <thread>

class QCoreApplication;
class QWidget;
namespace artwork {
class PicturesAhead;
}

// The arguments the program hands the toolkit. The program has no command
// line: whatever it was started with, the toolkit sees only the program's
// name, so that no toolkit option (-reverse, -style, -platform, ...) changes
// it. The environment (DISPLAY, QT_QPA_PLATFORM, ...) still reaches the toolkit.
class ToolkitArguments {
public:
    explicit ToolkitArguments(char *programName);
    ToolkitArguments(const ToolkitArguments &) = delete;
    ToolkitArguments &operator=(const ToolkitArguments &) = delete;

    // For QApplication's constructor; both stay valid while this object lives.
    int &argc() { return argc_; }
    char **argv() { return argv_; }

private:
    int argc_ = 1;
    char fallbackName_[8] = "lexaria";
    char *argv_[2] = {nullptr, nullptr};
};

// Installs Qt's own Russian texts (qtbase_ru from Qt's translations folder)
// for the dialogs and menus the toolkit draws. Returns whether they were found.
bool InstallToolkitTranslation(QCoreApplication *application);

// The toolkit's own style, with the toolbar's overflow button drawn instead of
// read from the style's image files: that read would be the run's first image
// read, and cost the start milliseconds. Before the first widget is made.
void InstallToolkitStyle();

// The main window's first pictures (its icon, the contents tree's), drawn on a
// thread of their own from its making, while the program goes on starting;
// collect() waits for them and leaves them where the window looks first.
// Once the application object is made.
class WindowPicturesAhead {
public:
    WindowPicturesAhead();
    ~WindowPicturesAhead();
    WindowPicturesAhead(const WindowPicturesAhead &) = delete;
    WindowPicturesAhead &operator=(const WindowPicturesAhead &) = delete;

    void collect();

private:
    std::unique_ptr<artwork::PicturesAhead> pictures_;
};

// The memory a window is drawn into, made and faulted in on a thread of its
// own while the window is shown and mapped, rather than page by page during
// its first paint. Before the window's first show; waits for the thread at
// the window's first expose, before that paint.
class WindowMemoryAhead {
public:
    explicit WindowMemoryAhead(QWidget *window);
    ~WindowMemoryAhead();
    WindowMemoryAhead(const WindowMemoryAhead &) = delete;
    WindowMemoryAhead &operator=(const WindowMemoryAhead &) = delete;

    void wait();

private:
    std::thread thread_;
    QPointer<QObject> waiter_;
};
