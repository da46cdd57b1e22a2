// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "contents/contents_tree.h"
#include "viewer/print/pdf_combiner.h"

#include <QList>

#include <functional>

#include <string_view>

class QMenu;
namespace viewer {
class ViewerPane;
}

// The documents a heading binds into one whole (contents::DocumentsBoundBy)
// as the pane combines them: at their places in the program folder, each
// titled by its entry's caption. Empty for an entry that binds none.
QList<viewer::CombinedPart> CombinedPartsOf(const contents::ContentsEntry &heading,
                                            std::u16string_view programFolder);

// Adds to menu the commands for a contents entry beyond its click: for an
// entry with a document, openBeside to show it in a second pane; for a
// laboratory work (or the appendix), its documents printed as one run or
// saved as one PDF file by pane. Adds nothing for an entry without such
// commands.
void AddEntryCommands(QMenu *menu, const contents::ContentsEntry &entry,
                      std::u16string_view programFolder, viewer::ViewerPane *pane,
                      const std::function<void()> &openBeside);
