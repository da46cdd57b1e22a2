// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/main_window.h"

#include "contents/document_table.h"
#include "resources/artwork.h"
#include "ui/beside_pane.h"
#include "ui/contents_tree_view.h"
#include "ui/course_collection.h"
#include "ui/entry_menu.h"
#include "ui/face.h"
#include "ui/information_windows.h"
#include "ui/no_course_page.h"
#include "ui/window_placement.h"
#include "viewer/viewer_pane.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>

using namespace Qt::StringLiterals;

// Not set by the constructor; the destructor clears it only when it points to the window being
// destroyed.
TForm1 *Form1 = nullptr;

namespace {

const QColor kPureBlue(0, 0, 255);

// The client area at the start, and the tree docked left in it.
constexpr int kClientWidth = 729;
constexpr int kClientHeight = 554;
constexpr int kTreeWidth = 334;
constexpr int kTreeMargin = 3;  // around the tree, none right of the pane
constexpr int kTreeSpacing = 6; // between the tree and the pane

// Searches depth first, an entry before its children, and returns the first match or null. The
// pointer leads into entries, so it holds only as long as that vector is unchanged.
const contents::ContentsEntry *EntryWithKey(const std::vector<contents::ContentsEntry> &entries,
                                            std::int32_t key) {
    for (const contents::ContentsEntry &entry : entries) {
        if (entry.SelectedIndex == key)
            return &entry;
        if (const contents::ContentsEntry *found = EntryWithKey(entry.children, key))
            return found;
    }
    return nullptr;
}

} // namespace

double StartPageWidth(qreal pixelRatio) {
    return viewer::ViewerPane::firstPageWidthFor(
        kClientWidth - kTreeMargin - kTreeWidth - kTreeSpacing, pixelRatio);
}

void OpenStartDocumentAhead(viewer::engine::DocumentEngine &engine,
                            std::u16string_view programFolder) {
    viewer::engine::OpenRequest request;
    request.path = QString::fromStdU16String(contents::StartDocumentLocation(programFolder));
    // The window opens on the primary screen at its start size; elsewhere,
    // the page is drawn again at the window's own scale.
    const QScreen *screen = QGuiApplication::primaryScreen();
    request.firstPageWidth = StartPageWidth(screen ? screen->devicePixelRatio() : 1.0);
    engine.openAhead(request);
}

TForm1::TForm1(std::u16string programFolder, QWidget *parent)
    : TForm1(std::move(programFolder), viewer::engine::createProcessEngine(), parent) {}

TForm1::TForm1(std::u16string programFolder, std::unique_ptr<viewer::engine::DocumentEngine> engine,
               QWidget *parent)
    : QMainWindow(parent)
    , TreeView1(new ContentsTreeView(this))
    , WebBrowser1(new viewer::ViewerPane(std::move(engine), this))
    , MainMenu1(menuBar())
    , N1(MainMenu1->addMenu(u"Файл"_s))
    , N2(N1->addAction(u"Выход"_s))
    , N9(MainMenu1->addAction(u"О программе"_s))
    , N6(MainMenu1->addAction(u"Рецензенты"_s))
    , N3(MainMenu1->addMenu(u"Авторская справка"_s))
    , N7(N3->addAction(u"Дизайн и программное обеспечение"_s))
    , N8(MainMenu1->addAction(u"Контакт"_s))
    , programFolder_(std::move(programFolder))
    , contents_(contents::BuildContentsTree())
    , clientLayout_(new QHBoxLayout)
    , nextPane_(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this))
    , closeBeside_(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this)) {
    // Window: caption, icon, a client area of 729 × 554 in button face.
    setObjectName(u"Form1"_s);
    setWindowTitle(
        u"Лексария. Часть 3. Электричество и магнетизм. Физический лабораторный практикум"_s);
    setWindowIcon(artwork::programIcon());

    auto *client = new QWidget(this);
    client->setObjectName(u"ClientArea"_s);
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Button);
    setCentralWidget(client);

    // The tree docked left, 334 wide with a margin of 3; the pane at 343, 3
    // taking the rest and following the window on all four sides.
    QHBoxLayout *const layout = clientLayout_;
    client->setLayout(layout);
    layout->setContentsMargins(kTreeMargin, kTreeMargin, 0, kTreeMargin);
    layout->setSpacing(kTreeSpacing);
    layout->addWidget(TreeView1);
    layout->addWidget(WebBrowser1, 1);
    resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());

    // Contents tree: button face, blue Tahoma 14 px, indent 19, the two pictures.
    TreeView1->setObjectName(u"TreeView1"_s);
    TreeView1->setFixedWidth(kTreeWidth);
    TreeView1->setFont(Tahoma(14));
    TreeView1->setIndentation(19);
    TreeView1->setIconSize(QSize(16, 16));
    QPalette tree = TreeView1->palette();
    const QColor buttonFace = tree.color(QPalette::Button);
    tree.setColor(QPalette::Base, buttonFace);
    tree.setColor(QPalette::Window, buttonFace);
    tree.setColor(QPalette::Text, kPureBlue);
    // The selection highlight is hidden while the tree has no keyboard focus.
    tree.setColor(QPalette::Inactive, QPalette::Highlight, buttonFace);
    tree.setColor(QPalette::Inactive, QPalette::HighlightedText, kPureBlue);
    TreeView1->setPalette(tree);
    ImageList1.add(QIcon(artwork::treePicture(0, devicePixelRatio())));
    ImageList1.add(QIcon(artwork::treePicture(1, devicePixelRatio())));
    TreeView1->setEntries(contents_, ImageList1);

    WebBrowser1->setObjectName(u"WebBrowser1"_s);
    setTabOrder(TreeView1, WebBrowser1);
    // The find bar searches the course too: the documents of the contents.
    const QList<viewer::CollectionDocument> searched = CourseCollection(contents_, programFolder_);
    for (const viewer::CollectionDocument &document : searched) {
        keyOfLocation_.insert(document.path, std::int32_t(document.id));
        nameOfKey_.insert(std::int32_t(document.id),
                          document.group.isEmpty()
                              ? document.caption
                              : u"%1 — %2"_s.arg(document.caption, document.group));
    }
    WebBrowser1->setCollection(searched);
    TreeView1->setFocus();

    // Menu.
    MainMenu1->setObjectName(u"MainMenu1"_s);
    N1->setObjectName(u"N1"_s);
    N2->setObjectName(u"N2"_s);
    N9->setObjectName(u"N9"_s);
    N6->setObjectName(u"N6"_s);
    N3->setObjectName(u"N3"_s);
    N7->setObjectName(u"N7"_s);
    N8->setObjectName(u"N8"_s);

    connect(TreeView1, &ContentsTreeView::Click, this, &TForm1::TreeView1Click);
    connect(TreeView1, &ContentsTreeView::entryMenuRequested, this, &TForm1::TreeView1EntryMenu);
    connect(WebBrowser1, &viewer::ViewerPane::documentShown, this,
            &TForm1::WebBrowser1LocationShown);
    connect(WebBrowser1, &viewer::ViewerPane::messageShown, this,
            [this](const QString &location) { WebBrowser1LocationShown(location); });
    // A course document not found because there is no course at all: the
    // reader is told the course package is missing, not that a file is.
    noCourse_ = new NoCoursePage(WebBrowser1, client);
    connect(WebBrowser1, &viewer::ViewerPane::messageShown, this,
            [this](const QString &, viewer::MessageKind kind) {
                const QString folder = QString::fromStdU16String(programFolder_);
                if (kind == viewer::MessageKind::NotFound && !CourseInstalled(folder))
                    noCourse_->showFor(folder);
                else
                    noCourse_->hide();
            });
    connect(WebBrowser1, &viewer::ViewerPane::documentShown, noCourse_, &QWidget::hide);
    // Full screen is the pane's; the window follows it, showing the pane
    // alone.
    connect(WebBrowser1, &viewer::ViewerPane::fullScreenChanged, this,
            [this](bool on) { FollowFullScreen(WebBrowser1, on); });
    // The second pane's keys, while it is open.
    nextPane_->setObjectName(u"NextPaneShortcut"_s);
    nextPane_->setEnabled(false);
    closeBeside_->setObjectName(u"CloseBesideShortcut"_s);
    closeBeside_->setEnabled(false);
    connect(nextPane_, &QShortcut::activated, this, [this] {
        QWidget *focused = QApplication::focusWidget();
        const bool inSecond = focused && beside_ && beside_->isAncestorOf(focused);
        if (inSecond)
            WebBrowser1->setFocus(Qt::ShortcutFocusReason);
        else
            beside_->pane()->setFocus(Qt::ShortcutFocusReason);
    });
    connect(closeBeside_, &QShortcut::activated, this, &TForm1::CloseBeside);
    // Of two panes, the one the reader is in takes the window's keys; from
    // the contents (or anywhere else) the first does.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!isBesideOpen() || !now || now->window() != this)
            return;
        const bool inSecond = beside_->isAncestorOf(now);
        WebBrowser1->setWindowKeys(!inSecond);
        beside_->pane()->setWindowKeys(inSecond);
    });
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(N6, &QAction::triggered, this, &TForm1::N6Click);
    connect(N7, &QAction::triggered, this, &TForm1::N7Click);
    connect(N8, &QAction::triggered, this, &TForm1::N8Click);
    connect(N9, &QAction::triggered, this, &TForm1::N9Click);

    FormCreate();
}

TForm1::~TForm1() {
    // The focus moves while the window's widgets go, after this part of it.
    disconnect(focusWatch_);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate() {
    // The engine draws the first page while the window is being shown.
    LayOutBeforeShowing(this);
    // Set before Navigate, here and in TreeView1Click, so that the handler knows the location as
    // its own however soon the pane reports it.
    navigated_ = QString::fromStdU16String(contents::StartDocumentLocation(programFolder_));
    WebBrowser1->Navigate(navigated_);
}

void TForm1::TreeView1EntryMenu(const contents::ContentsEntry *entry, const QPoint &globalPos) {
    if (!entry)
        return;
    QMenu menu(TreeView1);
    menu.setObjectName(u"EntryContextMenu"_s);
    AddEntryCommands(&menu, *entry, programFolder_, WebBrowser1,
                     [this, entry] { OpenBeside(entry); });
    if (!menu.isEmpty())
        menu.exec(globalPos);
}

namespace {

// Each of two panes has room for a page's text at a size that reads.
constexpr int kReadablePaneWidth = 420;

} // namespace

void TForm1::OpenBeside(const contents::ContentsEntry *entry) {
    const auto path = entry ? contents::FindDocument(entry->SelectedIndex) : std::nullopt;
    if (!path)
        return;
    if (!beside_) {
        beside_ = new BesidePane(WebBrowser1, centralWidget());
        beside_->pane()->setCollection(CourseCollection(contents_, programFolder_));
        clientLayout_->addWidget(beside_, 1);
        beside_->pane()->setWindowKeys(false);
        connect(beside_, &BesidePane::closeRequested, this, &TForm1::CloseBeside);
        connect(beside_->pane(), &viewer::ViewerPane::fullScreenChanged, this,
                [this](bool on) { FollowFullScreen(beside_->pane(), on); });
        // A document the pane opens itself (a search hit) is named too.
        connect(beside_->pane(), &viewer::ViewerPane::documentShown, this,
                [this](const QString &location) {
                    const auto key = keyOfLocation_.constFind(location);
                    if (key != keyOfLocation_.constEnd())
                        beside_->setCaption(nameOfKey_.value(*key));
                });
    }
    if (!isBesideOpen()) {
        const int needed =
            TreeView1->width() + 3 + 2 * (clientLayout_->spacing() + kReadablePaneWidth);
        const QRect screen = this->screen()->availableGeometry();
        if (centralWidget()->width() < needed && !isMaximized() && !isFullScreen() &&
            frameGeometry().width() < screen.width()) {
            frameBeforeBeside_ = frameGeometry();
            const int frame = frameGeometry().width() - width();
            resize(screen.width() - frame, height());
            move(screen.left(), frameGeometry().top());
        }
        besideOpen_ = true;
        beside_->show();
        nextPane_->setEnabled(true);
        closeBeside_->setEnabled(true);
    }
    beside_->open(QString::fromStdU16String(contents::LocationOf(programFolder_, *path)),
                  nameOfKey_.value(entry->SelectedIndex, QString::fromStdU16String(entry->Text)));
}

void TForm1::CloseBeside() {
    if (!isBesideOpen())
        return;
    const bool hadFocus = beside_->isAncestorOf(QApplication::focusWidget());
    besideOpen_ = false;
    beside_->hide();
    beside_->pane()->setWindowKeys(false);
    WebBrowser1->setWindowKeys(true);
    nextPane_->setEnabled(false);
    closeBeside_->setEnabled(false);
    if (!frameBeforeBeside_.isNull()) {
        // The least size without the second pane, before asking for less.
        clientLayout_->activate();
        layout()->activate();
        const int frame = frameGeometry().width() - width();
        resize(frameBeforeBeside_.width() - frame, height());
        move(frameBeforeBeside_.topLeft());
        frameBeforeBeside_ = QRect();
    }
    if (hadFocus)
        WebBrowser1->setFocus(Qt::OtherFocusReason);
}

bool TForm1::isBesideOpen() const {
    return besideOpen_;
}

void TForm1::FollowFullScreen(viewer::ViewerPane *pane, bool on) {
    TreeView1->setVisible(!on);
    MainMenu1->setVisible(!on);
    WebBrowser1->setVisible(!on || pane == WebBrowser1);
    if (beside_)
        beside_->setVisible(besideOpen_ && (!on || pane == beside_->pane()));
    clientLayout_->setContentsMargins(on ? QMargins()
                                         : QMargins(kTreeMargin, kTreeMargin, 0, kTreeMargin));
    setWindowState(on ? windowState() | Qt::WindowFullScreen
                      : windowState() & ~Qt::WindowFullScreen);
}

// When the selection yields no location, the pane keeps what it shows.
void TForm1::TreeView1Click() {
    const auto location =
        contents::LocationForSelectedEntry(programFolder_, TreeView1->selectedEntry());
    if (location) {
        navigated_ = QString::fromStdU16String(*location);
        WebBrowser1->Navigate(navigated_);
    }
}

void TForm1::WebBrowser1LocationShown(const QString &location) {
    if (location == navigated_)
        return;
    // The pane has moved on by itself, so the remembered location is void. Otherwise a search hit
    // leading back to it would pass for an echo, and the tree would stay on the entry in between.
    navigated_.clear();
    // If the selected entry already stands for this location, the selection is left alone.
    const auto selected =
        contents::LocationForSelectedEntry(programFolder_, TreeView1->selectedEntry());
    if (selected && QString::fromStdU16String(*selected) == location)
        return;
    const auto key = keyOfLocation_.constFind(location);
    if (key == keyOfLocation_.constEnd())
        return; // not one of the course's documents
    const contents::ContentsEntry *entry = EntryWithKey(contents_, *key);
    // Either lookup may give null, and then the selection stays as it was. Nothing is navigated
    // here, since the pane already shows the location.
    if (QTreeWidgetItem *item = entry ? TreeView1->itemForEntry(entry) : nullptr) {
        TreeView1->setCurrentItem(item); // opens its branch, as a click does
        TreeView1->scrollToItem(item);
    }
}

void TForm1::N2Click() {
    close();
}
// The numbers of actions and windows do not match: N6 opens Form7, N7 Form3, N8 Form5 and N9
// Form4. While a window's pointer is null, its action does nothing.
void TForm1::N6Click() {
    ShowInformationWindow(Form7);
}
void TForm1::N7Click() {
    ShowInformationWindow(Form3);
}
void TForm1::N8Click() {
    ShowInformationWindow(Form5);
}
void TForm1::N9Click() {
    ShowInformationWindow(Form4);
}

// Centres only on the first show, so hiding and showing the window again keeps its place.
void TForm1::showEvent(QShowEvent *event) {
    if (!placed_) {
        placed_ = true;
        CenterWindowFrame(this, VirtualDesktop());
    }
    QMainWindow::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event) {
    // Closing the main window in any way ends the program, information
    // windows included.
    const QList<QWidget *> owned = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *window : owned) {
        // The direct children also include the menu bar and the client area; isWindow picks out
        // the separate windows owned by this one. They are hidden, not deleted, and go when this
        // window is destroyed.
        if (window->isWindow())
            window->hide();
    }
    QMainWindow::closeEvent(event);
}
