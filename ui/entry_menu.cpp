// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/entry_menu.h"

#include "contents/bound_documents.h"
#include "contents/document_table.h"
#include "viewer/viewer_pane.h"

#include <QMenu>

using namespace Qt::StringLiterals;

// Makes one part for each document the heading binds, in the order they are bound. An empty list
// means it binds none, and AddEntryCommands then leaves out the whole-section commands.
QList<viewer::CombinedPart> CombinedPartsOf(const contents::ContentsEntry &heading,
                                            std::u16string_view programFolder) {
    QList<viewer::CombinedPart> parts;
    for (const contents::BoundDocument &document : contents::DocumentsBoundBy(heading))
        parts.append({QString::fromStdU16String(contents::LocationOf(programFolder, document.path)),
                      QString::fromStdU16String(document.caption)});
    return parts;
}

void AddEntryCommands(QMenu *menu, const contents::ContentsEntry &entry,
                      std::u16string_view programFolder, viewer::ViewerPane *pane,
                      const std::function<void()> &openBeside) {
    // Independent of the commands below: an entry may get this one, the printing and saving pair,
    // both or neither.
    if (contents::FindDocument(entry.SelectedIndex)) {
        QAction *beside = menu->addAction(u"Открыть рядом"_s, pane, openBeside);
        beside->setObjectName(u"OpenBesideAction"_s);
    }
    const QList<viewer::CombinedPart> parts = CombinedPartsOf(entry, programFolder);
    if (parts.isEmpty())
        return;
    // The laboratory works share key 0; the other heading that binds its
    // documents is the appendix, a section of tables.
    const bool work = entry.SelectedIndex == 0;
    const QString title = QString::fromStdU16String(entry.Text).trimmed();
    // The lambda runs after this function has returned, so it holds its own copies of the parts
    // and the title. With the pane as context object, Qt drops the connection when the pane is
    // destroyed.
    QAction *print =
        menu->addAction(work ? u"Печать работы целиком…"_s : u"Печать раздела целиком…"_s, pane,
                        [pane, parts, title] { pane->printCombinedWithDialog(parts, title); });
    print->setObjectName(u"PrintWholeAction"_s);
    QAction *save =
        menu->addAction(work ? u"Сохранить работу одним PDF…"_s : u"Сохранить раздел одним PDF…"_s,
                        pane, [pane, parts, title] { pane->saveCombinedWithDialog(parts, title); });
    save->setObjectName(u"SaveWholeAction"_s);
    // Read once while the menu is filled, so a menu has to be built anew for each opening to show
    // the current state.
    const bool idle = !pane->isCombining();
    print->setEnabled(idle);
    save->setEnabled(idle);
}
