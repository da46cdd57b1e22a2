/*
 * Builds the find strip and turns typing, clicks and keys into signals; it runs no search itself.
 * The owner pushes state back through the setters, which raise neither textEdited() nor
 * scopeChosen(), so updating the bar from outside cannot start a search in a loop. findCountText()
 * stands apart from the widget and turns the numbers of a search into the text given to
 * setCount().
 */
#include "viewer/find/find_bar.h"

#include "viewer/icons/desktop_icon.h"
#include "viewer/icons/glyph_icon.h"
#include "viewer/words/reader_words.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

// The desktop theme's icon is preferred; when it is null, the fallback glyph is drawn in the
// button's own text colour. The name serves as tooltip and accessible name, as the button shows
// only a picture.
QToolButton *makeButton(QWidget *parent, const QString &objectName, const QString &themeIcon,
                        Glyph fallback, const QString &name) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    QIcon icon = desktopIcon(themeIcon);
    button->setIcon(
        icon.isNull() ? glyphIcon(fallback, button->palette().color(QPalette::ButtonText)) : icon);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus in the field, so typing can go on; Tab still reaches the
    // button.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

FindBar::FindBar(QWidget *parent)
    : QWidget(parent)
    , edit_(new QLineEdit(this))
    , scopeBox_(new QComboBox(this))
    , count_(new QLabel(this))
    , previous_(makeButton(this, u"FindPreviousButton"_s, u"go-up"_s, Glyph::Up,
                           u"Предыдущее совпадение (Shift+F3)"_s))
    , next_(makeButton(this, u"FindNextButton"_s, u"go-down"_s, Glyph::Down,
                       u"Следующее совпадение (F3)"_s))
    , close_(makeButton(this, u"FindCloseButton"_s, u"window-close"_s, Glyph::Close,
                        u"Закрыть поиск (Esc)"_s)) {
    setObjectName(u"FindBar"_s);
    edit_->setObjectName(u"FindEdit"_s);
    edit_->setPlaceholderText(u"Найти в документе"_s);
    edit_->setToolTip(u"Искать в документе по мере ввода"_s);
    edit_->setAccessibleName(u"Найти в документе"_s);
    // The filter sees key presses before the field does, which lets eventFilter() take Enter and
    // Escape.
    edit_->installEventFilter(this);
    scopeBox_->setObjectName(u"FindScopeBox"_s);
    scopeBox_->setAccessibleName(u"Где искать"_s);
    scopeBox_->setToolTip(u"Где искать: в документе, в его разделе или во всём курсе"_s);
    scopeBox_->setFocusPolicy(Qt::TabFocus);
    scopeBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // setScope() and setScopes() address rows by the scope's number, so the rows must stand in the
    // order of those numbers.
    for (FindScope scope : {FindScope::Document, FindScope::Section, FindScope::All})
        scopeBox_->addItem(findScopeName(scope), int(scope));
    // Stays hidden until setScopes() reports a collection.
    scopeBox_->hide();
    count_->setObjectName(u"FindCountLabel"_s);
    // Only a minimum: shorter counts do not shift the buttons, and a longer text still widens the
    // label.
    count_->setMinimumWidth(count_->fontMetrics().horizontalAdvance(u"888 из 888…"_s));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(edit_, 1);
    layout->addWidget(scopeBox_);
    layout->addWidget(count_);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(close_);

    connect(edit_, &QLineEdit::textEdited, this, &FindBar::textEdited);
    // activated comes from the user's choice alone, unlike currentIndexChanged, which setScope()
    // would trigger too.
    connect(scopeBox_, &QComboBox::activated, this,
            [this](int index) { emit scopeChosen(FindScope(scopeBox_->itemData(index).toInt())); });
    connect(previous_, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(next_, &QToolButton::clicked, this, &FindBar::nextRequested);
    connect(close_, &QToolButton::clicked, this, &FindBar::closeRequested);
}

void FindBar::setText(const QString &text) {
    edit_->setText(text);
}

void FindBar::focusField() {
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
}

void FindBar::setScopes(bool collection, const QString &sectionCaption) {
    scopeBox_->setVisible(collection);
    if (auto *model = qobject_cast<QStandardItemModel *>(scopeBox_->model())) {
        if (QStandardItem *item = model->item(int(FindScope::Section))) {
            // The test is for null, not empty: a section with an empty caption can still be
            // chosen. Disabling the item does not change the current choice.
            item->setEnabled(!sectionCaption.isNull());
            item->setToolTip(sectionCaption.isNull() ? QString()
                                                     : u"В разделе «%1»"_s.arg(sectionCaption));
        }
    }
}

void FindBar::setScope(FindScope scope) {
    scopeBox_->setCurrentIndex(int(scope));
    edit_->setPlaceholderText(u"Найти "_s + findScopeName(scope));
    edit_->setAccessibleName(u"Найти "_s + findScopeName(scope));
}

void FindBar::setCount(const QString &text, bool anyHits) {
    count_->setText(text);
    count_->setAccessibleName(text);
    previous_->setEnabled(anyHits);
    next_->setEnabled(anyHits);
}

// The order of the cases matters: a blank field shows nothing whatever the numbers are, and the
// note about missing text waits until the search has ended. With current 0, total 5 and searching
// set, the result is "1 из 5…"; with current -1 it is "Найдено: 5…".
QString findCountText(const QString &field, int current, int total, bool searching, bool noText) {
    if (field.trimmed().isEmpty())
        return {};
    if (total == 0 && noText && !searching)
        return noTextToFindNote();
    if (total == 0)
        return searching ? u"Поиск…"_s : u"Не найдено"_s;
    if (current < 0) // none of them in the document on screen yet
        return u"Найдено: %1"_s.arg(total) + (searching ? u"…"_s : QString());
    return u"%1 из %2"_s.arg(current + 1).arg(total) + (searching ? u"…"_s : QString());
}

void FindBar::showEvent(QShowEvent *event) {
    // The clear button's picture comes from the style's image files, whose
    // reading would cost the start milliseconds while the bar is hidden.
    edit_->setClearButtonEnabled(true);
    QWidget::showEvent(event);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
            // Returning true consumes the key, so neither the field nor a parent widget acts on it
            // as well.
            return true;
        case Qt::Key_Escape:
            emit closeRequested();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace viewer
