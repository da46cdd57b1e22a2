#include "viewer/engine/engine_types.h"

#include <QDataStream>

namespace viewer::engine {

QDataStream &operator<<(QDataStream &out, const Error &v) {
    return out << static_cast<quint8>(v.kind) << v.message;
}

QDataStream &operator>>(QDataStream &in, Error &v) {
    quint8 kind = 0;
    in >> kind >> v.message;
    v.kind = kind <= static_cast<quint8>(ErrorKind::Failed) ? static_cast<ErrorKind>(kind)
                                                            : ErrorKind::Failed;
    return in;
}

QDataStream &operator<<(QDataStream &out, const OpenRequest &v) {
    return out << v.document << v.path;
}

QDataStream &operator>>(QDataStream &in, OpenRequest &v) {
    return in >> v.document >> v.path;
}

QDataStream &operator<<(QDataStream &out, const OpenReply &v) {
    return out << v.document << v.error << v.path << qint32(v.pageCount) << v.firstPageSize
               << v.title;
}

QDataStream &operator>>(QDataStream &in, OpenReply &v) {
    qint32 pageCount = 0;
    in >> v.document >> v.error >> v.path >> pageCount >> v.firstPageSize >> v.title;
    v.pageCount = pageCount;
    return in;
}

QDataStream &operator<<(QDataStream &out, const PageSizesRequest &v) {
    return out << v.document << qint32(v.first) << qint32(v.count);
}

QDataStream &operator>>(QDataStream &in, PageSizesRequest &v) {
    qint32 first = 0;
    qint32 count = 0;
    in >> v.document >> first >> count;
    v.first = first;
    v.count = count;
    return in;
}

QDataStream &operator<<(QDataStream &out, const PageSizesReply &v) {
    return out << v.document << qint32(v.first) << v.sizes;
}

QDataStream &operator>>(QDataStream &in, PageSizesReply &v) {
    qint32 first = 0;
    in >> v.document >> first >> v.sizes;
    v.first = first;
    return in;
}

QDataStream &operator<<(QDataStream &out, const RenderRequest &v) {
    return out << v.document << v.request << qint32(v.page) << v.scale << v.tile
               << qint32(v.priority) << qint32(v.timeoutMs);
}

QDataStream &operator>>(QDataStream &in, RenderRequest &v) {
    qint32 page = 0;
    qint32 priority = 0;
    qint32 timeout = 0;
    in >> v.document >> v.request >> page >> v.scale >> v.tile >> priority >> timeout;
    v.page = page;
    v.priority = priority;
    v.timeoutMs = timeout;
    return in;
}

QDataStream &operator<<(QDataStream &out, const RenderReply &v) {
    return out << v.document << v.request << qint32(v.page) << v.scale << v.tile << v.pageSize
               << v.image << v.error;
}

QDataStream &operator>>(QDataStream &in, RenderReply &v) {
    qint32 page = 0;
    in >> v.document >> v.request >> page >> v.scale >> v.tile >> v.pageSize >> v.image >> v.error;
    v.page = page;
    return in;
}

} // namespace viewer::engine
