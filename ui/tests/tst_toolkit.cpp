// SPDX-License-Identifier: AGPL-3.0-or-later
// What the program takes from the toolkit: Qt's own dialogs and menus in
// Russian.

#include "ui/toolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The texts a user reads in a dialog: its title, labels, buttons, group and
// tab titles.
QStringList shownTexts(QWidget *dialog) {
    QStringList texts{dialog->windowTitle()};
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        texts << button->text();
    for (const QGroupBox *group : dialog->findChildren<QGroupBox *>())
        texts << group->title();
    for (const QTabWidget *tabs : dialog->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    }
    return texts;
}

// Texts with an English word in them (three or more small Latin letters; key
// names after a tab and abbreviations such as PDF do not count).
QStringList english(const QStringList &texts) {
    static const QRegularExpression word(u"[a-z]{3,}"_s);
    QStringList found;
    for (const QString &text : texts) {
        if (text.section(u'\t', 0, 0).remove(u'&').contains(word))
            found << text;
    }
    return found;
}

} // namespace

class TestToolkit : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void russianDialogsAndMenus_data();
    void russianDialogsAndMenus();
    void overflowButtonHasItsPicture();
    void windowMemoryAheadIsWhatTheFirstPaintUses_data();
    void windowMemoryAheadIsWhatTheFirstPaintUses();
};

void TestToolkit::cleanup() {
    for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TestToolkit::russianDialogsAndMenus_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("print dialog") << u"print"_s;
    QTest::newRow("context menu of a text field") << u"field"_s;
}

void TestToolkit::russianDialogsAndMenus() {
    QFETCH(QString, what);
    QPrinter printer;
    QLineEdit field(u"текст"_s);
    field.selectAll();
    const auto texts = [&] {
        if (what == u"print") {
            QPrintDialog dialog(&printer);
            return shownTexts(&dialog);
        }
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList actions;
        for (const QAction *action : menu->actions())
            actions << action->text();
        return actions;
    };
    // Without the translation these are English: the check below can see it.
    QVERIFY2(!english(texts()).isEmpty(), "nothing English to begin with");

    QVERIFY(InstallToolkitTranslation(qApp));
    const QStringList russian = texts();
    QVERIFY(russian.size() > 3);
    QVERIFY2(english(russian).isEmpty(), qPrintable(english(russian).join(u" | "_s)));
}

// A toolbar too narrow for its buttons puts the rest behind its overflow
// button, which the program's style draws itself: it must still show one.
void TestToolkit::overflowButtonHasItsPicture() {
    InstallToolkitStyle();
    QToolBar toolbar;
    for (int i = 0; i < 12; ++i)
        toolbar.addAction(u"Действие %1"_s.arg(i));
    toolbar.resize(120, 40);
    toolbar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
    auto *more = toolbar.findChild<QToolButton *>(u"qt_toolbar_ext_button"_s);
    QVERIFY(more);
    QTRY_VERIFY(more->isVisible());
    const QImage picture = more->icon().pixmap(16, 16).toImage();
    QVERIFY(!picture.isNull());
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ink += qAlpha(picture.pixel(x, y)) > 128;
    QVERIFY2(ink > 10, qPrintable(QString::number(ink)));
}

namespace {

// Paints itself one colour and notes the memory its first paint went to.
class PlainWindow : public QWidget {
public:
    const uchar *firstPaintMemory = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!firstPaintMemory) {
            const auto *image = static_cast<const QImage *>(backingStore()->paintDevice());
            firstPaintMemory = image->constBits();
        }
        QPainter(this).fillRect(rect(), QColor(0x20, 0x60, 0xa0));
    }
};

// The memory the window's store paints into, while the store is not painting.
std::pair<const uchar *, qsizetype> storeMemory(QWidget *window) {
    QBackingStore *store = window->backingStore();
    if (!store)
        return {};
    store->beginPaint(QRegion());
    QPaintDevice *device = store->paintDevice();
    const auto *image = device && device->devType() == QInternal::Image
                            ? static_cast<const QImage *>(device)
                            : nullptr;
    const std::pair<const uchar *, qsizetype> memory =
        image ? std::pair(image->constBits(), image->sizeInBytes())
              : std::pair<const uchar *, qsizetype>();
    store->endPaint();
    return memory;
}

// Whether the system can fault memory in without writing to it.
bool canPopulate() {
    const long page = sysconf(_SC_PAGESIZE);
    void *probe =
        mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    const bool can = madvise(probe, size_t(page), MADV_POPULATE_WRITE) == 0;
    munmap(probe, size_t(page));
    return can;
}

// The share of the pages of [bits, bits + bytes) that are in memory.
double residentShare(const uchar *bits, qsizetype bytes) {
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = std::uintptr_t(bits) & ~(page - 1);
    const std::uintptr_t end = std::uintptr_t(bits) + std::uintptr_t(bytes);
    std::vector<unsigned char> resident((end - begin + page - 1) / page);
    if (mincore(reinterpret_cast<void *>(begin), end - begin, resident.data()) != 0)
        return 0;
    const auto in =
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    return double(in) / double(resident.size());
}

} // namespace

void TestToolkit::windowMemoryAheadIsWhatTheFirstPaintUses_data() {
    QTest::addColumn<bool>("forgottenFirst"); // the memory's owner gone before the show
    QTest::newRow("kept") << false;
    QTest::newRow("owner gone first") << true;
}

// The memory made ahead must be the size the first paint asks for, or the
// paint makes its own and the work was for nothing; and the window paints
// right either way.
void TestToolkit::windowMemoryAheadIsWhatTheFirstPaintUses() {
    QFETCH(bool, forgottenFirst);
    PlainWindow window;
    window.resize(333, 217);
    auto memory = std::make_unique<WindowMemoryAhead>(&window);
    const auto [ahead, bytes] = storeMemory(&window);
    QVERIFY(ahead);
    if (forgottenFirst)
        memory.reset();
    else
        memory->wait();
    // In memory before the first paint touches it.
    if (canPopulate())
        QCOMPARE(residentShare(ahead, bytes), 1.0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.firstPaintMemory);
    QCOMPARE(window.firstPaintMemory, ahead);
    const QImage shown = window.grab().toImage();
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0x20, 0x60, 0xa0));
}

QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
