#include "viewer/viewer_pane.h"

#include "viewer/engine/document_engine.h"
#include "viewer/message_page.h"
#include "viewer/page_view.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace viewer {

namespace {

MessageKind messageKindFor(engine::ErrorKind kind) {
    switch (kind) {
    case engine::ErrorKind::None:
        return MessageKind::None;
    case engine::ErrorKind::NotFound:
        return MessageKind::NotFound;
    case engine::ErrorKind::IsFolder:
        return MessageKind::IsFolder;
    case engine::ErrorKind::NoPermission:
        return MessageKind::NoPermission;
    case engine::ErrorKind::Password:
        return MessageKind::Password;
    default:
        return MessageKind::Damaged;
    }
}

QString localPath(const QString &location) {
    if (location.startsWith(u"file:"_s, Qt::CaseInsensitive)) {
        const QUrl url(location);
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return location;
}

// A themed icon when the desktop has one; otherwise the button shows text.
QAction *addToolAction(QToolBar *toolbar, const QString &objectName, const QString &themeIcon,
                       const QString &glyph, const QString &name, const QString &shortcut) {
    auto *action = new QAction(toolbar);
    action->setObjectName(objectName);
    const QIcon icon = QIcon::fromTheme(themeIcon);
    action->setIcon(icon);
    action->setText(name);
    action->setIconText(glyph);
    action->setToolTip(shortcut.isEmpty() ? name : u"%1 (%2)"_s.arg(name, shortcut));
    toolbar->addAction(action);
    if (auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(action))) {
        // A screen reader says the name, not the glyph.
        button->setAccessibleName(name);
        if (icon.isNull())
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    return action;
}

} // namespace

struct ViewerPane::Private {
    explicit Private(ViewerPane *pane);

    void onOpened(const engine::OpenReply &reply);
    void onFirstPagePainted();
    void showMessage(MessageKind kind);
    void updatePageField();
    void updateZoomLabel();
    void updateAccessibleName();
    void setLoading(bool loading);

    ViewerPane *const q;
    // Declared first, so that it is destroyed last: its workers are stopped
    // before the widgets that receive its replies go away.
    std::unique_ptr<engine::DocumentEngine> engine = engine::createThreadedEngine();

    QToolBar *toolbar = nullptr;
    QLineEdit *pageEdit = nullptr;
    QIntValidator *pageValidator = nullptr;
    QLabel *pageTotal = nullptr;
    QLabel *busy = nullptr;
    QAction *busyAction = nullptr; // a toolbar shows and hides its widgets through these
    QLabel *zoomLabel = nullptr;
    QAction *zoomOutAction = nullptr;
    QAction *zoomInAction = nullptr;
    QAction *fitWidthAction = nullptr;
    QAction *fitPageAction = nullptr;
    QStackedWidget *stack = nullptr;
    PageView *view = nullptr;
    MessagePage *messagePage = nullptr;

    QString location;        // last Navigate()
    QString pendingLocation; // being opened
    QString shownLocation;   // of the document on screen
    QString openFile;
    QString title;
    MessageKind message = MessageKind::None;
    QString messageText;
    QString messageLocation; // the location the message names
    engine::DocumentId nextDocument = 1;
    engine::DocumentId pendingDocument = 0;
    engine::DocumentId shownDocument = 0;
    bool awaitingFirstPaint = false;
};

ViewerPane::Private::Private(ViewerPane *pane)
    : q(pane) {}

ViewerPane::ViewerPane(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this)) {
    d->toolbar = new QToolBar(this);
    d->toolbar->setObjectName(u"ViewerToolBar"_s);
    d->toolbar->setIconSize(QSize(16, 16));
    d->toolbar->setMovable(false);
    d->toolbar->setFloatable(false);

    d->pageEdit = new QLineEdit(d->toolbar);
    d->pageEdit->setObjectName(u"PageNumberEdit"_s);
    d->pageValidator = new QIntValidator(1, 1, d->pageEdit);
    d->pageEdit->setValidator(d->pageValidator);
    d->pageEdit->setAlignment(Qt::AlignRight);
    d->pageEdit->setMaximumWidth(d->pageEdit->fontMetrics().horizontalAdvance(u"000000"_s) + 12);
    d->pageEdit->setToolTip(u"Номер страницы: введите и нажмите Enter"_s);
    d->pageEdit->setAccessibleName(u"Номер страницы"_s);
    d->pageTotal = new QLabel(d->toolbar);
    d->pageTotal->setObjectName(u"PageCountLabel"_s);
    d->pageTotal->setContentsMargins(4, 0, 8, 0);
    d->toolbar->addWidget(d->pageEdit);
    d->toolbar->addWidget(d->pageTotal);

    d->busy = new QLabel(u"Загрузка…"_s, d->toolbar);
    d->busy->setObjectName(u"LoadingLabel"_s);
    auto *spacer = new QWidget(d->toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    d->busyAction = d->toolbar->addWidget(d->busy);
    d->toolbar->addWidget(spacer);

    d->zoomLabel = new QLabel(d->toolbar);
    d->zoomLabel->setObjectName(u"ZoomLabel"_s);
    d->zoomLabel->setToolTip(u"Масштаб"_s);
    d->zoomLabel->setContentsMargins(4, 0, 4, 0);
    d->toolbar->addWidget(d->zoomLabel);
    d->zoomOutAction = addToolAction(d->toolbar, u"ZoomOutAction"_s, u"zoom-out"_s, u"−"_s,
                                     u"Уменьшить"_s, u"Ctrl+−"_s);
    d->zoomInAction = addToolAction(d->toolbar, u"ZoomInAction"_s, u"zoom-in"_s, u"+"_s,
                                    u"Увеличить"_s, u"Ctrl++"_s);
    d->fitWidthAction = addToolAction(d->toolbar, u"FitWidthAction"_s, u"zoom-fit-width"_s, u"↔"_s,
                                      u"По ширине страницы"_s, u"Ctrl+0"_s);
    d->fitPageAction = addToolAction(d->toolbar, u"FitPageAction"_s, u"zoom-fit-best"_s, u"▣"_s,
                                     u"Страница целиком"_s, {});
    d->fitWidthAction->setCheckable(true);
    d->fitPageAction->setCheckable(true);

    d->stack = new QStackedWidget(this);
    d->view = new PageView(d->engine.get(), d->stack);
    d->messagePage = new MessagePage(d->stack);
    d->stack->addWidget(d->view);
    d->stack->addWidget(d->messagePage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->toolbar);
    layout->addWidget(d->stack, 1);
    setFocusProxy(d->view);

    connect(d->engine.get(), &engine::DocumentEngine::opened, this,
            [this](const engine::OpenReply &reply) { d->onOpened(reply); });
    connect(d->view, &PageView::firstPagePainted, this, [this] { d->onFirstPagePainted(); });
    connect(d->view, &PageView::currentPageChanged, this, [this](int page) {
        d->updatePageField();
        d->updateAccessibleName();
        emit currentPageChanged(page);
    });
    connect(d->view, &PageView::zoomChanged, this, [this](double zoom) {
        d->updateZoomLabel();
        emit zoomChanged(zoom);
    });
    connect(d->pageEdit, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const int page = d->pageEdit->text().toInt(&ok);
        if (ok)
            goToPage(page - 1);
        d->view->setFocus();
    });
    connect(d->pageEdit, &QLineEdit::editingFinished, this, [this] { d->updatePageField(); });
    connect(d->zoomOutAction, &QAction::triggered, this, &ViewerPane::zoomOut);
    connect(d->zoomInAction, &QAction::triggered, this, &ViewerPane::zoomIn);
    connect(d->fitWidthAction, &QAction::triggered, this, &ViewerPane::fitWidth);
    connect(d->fitPageAction, &QAction::triggered, this, &ViewerPane::fitPage);

    d->setLoading(false);
    d->updatePageField();
    d->updateZoomLabel();
    d->updateAccessibleName();
}

ViewerPane::~ViewerPane() {
    // Stop the workers while the page view that takes their replies exists,
    // then the children, whose last signals (a field losing focus) still
    // reach d.
    d->engine.reset();
    delete d->toolbar;
    delete d->stack;
}

void ViewerPane::Navigate(const QString &location) {
    d->location = location;
    if (d->pendingDocument)
        d->engine->close(d->pendingDocument);
    // The document on screen stays until the new one is ready, but its own
    // first paint no longer counts as this Navigate() being done.
    d->awaitingFirstPaint = false;
    d->pendingDocument = d->nextDocument++;
    d->pendingLocation = location;
    d->setLoading(true);
    d->engine->open({d->pendingDocument, localPath(location)});
}

void ViewerPane::Private::onOpened(const engine::OpenReply &reply) {
    if (reply.document != pendingDocument)
        return;
    pendingDocument = 0;
    const QString opened = pendingLocation;

    if (!reply.error.ok()) {
        if (shownDocument)
            engine->close(shownDocument);
        shownDocument = 0;
        shownLocation.clear();
        openFile.clear();
        title.clear();
        view->clear();
        message = messageKindFor(reply.error.kind);
        showMessage(message);
        setLoading(false);
        emit q->messageShown(opened, message);
        return;
    }

    const bool reload = shownDocument && message == MessageKind::None && shownLocation == opened;
    const PageView::ViewState state = view->state();
    if (shownDocument)
        engine->close(shownDocument);
    shownDocument = reply.document;
    shownLocation = opened;
    openFile = reply.path;
    title = reply.title;
    message = MessageKind::None;
    messageText.clear();
    stack->setCurrentWidget(view);
    view->showDocument(reply.document, reply.pageCount, reply.firstPageSize, reload);
    if (reload)
        view->restoreState(state);
    pageValidator->setRange(1, reply.pageCount);
    zoomOutAction->setEnabled(true);
    zoomInAction->setEnabled(true);
    fitWidthAction->setEnabled(true);
    fitPageAction->setEnabled(true);
    pageEdit->setEnabled(true);
    awaitingFirstPaint = true;
    updatePageField();
    updateZoomLabel();
    updateAccessibleName();
}

void ViewerPane::Private::onFirstPagePainted() {
    if (!awaitingFirstPaint)
        return;
    awaitingFirstPaint = false;
    if (!pendingDocument)
        setLoading(false);
    emit q->firstPagePainted();
    emit q->documentShown(shownLocation);
}

void ViewerPane::Private::showMessage(MessageKind kind) {
    messageLocation = pendingLocation;
    const MessageWords words = messageWords(kind, messageLocation);
    messageText = words.title + u'\n' + words.detail;
    messagePage->setMessage(kind, messageLocation);
    stack->setCurrentWidget(messagePage);
    zoomOutAction->setEnabled(false);
    zoomInAction->setEnabled(false);
    fitWidthAction->setEnabled(false);
    fitPageAction->setEnabled(false);
    pageEdit->setEnabled(false);
    awaitingFirstPaint = false;
    updatePageField();
    updateZoomLabel();
    updateAccessibleName();
}

void ViewerPane::Private::updatePageField() {
    const int count = view->pageCount();
    if (count == 0 || message != MessageKind::None) {
        pageEdit->clear();
        pageTotal->setText(u"/ –"_s);
        return;
    }
    // Not while the reader is typing a number into it.
    if (!pageEdit->hasFocus() || !pageEdit->isModified())
        pageEdit->setText(QString::number(view->currentPage() + 1));
    pageTotal->setText(u"/ %1"_s.arg(count));
}

void ViewerPane::Private::updateZoomLabel() {
    if (view->pageCount() == 0 || message != MessageKind::None) {
        zoomLabel->clear();
    } else {
        zoomLabel->setText(u"%1 %"_s.arg(std::lround(view->zoom() * 100)));
    }
    fitWidthAction->setChecked(view->zoomMode() == PageView::ZoomMode::FitWidth);
    fitPageAction->setChecked(view->zoomMode() == PageView::ZoomMode::FitPage);
}

void ViewerPane::Private::updateAccessibleName() {
    QString name;
    QString description;
    if (message != MessageKind::None) {
        const MessageWords words = messageWords(message, messageLocation);
        const QString file = QFileInfo(messageLocation).fileName();
        name = file.isEmpty() ? words.title : words.title + u": "_s + file;
        description = words.detail;
    } else if (shownDocument) {
        name = QFileInfo(openFile).fileName();
        if (!title.isEmpty())
            name += u" — "_s + title;
        description = u"Страница %1 из %2"_s.arg(view->currentPage() + 1).arg(view->pageCount());
    } else {
        name = u"Просмотр документа"_s;
    }
    q->setAccessibleName(name);
    q->setAccessibleDescription(description);
    view->setAccessibleName(name);
    view->setAccessibleDescription(description);
}

void ViewerPane::Private::setLoading(bool loading) {
    busyAction->setVisible(loading);
}

QString ViewerPane::location() const {
    return d->location;
}

QString ViewerPane::openFile() const {
    return d->openFile;
}

bool ViewerPane::isLoading() const {
    return d->pendingDocument != 0 || d->awaitingFirstPaint;
}

MessageKind ViewerPane::message() const {
    return d->message;
}

QString ViewerPane::messageText() const {
    return d->messageText;
}

int ViewerPane::pageCount() const {
    return d->message == MessageKind::None ? d->view->pageCount() : 0;
}

int ViewerPane::currentPage() const {
    return d->view->currentPage();
}

QString ViewerPane::documentTitle() const {
    return d->title;
}

double ViewerPane::zoomFactor() const {
    return d->view->zoom();
}

bool ViewerPane::isFitWidth() const {
    return d->view->zoomMode() == PageView::ZoomMode::FitWidth;
}

bool ViewerPane::isFitPage() const {
    return d->view->zoomMode() == PageView::ZoomMode::FitPage;
}

void ViewerPane::goToPage(int page) {
    d->view->goToPage(page);
}

void ViewerPane::zoomIn() {
    d->view->zoomIn();
}

void ViewerPane::zoomOut() {
    d->view->zoomOut();
}

void ViewerPane::setZoomFactor(double zoom) {
    d->view->setZoom(zoom);
}

void ViewerPane::fitWidth() {
    d->view->fitWidth();
}

void ViewerPane::fitPage() {
    d->view->fitPage();
}

} // namespace viewer
