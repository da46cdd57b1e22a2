#include "ui/window_manager.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(LEXARIA_HAVE_XCB) && QT_CONFIG(xcb)
#define LEXARIA_ASK_X11
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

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

ReplyPtr<xcb_get_property_reply_t> property(xcb_connection_t *x, xcb_window_t window,
                                            xcb_atom_t name, xcb_atom_t type, quint32 length) {
    return {
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, type, 0, length), nullptr),
        &std::free};
}

// The 32-bit values of a property, or none.
QList<quint32> values(const xcb_get_property_reply_t *reply, xcb_atom_t type) {
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
    return QList<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
}

// A window manager is running (its check window names itself) and says it
// answers frame extent requests.
bool answersFrameRequests(xcb_connection_t *x, xcb_window_t root) {
    const xcb_atom_t check = atom(x, "_NET_SUPPORTING_WM_CHECK");
    const QList<quint32> onRoot =
        values(property(x, root, check, XCB_ATOM_WINDOW, 1).get(), XCB_ATOM_WINDOW);
    if (onRoot.isEmpty())
        return false;
    const QList<quint32> onItself =
        values(property(x, onRoot.first(), check, XCB_ATOM_WINDOW, 1).get(), XCB_ATOM_WINDOW);
    if (onItself != onRoot)
        return false; // left behind by a window manager that has gone
    const QList<quint32> supported = values(
        property(x, root, atom(x, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096).get(), XCB_ATOM_ATOM);
    return supported.contains(atom(x, "_NET_REQUEST_FRAME_EXTENTS"));
}

QMargins x11FrameMargins(xcb_connection_t *x, xcb_window_t window) {
    const xcb_atom_t extents = atom(x, "_NET_FRAME_EXTENTS");
    const auto known = [&] {
        const QList<quint32> v =
            values(property(x, window, extents, XCB_ATOM_CARDINAL, 4).get(), XCB_ATOM_CARDINAL);
        // left, right, top, bottom
        return v.size() == 4 ? std::optional(QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])))
                             : std::nullopt;
    };
    if (const std::optional<QMargins> margins = known())
        return *margins; // a window the window manager frames already
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr), &std::free);
    if (!geometry || !answersFrameRequests(x, geometry->root))
        return {};
    xcb_client_message_event_t request = {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = atom(x, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(x, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&request));
    xcb_flush(x);
    // The answer is the property set by the window manager; the toolkit reads
    // this connection's events, so look at the property instead of waiting for them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    do {
        if (const std::optional<QMargins> margins = known())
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
    const xcb_atom_t motif = atom(x, "_MOTIF_WM_HINTS");
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), motif, motif, 32,
                        5, hints);
    xcb_flush(x);
#else
    Q_UNUSED(window);
#endif
}
