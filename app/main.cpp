// SPDX-License-Identifier: AGPL-3.0-or-later
#include "contents/document_table.h"
#include "ui/face.h"
#include "ui/information_windows.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"
#include "viewer/engine/document_engine.h"

#include <QApplication>

#include <utility>

using namespace Qt::StringLiterals;

int main(int, char *argv[]) {
    FontsAhead fonts;
    ToolkitArguments arguments(argv[0]);
    QApplication app(arguments.argc(), arguments.argv());
    QApplication::setApplicationName(u"lexaria"_s);
    // No display name: the toolkit would add it to every window's caption.
    QApplication::setApplicationVersion(QStringLiteral(LEXARIA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(LEXARIA_APP_ID));
    InstallToolkitTranslation(&app);
    InstallToolkitStyle();
    fonts.applicationMade();
    WindowPicturesAhead pictures;
    // The engine's helper process starts first, to be ready by the first page.
    auto engine = viewer::engine::createProcessEngine();
    OpenStartDocumentAhead(*engine, contents::ProgramFolder());
    fonts.waitForFace();
    pictures.collect();

    // The first window created is the main window; the information windows
    // are owned by it and carry no taskbar entry of their own. Their texts lie
    // beside the course.
    TForm1 form1(contents::ProgramFolder(), std::move(engine));
    Form1 = &form1;
    CreateInformationWindows(
        Form1, ReadCourseTexts(QString::fromStdU16String(Form1->programFolder())).texts);

    WindowMemoryAhead memory(Form1);
    Form1->show();
    return QApplication::exec();
}
