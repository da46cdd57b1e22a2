#pragma once

// The PDF engine used bare, the way a minimal viewer would: one context, open,
// draw a page onto white, close. The benchmarks measure the viewer against it.

#include <QImage>
#include <QString>

#include <memory>

namespace bench {

class BareEngine {
public:
    BareEngine();
    ~BareEngine();
    BareEngine(const BareEngine &) = delete;
    BareEngine &operator=(const BareEngine &) = delete;

    bool isValid() const;

    // Opens path, draws page (0-based) at scale device pixels per point and
    // closes the document again. image may be null when only the work counts.
    bool renderPage(const QString &path, int page, double scale, QImage *image,
                    QString *error = nullptr);

    // Opens path once and draws pages [0, count) one after another, each page
    // loaded, drawn and dropped. Returns the number drawn (0 on failure).
    int renderPages(const QString &path, int count, double scale, QString *error = nullptr);

    // The same drawn by workers threads side by side, each with a context and
    // a document of its own, taking the next page as each finishes one; the
    // way the viewer's engine draws ahead, without the viewer.
    static int renderPagesInParallel(const QString &path, int count, double scale, int workers,
                                     QString *error = nullptr);

    int pageCount(const QString &path);

    // Forgets what the engine has cached, so that the next open starts cold
    // the way the viewer's fresh per-document engine state does.
    void dropCaches();

private:
    struct Context;
    std::unique_ptr<Context> d;
};

} // namespace bench
