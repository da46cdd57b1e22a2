// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The viewer pane as the tests drive it: made, shown and waited on the way
// the reader meets it.

#include "viewer/viewer_pane.h"

#include <QSize>

class QToolButton;

#include <functional>
#include <memory>

namespace viewer {
class PageView;
}

namespace fixtures {

// A pane at size, shown, its window exposed; with the engine given, or its
// own in the helper process. nullptr when the window was never exposed.
// name: its object name (the main window's is "WebBrowser1").
std::unique_ptr<viewer::ViewerPane>
showPane(QSize size, std::unique_ptr<viewer::engine::DocumentEngine> engine = {},
         const QString &name = {});

viewer::PageView *pageView(const viewer::ViewerPane &pane);
// The toolbar's button for the action of that object name, or nullptr.
QToolButton *toolButton(const viewer::ViewerPane &pane, const QString &action);

// Runs step (a Navigate(), a step back, …) and waits for a document to be
// shown and the text of textPage (-1: the page current then) to arrive.
bool shownAfter(viewer::ViewerPane &pane, const std::function<void()> &step, int textPage = -1);
// Navigates to file, then waits as shownAfter() does.
bool open(viewer::ViewerPane &pane, const QString &file, int textPage = -1);

// Waits for the Navigate() under way to end: true when a document is shown,
// false when a message is, or nothing within timeoutMs.
bool waitForResult(viewer::ViewerPane &pane, int timeoutMs = 20000);

} // namespace fixtures
