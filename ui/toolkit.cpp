/*
 * Installs the application's style and Qt's Russian translation, and does work ahead of a window's
 * first paint. WindowPicturesAhead starts the pictures at the primary screen's pixel ratio and
 * collect hands over to them. WindowMemoryAhead populates the backing store's memory on a thread,
 * which is joined at the window's first expose or, failing that, in the destructor.
 */
#include "ui/toolkit.h"

#include "resources/artwork.h"
#include "viewer/icons/glyph_icon.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

ToolkitArguments::ToolkitArguments(char *programName) {
    argv_[0] = programName ? programName : fallbackName_;
}

namespace {

class ToolkitStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option,
                       const QWidget *widget) const override {
        if (icon == SP_ToolBarHorizontalExtensionButton) {
            const QPalette palette = widget ? widget->palette() : QApplication::palette();
            return viewer::glyphIcon(viewer::Glyph::More, palette.color(QPalette::ButtonText));
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

} // namespace

void InstallToolkitStyle() {
    // QApplication takes ownership of the style.
    QApplication::setStyle(new ToolkitStyle);
}

bool InstallToolkitTranslation(QCoreApplication *application) {
    auto *translator = new QTranslator(application);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

WindowPicturesAhead::WindowPicturesAhead() {
    // The ratio a window not shown yet draws for: its screen's, the first.
    const QScreen *screen = QGuiApplication::primaryScreen();
    pictures_ = std::make_unique<artwork::PicturesAhead>(screen ? screen->devicePixelRatio() : 1.0);
}

WindowPicturesAhead::~WindowPicturesAhead() = default;

void WindowPicturesAhead::collect() {
    pictures_->collect();
}

namespace {

// Waits for the memory at the window's first expose: the paint follows it.
class ExposeWait : public QObject {
public:
    ExposeWait(QWindow *window, WindowMemoryAhead *memory)
        : QObject(window)
        , memory_(memory) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose) {
            // Only the first expose matters, so the filter removes itself and is deleted later,
            // once the event has been dealt with. Returning false below lets the window handle the
            // expose as usual.
            watched->removeEventFilter(this);
            memory_->wait();
            deleteLater();
        }
        return false;
    }

private:
    WindowMemoryAhead *const memory_;
};

} // namespace

WindowMemoryAhead::WindowMemoryAhead(QWidget *window) {
#ifdef MADV_POPULATE_WRITE
    window->winId(); // makes the native window and its backing store
    QBackingStore *store = window->backingStore();
    if (!store || !window->windowHandle())
        return;
    // The size the first paint asks for, so that it keeps this memory.
    store->resize(window->size());
    // Scaled for the screen, the store hands its memory out only while painting.
    store->beginPaint(QRegion());
    QPaintDevice *device = store->paintDevice();
    const QImage *image = device && device->devType() == QInternal::Image
                              ? static_cast<const QImage *>(device)
                              : nullptr;
    // constBits does not detach the image, so this is the address of the store's own memory. A
    // store that is not a QImage leaves both values 0, and no thread is started.
    const auto bits = std::uintptr_t(image ? image->constBits() : nullptr);
    const auto bytes = std::uintptr_t(image ? image->sizeInBytes() : 0);
    store->endPaint();
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (bits == 0 || bytes == 0 || page == 0)
        return;
    // madvise needs a start on a page boundary: with pages of 4096 bytes, 0x12345 becomes 0x12000.
    const std::uintptr_t begin = bits & ~(page - 1);
    const std::uintptr_t end = bits + bytes;
    // Populating changes no byte, so it may run beside the window's code.
    thread_ = std::thread([begin, end] {
        // The result is ignored: if the call fails, the pages are simply brought in when first
        // written.
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
    });
    waiter_ = new ExposeWait(window->windowHandle(), this);
#else
    Q_UNUSED(window);
#endif
}

WindowMemoryAhead::~WindowMemoryAhead() {
    // The filter goes first, as it holds a plain pointer to this object. The thread must then be
    // joined, because destroying a joinable std::thread ends the program.
    delete waiter_;
    wait();
}

void WindowMemoryAhead::wait() {
    // False when no thread was started or it has been joined already, so both the filter and the
    // destructor may call this.
    if (thread_.joinable())
        thread_.join();
}
