/*
 * Builds four fixed-size information windows as hidden children of the main window and brings one
 * to the front on request. Each constructor turns label specs and pictures into child labels at
 * once, but queues their sizing and drawing with whenShown. The first setVisible(true) runs that
 * queue, then the show event centres the window on its owner. The global pointers are null until
 * CreateInformationWindows has run, and ShowInformationWindow ignores a null one.
 */
#include "ui/information_windows.h"

#include "resources/artwork.h"
#include "ui/face.h"
#include "ui/text_label.h"
#include "ui/text_layout.h"
#include "ui/window_manager.h"
#include "ui/window_placement.h"

#include <QKeyEvent>
#include <QLabel>

#include <utility>

using namespace Qt::StringLiterals;

// Null until CreateInformationWindows sets them, and null again once the window is destroyed. The
// owner, not these pointers, keeps the windows alive.
TForm3 *Form3 = nullptr;
TForm4 *Form4 = nullptr;
TForm5 *Form5 = nullptr;
TForm7 *Form7 = nullptr;

namespace {

const QColor kPureBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);
const QColor kMaroon(128, 0, 0);
// As a LabelSpec fontHeight, makes place() set no font, so the label inherits the window's.
constexpr int kDefaultFont = 0; // the window's own: Tahoma 11 px in window text

// Decides which of a spec's sizes count: OneLine ignores width and height, Wrapped uses the width
// alone, WrappedFixed uses both.
enum class Fit {
    OneLine,      // one line, sized to its text
    Wrapped,      // word-wrapped at its width, height sized to its text
    WrappedFixed, // word-wrapped in a box of fixed size
};

// Filled by position in the constructors below, so the order of the fields must match those lists.
struct LabelSpec {
    const char16_t *name;
    int left, top, width, height;
    int fontHeight; // character height in pixels
    QColor color;   // invalid: the window's text colour
    Fit fit;
    QString text;
};

// Creates the label as a child of window, which owns it. Font, colour and position are set at
// once; the size follows on the first show.
QLabel *place(InformationWindow *window, const LabelSpec &spec) {
    auto *label = new TextLabel(spec.text, window);
    label->setObjectName(QString::fromUtf16(spec.name));
    label->setContentsMargins(0, 0, 0, 0);
    label->setIndent(0);
    // The window's button-face background would otherwise make it ButtonText.
    label->setForegroundRole(QPalette::WindowText);
    if (spec.fontHeight != kDefaultFont)
        label->setFont(Tahoma(spec.fontHeight));
    // An invalid colour, as TForm7 passes for its labels, leaves the label's palette alone.
    if (spec.color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, spec.color);
        label->setPalette(palette);
    }
    label->move(spec.left, spec.top);
    label->setWordWrap(spec.fit != Fit::OneLine);
    // The spec is usually a temporary that is gone by the first show, so the needed values are
    // copied. The raw label pointer holds because the window owns both the label and this work.
    window->whenShown([label, fit = spec.fit, width = spec.width, height = spec.height] {
        switch (fit) {
        case Fit::OneLine:
            label->adjustSize();
            break;
        case Fit::Wrapped:
            // The spec's height is not used here: Label3 of TForm4 keeps its width of 216 but
            // becomes as tall as its wrapped text needs, whatever the 17 in its spec.
            label->resize(width, label->heightForWidth(width));
            break;
        case Fit::WrappedFixed:
            label->resize(width, height);
            break;
        }
    });
    return label;
}

// A label of the course's texts, where its box stands.
LabelSpec courseText(const char16_t *name, const char16_t *field, QColor color,
                     const CourseTexts &texts) {
    // The same field name picks both the box and the text. The box's height is passed along, but
    // Fit::Wrapped works out its own.
    const CourseTextBox &box = CourseTextBoxOf(field);
    const QRect r = box.label;
    return {name, r.left(), r.top(), r.width(), r.height(), box.fontHeight, color, Fit::Wrapped,
            CourseTextOf(texts, QString::fromUtf16(field))};
}

// Takes a function rather than a finished pixmap, so that the picture is drawn on the first show,
// at the device pixel ratio the label has then.
QLabel *placeImage(InformationWindow *window, const char16_t *name, QRect rect,
                   QPixmap (*picture)(qreal devicePixelRatio)) {
    auto *image = new QLabel(window);
    image->setObjectName(QString::fromUtf16(name));
    image->setGeometry(rect);
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->setScaledContents(false);
    window->whenShown([image, picture] { image->setPixmap(picture(image->devicePixelRatioF())); });
    return image;
}

} // namespace

// Qt::Dialog makes this a window of its own despite having a parent. CustomizeWindowHint drops the
// default title bar hints, so those wanted are listed one by one.
InformationWindow::InformationWindow(QWidget *owner, const QString &caption, QSize clientSize,
                                     const QIcon &icon)
    : QWidget(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle(caption);
    setWindowIcon(icon);
    setFixedSize(clientSize);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFont(Tahoma(11));
}

InformationWindow::~InformationWindow() = default;

// Work queued before the first show runs in the order it was added; once the window has been
// shown, work runs immediately.
void InformationWindow::whenShown(std::function<void()> work) {
    if (shown_)
        work();
    else
        showWork_.push_back(std::move(work));
}

// QWidget::show() arrives here too. Hiding a window that was never shown leaves its queue waiting.
void InformationWindow::setVisible(bool visible) {
    // Before the show lays the window out and draws it.
    if (visible && !shown_) {
        // Set before the loop, so work that itself calls whenShown runs at once instead of joining
        // a queue no longer read. The exchange empties the member first, so nothing runs twice and
        // the captures are freed afterwards.
        shown_ = true;
        for (const auto &work : std::exchange(showWork_, {}))
            work();
    }
    QWidget::setVisible(visible);
}

void InformationWindow::showEvent(QShowEvent *event) {
    SetFixedDialogHints(this); // on every show, before the window manager frames it
    // Only the first show centres the window; later ones keep the place the user moved it to.
    // Without a parent there is nothing to centre on.
    if (!placed_ && parentWidget()) {
        placed_ = true;
        CenterWindowFrame(this, OuterFrame(parentWidget()->window()));
    }
    QWidget::showEvent(event);
}

// A plain QWidget does not close on Escape as a QDialog does. Escape with a modifier goes to the
// base class like any other key.
void InformationWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// clang-format off
TForm4::TForm4(QWidget *owner)
    : InformationWindow(owner, u"Программные требования"_s, {290, 334}, artwork::informationIcon())
    //                   name      left top  width h   font colour     fit
    , Label2(place(this, {u"Label2", 61,  8, 174, 17, 14, kPureBlue, Fit::OneLine,
                          u"Платформа 32-bit Windows"_s}))
    , Label3(place(this, {u"Label3", 48,  39, 216, 17, 14, kPureBlue, Fit::Wrapped,
                          u"Система: Windows XP, Windows 7"_s}))
    , Label1(place(this, {u"Label1", 30,  78, 241, 50, 14, kPureBlue, Fit::WrappedFixed,
                          u"Для работы программы необходимы     Adobe Reader, технология Java "_s}))
    , Image1(placeImage(this, u"Image1", {128, 142, 33, 35}, artwork::informationSign))
    , Label4(place(this, {u"Label4", 23, 200, 241, 42, 12, kPureBlue, Fit::WrappedFixed,
                          u"Для увеличения (уменьшения)  размера шрифта текста в окне вывода выберите одно из действий:"_s}))
    , Label6(place(this, {u"Label6", 23, 256, 166, 14, 12, kPureBlue, Fit::OneLine,
                          u"а) разверните на весь экран;"_s}))
    , Label5(place(this, {u"Label5", 23, 276, 256, 14, 12, kPureBlue, Fit::OneLine,
                          u"б) потяните за правый нижний угол формы;"_s}))
    , Label7(place(this, {u"Label7", 23, 296, 248, 14, 12, kPureBlue, Fit::OneLine,
                          u"в) используйте возможности Adobe Reader"_s})) {
    setObjectName(u"Form4"_s);
}

// The client size and the label's place come from the same "developer" box, so the two stay in
// step.
TForm3::TForm3(QWidget *owner, const CourseTexts &texts)
    : InformationWindow(owner, u"Дизайн и программное обеспечение"_s, CourseTextBoxOf(u"developer").client, artwork::graduationCapIcon())
    , Label1(place(this, courseText(u"Label1", u"developer", kBlack, texts))) {
    setObjectName(u"Form3"_s);
}

TForm5::TForm5(QWidget *owner, const CourseTexts &texts)
    : InformationWindow(owner, u"Контакт"_s, CourseTextBoxOf(u"contact").client, artwork::globeIcon())
    , Label1(place(this, courseText(u"Label1", u"contact", kMaroon, texts))) {
    setObjectName(u"Form5"_s);
}

// The reviewers in the window's own font and colour.
TForm7::TForm7(QWidget *owner, const CourseTexts &texts)
    : InformationWindow(owner, u"Рецензенты"_s, CourseTextBoxOf(u"reviewer1").client, artwork::graduationCapIcon())
    , Label1(place(this, courseText(u"Label1", u"reviewer1", QColor(), texts)))
    , Label2(place(this, courseText(u"Label2", u"reviewer2", QColor(), texts))) {
    setObjectName(u"Form7"_s);
}
// clang-format on

void CreateInformationWindows(QWidget *owner, const CourseTexts &texts) {
    Form3 = new TForm3(owner, texts);
    Form4 = new TForm4(owner);
    Form5 = new TForm5(owner, texts);
    Form7 = new TForm7(owner, texts);
    // Clears the pointer when its window goes, normally along with owner, so that a later
    // ShowInformationWindow does nothing rather than use a deleted window.
    QObject::connect(Form3, &QObject::destroyed, owner, [] { Form3 = nullptr; });
    QObject::connect(Form4, &QObject::destroyed, owner, [] { Form4 = nullptr; });
    QObject::connect(Form5, &QObject::destroyed, owner, [] { Form5 = nullptr; });
    QObject::connect(Form7, &QObject::destroyed, owner, [] { Form7 = nullptr; });
}

void ShowInformationWindow(QWidget *window) {
    if (!window)
        return;
    // Showing comes first, since only a visible window can be activated. For a window already open
    // behind others, the next two calls do the work.
    window->show();
    window->raise();
    window->activateWindow();
}
