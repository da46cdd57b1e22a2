// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The order and limits of the engine's work, for every engine and every
// client: higher priorities run first.

#include <QThread>

#include <algorithm>

namespace viewer::engine::schedule {

constexpr int kOpen = 1000;
constexpr int kPageSizes = 500;
constexpr int kOutline = 450;
// A visible page: this, less its distance from the first visible one (at most
// 50); pages drawn ahead get kPageAhead less their distance.
constexpr int kVisiblePage = 400;
constexpr int kPrintPage = 350;
constexpr int kPageInfo = 300; // after the visible pages' images
constexpr int kPageAhead = 100;
constexpr int kSearch = 50;
constexpr int kThumbnail = 30;
// Reading the text of documents not on screen (a search over a collection).
constexpr int kCollectionText = 20;

// A priority the client chooses (a page's image, a page's text) stays below
// the document's own work: opening and page sizes.
inline int clientPriority(int requested) {
    return std::clamp(requested, 0, kPageSizes - 1);
}

// A page of up to this many device pixels is drawn whole, a bigger one in
// tiles; the first page drawn at open time is never bigger.
constexpr long long kWholePagePixels = 4LL << 20;

// Worker threads when none are asked for.
inline int workerThreads(int requested) {
    return requested > 0 ? requested : std::clamp(QThread::idealThreadCount(), 2, 8);
}

} // namespace viewer::engine::schedule
