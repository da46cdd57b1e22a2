// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/window_manager.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(LEXARIA_HAVE_XCB) && QT_CONFIG(xcb)
#define LEXARIA_ASK_X11
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#endif

#ifdef LEXARIA_ASK_X11
namespace {

template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t *x, const char *name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, quint16(qstrlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a property, or none.
QList<quint32> values(const xcb_get_property_reply_t *reply, xcb_atom_t type) {
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
    return QList<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
}

ReplyPtr<xcb_get_property_reply_t> answer(xcb_connection_t *x, xcb_get_property_cookie_t asked) {
    return {xcb_get_property_reply(x, asked, nullptr), &std::free};
}

// The frame the window manager gives window, asked of it before the window is
// shown when it has not framed it yet. Questions that do not wait on another's
// answer go out together, their answers read after: every answer waited for
// alone is a round trip to the server, which is busy while the program starts.
QMargins x11FrameMargins(xcb_connection_t *x, xcb_window_t window) {
    const std::array<const char *, 4> names = {"_NET_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK",
                                               "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS"};
    std::array<xcb_intern_atom_cookie_t, 4> atomsAsked{};
    for (std::size_t i = 0; i < names.size(); ++i)
        atomsAsked[i] = xcb_intern_atom(x, 0, quint16(qstrlen(names[i])), names[i]);
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(x, window);
    std::array<xcb_atom_t, 4> atoms{};
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const ReplyPtr<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(x, atomsAsked[i], nullptr), &std::free);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x, geometryAsked, nullptr), &std::free);
    // Named, not bound: a structured binding cannot be captured by a lambda in C++17.
    const xcb_atom_t extents = atoms[0], check = atoms[1], supported = atoms[2], request = atoms[3];

    const auto askExtents = [&] {
        return xcb_get_property(x, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4);
    };
    const auto extentsIn = [&](xcb_get_property_cookie_t asked) -> std::optional<QMargins> {
        const QList<quint32> v = values(answer(x, asked).get(), XCB_ATOM_CARDINAL);
        // left, right, top, bottom
        return v.size() == 4 ? std::optional(QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])))
                             : std::nullopt;
    };
    const xcb_get_property_cookie_t extentsAsked = askExtents();
    if (!geometry)
        return extentsIn(extentsAsked).value_or(QMargins());
    const xcb_window_t root = geometry->root;
    const xcb_get_property_cookie_t checkAsked =
        xcb_get_property(x, 0, root, check, XCB_ATOM_WINDOW, 0, 1);
    const xcb_get_property_cookie_t supportedAsked =
        xcb_get_property(x, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
    const std::optional<QMargins> framed = extentsIn(extentsAsked);
    const QList<quint32> onRoot = values(answer(x, checkAsked).get(), XCB_ATOM_WINDOW);
    const QList<quint32> offered = values(answer(x, supportedAsked).get(), XCB_ATOM_ATOM);
    if (framed)
        return *framed; // a window the window manager frames already

    // A window manager is running (its check window names itself) and says
    // it answers frame extent requests.
    if (onRoot.isEmpty())
        return {};
    const QList<quint32> onItself = values(
        answer(x, xcb_get_property(x, 0, onRoot.first(), check, XCB_ATOM_WINDOW, 0, 1)).get(),
        XCB_ATOM_WINDOW);
    if (onItself != onRoot || !offered.contains(request))
        return {}; // none, or one left behind by a window manager that has gone
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(x, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(x);
    // The answer is the property set by the window manager; the toolkit reads
    // this connection's events, so look at the property instead of waiting for them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    do {
        if (const std::optional<QMargins> margins = extentsIn(askExtents()))
            return *margins;
        QThread::msleep(2);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

// The toolkit's connection, on X11 only (offscreen offers the interface too,
// without a connection).
xcb_connection_t *connection() {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && QGuiApplication::platformName() == u"xcb" ? x11->connection() : nullptr;
}

} // namespace
#endif

QMargins FrameMargins(QWidget *window) {
#ifdef LEXARIA_ASK_X11
    if (xcb_connection_t *x = connection())
        return x11FrameMargins(x, xcb_window_t(window->winId()));
#else
    Q_UNUSED(window);
#endif
    return {};
}

QRect DeviceDesktop() {
#ifdef LEXARIA_ASK_X11
    if (xcb_connection_t *x = connection()) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        if (screen)
            return {0, 0, int(screen->width_in_pixels), int(screen->height_in_pixels)};
    }
#endif
    return {};
}

void SetFixedDialogHints(QWidget *window) {
#ifdef LEXARIA_ASK_X11
    xcb_connection_t *x = connection();
    if (!x)
        return;
    // flags, functions, decorations, input mode, status
    enum : quint32 { Functions = 1, Decorations = 2 };
    enum : quint32 { Move = 4, Close = 32 };
    enum : quint32 { Border = 2, Title = 8, Menu = 16 };
    const quint32 hints[5] = {Functions | Decorations, Move | Close, Border | Title | Menu, 0, 0};
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t motif = atom(x, "_MOTIF_WM_HINTS");
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, hints);
    // Openbox reads no minimise from the Motif hints and offers it on every
    // dialog, minimising the owner with it (and the program leaves the
    // screen); of the types, it takes minimise and maximise away from a
    // toolbar's, which keeps the title, the border and the close button.
    // The dialog after it for window managers that know no toolbars.
    const xcb_atom_t type[2] = {atom(x, "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                                atom(x, "_NET_WM_WINDOW_TYPE_DIALOG")};
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, atom(x, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 2, type);
    // No taskbar button: the state of a window not mapped yet is its own to
    // set (the window manager drops it on every hide); the toolkit adds its
    // own states to it when it maps the window.
    const xcb_atom_t skip = atom(x, "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, atom(x, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        1, &skip);
    xcb_flush(x);
#else
    Q_UNUSED(window);
#endif
}
