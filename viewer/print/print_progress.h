#pragma once

#include <QFrame>

class QProgressBar;
class QPushButton;
class QTimer;

namespace viewer {

// How far a print run has got ("Печать: страница n из N") and a button to
// stop it, floating at the top of the pages: showing it must not change the
// room the pages have. Shown only once a run has taken a moment, so that a
// short one does not flash it.
class PrintProgress : public QFrame {
    Q_OBJECT
public:
    // area: the widget it floats over, also the parent.
    explicit PrintProgress(QWidget *area);

    // What the bar says while done of total pages are through, such as
    // printProgressText (the default).
    using Words = QString (*)(int done, int total);
    // A run of total pages has begun.
    void begin(int total, Words words = nullptr);
    void setProgress(int done, int total);
    // The run is over: the bar goes, or never comes.
    void end();
    // The bar's words, such as "Печать: страница 2 из 5".
    QString text() const;

signals:
    void cancelRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *const area_;
    QProgressBar *const bar_;
    QPushButton *const cancel_;
    QTimer *const delay_;
    Words words_ = nullptr;
};

} // namespace viewer
