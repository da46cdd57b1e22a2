// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/testing/pane_fixture.h"

#include "viewer/page/page_view.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace fixtures {

std::unique_ptr<viewer::ViewerPane>
showPane(QSize size, std::unique_ptr<viewer::engine::DocumentEngine> engine, const QString &name) {
    // Both arms give the same unique_ptr type; an empty engine pointer picks the pane's default
    // constructor, which brings its own engine.
    auto pane = engine ? std::make_unique<viewer::ViewerPane>(std::move(engine))
                       : std::make_unique<viewer::ViewerPane>();
    if (!name.isEmpty())
        pane->setObjectName(name);
    pane->resize(size);
    pane->show();
    // Returning here destroys the pane, so callers check for nullptr before using it.
    if (!QTest::qWaitForWindowExposed(pane.get()))
        return nullptr;
    return pane;
}

viewer::PageView *pageView(const viewer::ViewerPane &pane) {
    return pane.findChild<viewer::PageView *>();
}

// A missing toolbar, a missing action, an action not on this toolbar and a widget of another class
// all end as nullptr.
QToolButton *toolButton(const viewer::ViewerPane &pane, const QString &action) {
    auto *toolbar = pane.findChild<QToolBar *>(QStringLiteral("ViewerToolBar"));
    auto *a = pane.findChild<QAction *>(action);
    return toolbar && a ? qobject_cast<QToolButton *>(toolbar->widgetForAction(a)) : nullptr;
}

bool shownAfter(viewer::ViewerPane &pane, const std::function<void()> &step, int textPage) {
    QSignalSpy shown(&pane, &viewer::ViewerPane::documentShown);
    step();
    // wait() counts only signals arriving once it has begun, so step must lead to documentShown
    // from the event loop, not before it returns.
    if (!shown.wait(20000))
        return false;
    // The text and links of a page arrive after its picture.
    viewer::PageView *view = pageView(pane);
    // With textPage negative the current page is read anew at each poll. This wait has its own 20
    // seconds, so a call can last about 40.
    return QTest::qWaitFor(
        [&] { return view->hasPageText(textPage < 0 ? view->currentPage() : textPage); }, 20000);
}

bool open(viewer::ViewerPane &pane, const QString &file, int textPage) {
    return shownAfter(
        pane, [&] { pane.Navigate(file); }, textPage);
}

bool waitForResult(viewer::ViewerPane &pane, int timeoutMs) {
    // Signals sent before this call are not counted.
    QSignalSpy shown(&pane, &viewer::ViewerPane::documentShown);
    QSignalSpy message(&pane, &viewer::ViewerPane::messageShown);
    if (!QTest::qWaitFor([&] { return !shown.isEmpty() || !message.isEmpty(); }, timeoutMs))
        return false;
    return !shown.isEmpty();
}

} // namespace fixtures
