#include "ui/toolkit.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

ToolkitArguments::ToolkitArguments(char *programName) {
    argv_[0] = programName ? programName : fallbackName_;
}

bool InstallToolkitTranslation(QCoreApplication *application) {
    auto *translator = new QTranslator(application);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
