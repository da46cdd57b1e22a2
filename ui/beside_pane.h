// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
namespace viewer {
class ViewerPane;
}

// A second pane beside the main window's first, for a reference next to the
// procedure: a full reader on the first pane's engine and helper, under a bar
// that names its document and has a button that closes it.
class BesidePane : public QWidget {
    Q_OBJECT
public:
    // Reads through first's engine.
    BesidePane(const viewer::ViewerPane *first, QWidget *parent);
    ~BesidePane() override;
    Q_DISABLE_COPY_MOVE(BesidePane)

    // Shows the document at location, named caption on the bar.
    void open(const QString &location, const QString &caption);
    QString caption() const;
    // The document the pane shows now (one it opened itself, a search hit).
    void setCaption(const QString &caption);
    viewer::ViewerPane *pane() const { return pane_; }

signals:
    // The reader closed it with its button.
    void closeRequested();

private:
    QLabel *const caption_;
    QToolButton *const close_;
    viewer::ViewerPane *const pane_;
};
