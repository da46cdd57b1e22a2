/*
 * Gives screen readers the page view's text: a factory registered with QAccessible wraps a
 * PageView in a read-only document interface that also has the text interface. Offsets in the text
 * calls count characters within the current page, not the document, so the same offset means
 * something else once the page changes. Nothing is cached here: calls go back to the view and its
 * selection model, and a page whose text has not been read counts as empty.
 */
#include "viewer/page/page_view_accessible.h"

#include "viewer/page/page_view.h"

#include <QAccessibleWidget>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace viewer {

class PageViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageViewAccessible(PageView *view)
        : QAccessibleWidget(view, QAccessible::Document) {}

    void *interface_cast(QAccessible::InterfaceType type) override {
        // The text interface is the second base class, so its pointer differs from this; the
        // static_cast makes the adjustment that the void pointer would otherwise lose.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Value)
            return pageText();
        return QAccessibleWidget::text(which);
    }

    // QAccessibleTextInterface: the current page's text.
    void selection(int index, int *start, int *end) const override {
        *start = *end = 0;
        qsizetype from = 0;
        qsizetype to = 0;
        // Only index 0 can name a selection; another index, or a selection that misses the current
        // page, leaves both ends at 0.
        if (index == 0 && view()->model()->selectionOn(view()->currentPage(), &from, &to)) {
            *start = int(from);
            *end = int(to);
        }
    }
    // The part of the selection on the current page.
    int selectionCount() const override {
        qsizetype from = 0;
        qsizetype to = 0;
        return view()->model()->selectionOn(view()->currentPage(), &from, &to) ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { view()->clearSelection(); }
    void setSelection(int, int start, int end) override {
        const qsizetype count = characterCount();
        // Both ends are held to the page's length: on a page of 100 characters, 90 to 250 becomes
        // 90 to 100.
        view()->setSelection(view()->currentPage(), std::clamp<qsizetype>(start, 0, count),
                             std::clamp<qsizetype>(end, 0, count));
    }
    int cursorPosition() const override {
        const TextPoint focus = view()->model()->focus();
        // The focus may lie on another page after a drag across pages; its index means nothing
        // here, so the position is then 0.
        return selectionCount() == 1 && focus.page == view()->currentPage()
                   ? int(std::min<qsizetype>(focus.index, characterCount()))
                   : 0;
    }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    QString text(int start, int end) const override {
        const QString page = pageText();
        start = std::clamp(start, 0, int(page.size()));
        // The end is clamped against the clamped start, so reversed ends give an empty string: 8
        // and 3 on a page of ten become 8 and 8.
        end = std::clamp(end, start, int(page.size()));
        return page.mid(start, end - start);
    }
    int characterCount() const override { return int(pageText().size()); }
    QRect characterRect(int offset) const override {
        const PageInfo *info = view()->info(view()->currentPage());
        // Boxes share the text's offsets, and the position after the last character has none, so
        // it gets an empty rectangle.
        if (!info || offset < 0 || offset >= info->text.boxes.size())
            return {};
        const QRectF box = view()->toScreen(view()->currentPage(), info->text.boxes.at(offset));
        const QWidget *viewport = view()->viewport();
        return QRect(viewport->mapToGlobal(box.topLeft().toPoint()),
                     viewport->mapToGlobal(box.bottomRight().toPoint()));
    }
    int offsetAtPoint(const QPoint &point) const override {
        const QPointF local = view()->viewport()->mapFromGlobal(point);
        const int page = view()->currentPage();
        // The point is measured against the current page even when it lies over another; an unread
        // page answers 0.
        return int(view()->caretAt(page, view()->pointOnPage(page, local)));
    }
    void scrollToSubstring(int start, int end) override {
        const PageInfo *info = view()->info(view()->currentPage());
        if (!info)
            return;
        const QList<QRectF> rects = info->text.rects(start, end);
        if (!rects.isEmpty())
            view()->revealArea(view()->currentPage(), rects.first());
    }
    QString attributes(int offset, int *start, int *end) const override {
        *start = *end = offset;
        return {};
    }

private:
    PageView *view() const { return static_cast<PageView *>(widget()); }
    QString pageText() const { return view()->pageText(view()->currentPage()); }
};

namespace {

QAccessibleInterface *pageViewAccessible(const QString &className, QObject *object) {
    // The name must be that of PageView itself; for anything else, nullptr leaves the object to
    // other factories.
    if (className == QLatin1String(PageView::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new PageViewAccessible(static_cast<PageView *>(object));
    return nullptr;
}

} // namespace

void installPageViewAccessibility() {
    // Once per process; the factory itself holds nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&pageViewAccessible);
        return true;
    }();
    Q_UNUSED(installed)
}

} // namespace viewer
