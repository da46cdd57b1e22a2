// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include "viewer/find/find_types.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace viewer {

// The strip under the pages for finding text: a field, the count of hits,
// previous and next, and close. Enter goes to the next hit, Shift+Enter to the
// previous one, Escape closes.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget *parent = nullptr);

    void setText(const QString &text);
    QLineEdit *edit() const { return edit_; }
    // Puts the cursor in the field with its text selected.
    void focusField();
    // The choice of where to search, after the field: shown when there is a
    // collection beyond the document; the section offered when sectionCaption
    // (of the document on screen) is not null.
    void setScopes(bool collection, const QString &sectionCaption);
    void setScope(FindScope scope);
    QComboBox *scopeBox() const { return scopeBox_; }
    // text as findCountText() words it; the steps are offered when there
    // are hits.
    void setCount(const QString &text, bool anyHits);

signals:
    void textEdited(const QString &text);
    void nextRequested();
    void previousRequested();
    void closeRequested();
    void scopeChosen(viewer::FindScope scope);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *const edit_;
    QComboBox *const scopeBox_;
    QLabel *const count_;
    QToolButton *const previous_;
    QToolButton *const next_;
    QToolButton *const close_;
};

// What the bar's count says for the words in its field: current is 0-based
// or -1; searching adds an ellipsis while more may come; noText: nothing was
// found because the document has no text.
QString findCountText(const QString &field, int current, int total, bool searching,
                      bool noText = false);

} // namespace viewer
