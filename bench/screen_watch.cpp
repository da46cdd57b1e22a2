// SPDX-License-Identifier: AGPL-3.0-or-later
#include "bench/screen_watch.h"

#include "bench/bench_support.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>

namespace bench {

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// A property of 32-bit items (windows, cardinals).
std::vector<quint32> property32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                                xcb_atom_t type) {
    std::vector<quint32> values;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

} // namespace

struct ScreenWatch::Connection {
    xcb_connection_t *c = nullptr;
    xcb_window_t root = 0;
    xcb_damage_damage_t damage = 0;
    uint8_t damageEvent = 0;
    xcb_atom_t clientList = 0;
    xcb_atom_t wmPid = 0;
    xcb_atom_t wmCheck = 0;
    QString error;
    bool pending = false; // a change read but not yet returned
};

ScreenWatch::ScreenWatch(const QString &display)
    : d(std::make_unique<Connection>()) {
    d->c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (!d->c || xcb_connection_has_error(d->c)) {
        d->error = QStringLiteral("cannot connect to ") + display;
        return;
    }
    d->root = xcb_setup_roots_iterator(xcb_get_setup(d->c)).data->root;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(d->c, &xcb_damage_id);
    if (!extension || !extension->present) {
        d->error = QStringLiteral("the X server has no damage extension");
        return;
    }
    d->damageEvent = extension->first_event + XCB_DAMAGE_NOTIFY;
    std::free(xcb_damage_query_version_reply(
        d->c, xcb_damage_query_version(d->c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    d->damage = xcb_generate_id(d->c);
    // One event until the damage is taken away again: a change, not each
    // rectangle of it.
    xcb_damage_create(d->c, d->damage, d->root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    d->clientList = atom(d->c, "_NET_CLIENT_LIST");
    d->wmPid = atom(d->c, "_NET_WM_PID");
    d->wmCheck = atom(d->c, "_NET_SUPPORTING_WM_CHECK");
    xcb_flush(d->c);
}

ScreenWatch::~ScreenWatch() {
    if (d->c)
        xcb_disconnect(d->c);
}

bool ScreenWatch::isValid() const {
    return d->c && d->error.isEmpty() && !xcb_connection_has_error(d->c);
}

QString ScreenWatch::error() const {
    return d->error;
}

void ScreenWatch::rearm() {
    xcb_damage_subtract(d->c, d->damage, XCB_NONE, XCB_NONE);
    // A round trip: every change before it has been reported by its end.
    std::free(xcb_get_input_focus_reply(d->c, xcb_get_input_focus(d->c), nullptr));
    while (xcb_generic_event_t *event = xcb_poll_for_event(d->c))
        std::free(event);
    d->pending = false;
}

qint64 ScreenWatch::waitForChange(int timeoutMs) {
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1000000;
    for (;;) {
        while (xcb_generic_event_t *event = d->pending ? nullptr : xcb_poll_for_event(d->c)) {
            const bool damaged = (event->response_type & 0x7f) == d->damageEvent;
            std::free(event);
            if (damaged) {
                d->pending = true;
                break;
            }
        }
        if (d->pending) {
            const qint64 at = nowNs();
            d->pending = false;
            // Reported again at the next change.
            xcb_damage_subtract(d->c, d->damage, XCB_NONE, XCB_NONE);
            xcb_flush(d->c);
            return at;
        }
        const qint64 left = (deadline - nowNs()) / 1000000;
        if (left <= 0 || xcb_connection_has_error(d->c))
            return 0;
        pollfd p{xcb_get_file_descriptor(d->c), POLLIN, 0};
        poll(&p, 1, int(left) + 1);
    }
}

bool ScreenWatch::changePending() {
    if (d->pending)
        return true;
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(d->c)) {
        const bool damaged = (event->response_type & 0x7f) == d->damageEvent;
        std::free(event);
        if (damaged) {
            d->pending = true;
            return true;
        }
    }
    return false;
}

quint32 ScreenWatch::windowOf(qint64 pid) {
    for (const quint32 window : property32(d->c, d->root, d->clientList, XCB_ATOM_WINDOW)) {
        const std::vector<quint32> owner = property32(d->c, window, d->wmPid, XCB_ATOM_CARDINAL);
        if (!owner.empty() && qint64(owner.front()) == pid)
            return window;
    }
    return 0;
}

std::optional<QPoint> ScreenWatch::originOf(quint32 window) {
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        d->c, xcb_translate_coordinates(d->c, window, d->root, 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint origin(reply->dst_x, reply->dst_y);
    std::free(reply);
    return origin;
}

QRect ScreenWatch::rectOf(quint32 window) {
    const std::optional<QPoint> origin = originOf(window);
    xcb_get_geometry_reply_t *reply =
        xcb_get_geometry_reply(d->c, xcb_get_geometry(d->c, window), nullptr);
    if (!origin || !reply) {
        std::free(reply);
        return {};
    }
    const QRect rect(*origin, QSize(reply->width, reply->height));
    std::free(reply);
    return rect;
}

QImage ScreenWatch::grab(const QRect &rect) {
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        d->c,
        xcb_get_image(d->c, XCB_IMAGE_FORMAT_Z_PIXMAP, d->root, int16_t(rect.x()),
                      int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        nullptr);
    if (!reply)
        return {};
    QImage image;
    // A 24-bit screen gives 32 bits a pixel, as RGB32 has them.
    if (reply->depth >= 24 &&
        xcb_get_image_data_length(reply) >= rect.width() * rect.height() * 4) {
        image = QImage(xcb_get_image_data(reply), rect.width(), rect.height(), rect.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    return image;
}

bool ScreenWatch::windowManagerRuns() {
    return !property32(d->c, d->root, d->wmCheck, XCB_ATOM_WINDOW).empty();
}

PageInk::PageInk(const QImage &finished)
    : finished_(finished.convertToFormat(QImage::Format_RGB32)) {
    for (int y = 0; y < finished_.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(finished_.constScanLine(y));
        for (int x = 0; x < finished_.width(); ++x)
            dark_ += qGray(line[x]) < 96;
    }
}

double PageInk::match(const QImage &seen) const {
    if (isNull() || seen.size() != finished_.size())
        return 0;
    const QImage s = seen.convertToFormat(QImage::Format_RGB32);
    qint64 dark = 0;
    qint64 darkSeen = 0;
    qint64 light = 0;
    qint64 lightSeen = 0;
    for (int y = 0; y < s.height(); ++y) {
        const auto *want = reinterpret_cast<const QRgb *>(finished_.constScanLine(y));
        const auto *got = reinterpret_cast<const QRgb *>(s.constScanLine(y));
        for (int x = 0; x < s.width(); ++x) {
            const int w = qGray(want[x]);
            if (w < 96) {
                ++dark;
                darkSeen += qGray(got[x]) < 128;
            } else if (w > 224) {
                ++light;
                lightSeen += qGray(got[x]) > 192;
            }
        }
    }
    const double darkShare = dark ? double(darkSeen) / double(dark) : 1;
    const double lightShare = light ? double(lightSeen) / double(light) : 1;
    return std::min(darkShare, lightShare);
}

} // namespace bench
