// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/mupdf_document.h"

#include <QLoggingCategory>

#include <mupdf/fitz.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// The category's default level is warning and both callbacks below log at debug level, so engine
// messages stay silent until a logging rule enables debug output for this category.
Q_LOGGING_CATEGORY(lcMupdf, "lexaria.viewer.mupdf", QtWarningMsg)

using namespace Qt::StringLiterals;

namespace viewer::engine::mupdf {

namespace {

// MuPDF reports through these; the messages are for developers only.
void logWarning(void *, const char *message) {
    qCDebug(lcMupdf, "warning: %s", message);
}

void logError(void *, const char *message) {
    qCDebug(lcMupdf, "error: %s", message);
}

} // namespace

// Call it inside fz_catch, since it reads the exception the context holds there. Memory and abort
// codes keep their own kind whatever the caller passes; every other code takes the caller's
// choice, which is Damaged while opening and Failed while drawing.
Error caughtError(fz_context *ctx, ErrorKind otherwise) {
    const int code = fz_caught(ctx);
    const QString message = QString::fromUtf8(fz_caught_message(ctx));
    switch (code) {
    case FZ_ERROR_MEMORY:
        return {ErrorKind::OutOfMemory, message};
    case FZ_ERROR_ABORT:
        return {ErrorKind::Aborted, message};
    default:
        return {otherwise, message};
    }
}

// --- ContextFamily ---------------------------------------------------------

// Every block carries its size in front so that frees can be counted.
struct ContextFamily::Allocator {
    // At least the strictest alignment, so that the pointer handed out, block plus header, is
    // aligned as malloc's own result is. With a size_t of 8 bytes and a maximal alignment of 16,
    // the header takes 16 bytes.
    static constexpr std::size_t header = alignof(std::max_align_t) > sizeof(std::size_t)
                                              ? alignof(std::max_align_t)
                                              : sizeof(std::size_t);
    // Counts payloads together with their headers; reserve() and release() must be given matching
    // amounts or the budget drifts.
    std::atomic<std::size_t> used{0};
    std::atomic<std::uint64_t> refusals{0};
    std::size_t limit = 0;

    // The first test keeps limit - bytes from wrapping. With a limit of 100 and 70 in use, 30 more
    // bytes pass and 31 are refused. When another thread changes the total in between, the
    // exchange reloads current and the test runs again, so threads cannot overshoot the limit
    // together.
    bool reserve(std::size_t bytes) {
        std::size_t current = used.load(std::memory_order_relaxed);
        do {
            if (bytes > limit || current > limit - bytes) {
                refusals.fetch_add(1, std::memory_order_relaxed);
                return false;
            }
        } while (!used.compare_exchange_weak(current, current + bytes));
        return true;
    }
    void release(std::size_t bytes) { used.fetch_sub(bytes); }

    static std::size_t &sizeOf(void *block) { return *static_cast<std::size_t *>(block); }

    static void *allocate(void *user, std::size_t size) {
        auto *self = static_cast<Allocator *>(user);
        // The overflow test comes first: a wrapped size + header would reserve and allocate a tiny
        // block for a huge request.
        if (size > SIZE_MAX - header || !self->reserve(size + header))
            return nullptr;
        void *block = std::malloc(size + header);
        if (!block) {
            // The system's limit (the helper's address space) refuses like
            // the budget does.
            self->refusals.fetch_add(1, std::memory_order_relaxed);
            self->release(size + header);
            return nullptr;
        }
        // The payload size without the header; deallocate() and reallocate() add the header back
        // themselves.
        sizeOf(block) = size;
        return static_cast<char *>(block) + header;
    }

    static void deallocate(void *user, void *pointer) {
        if (!pointer)
            return;
        auto *self = static_cast<Allocator *>(user);
        void *block = static_cast<char *>(pointer) - header;
        self->release(sizeOf(block) + header);
        std::free(block);
    }

    // Follows realloc: a null pointer allocates, size zero frees. Growth is reserved before the
    // call and shrinkage released after it, so the count is never below what is held. Going from
    // 100 to 160 bytes reserves 60, as the header is already counted.
    static void *reallocate(void *user, void *pointer, std::size_t size) {
        if (!pointer)
            return allocate(user, size);
        if (size == 0) {
            deallocate(user, pointer);
            return nullptr;
        }
        auto *self = static_cast<Allocator *>(user);
        void *block = static_cast<char *>(pointer) - header;
        const std::size_t old = sizeOf(block);
        if (size > SIZE_MAX - header)
            return nullptr;
        if (size > old && !self->reserve(size - old))
            return nullptr;
        void *grown = std::realloc(block, size + header);
        if (!grown) {
            self->refusals.fetch_add(1, std::memory_order_relaxed);
            if (size > old)
                self->release(size - old);
            // A failed realloc leaves the old block and its stored size untouched, so the caller
            // still owns it.
            return nullptr;
        }
        if (size < old)
            self->release(old - size);
        sizeOf(grown) = size;
        return static_cast<char *>(grown) + header;
    }
};

// One mutex for each of MuPDF's lock numbers, shared by the base context and its clones.
struct ContextFamily::Locks {
    std::mutex mutexes[FZ_LOCK_MAX];

    static void lock(void *user, int which) { static_cast<Locks *>(user)->mutexes[which].lock(); }
    static void unlock(void *user, int which) {
        static_cast<Locks *>(user)->mutexes[which].unlock();
    }
};

ContextFamily::ContextFamily()
    : locks_(std::make_unique<Locks>()) {}

std::shared_ptr<ContextFamily> ContextFamily::create(std::size_t memoryBudget,
                                                     std::size_t storeSize, Error *error) {
    auto allocator = std::make_shared<Allocator>();
    allocator->limit = memoryBudget;
    return make(std::move(allocator), storeSize, error);
}

// The new family has its own base context, store and locks but the same allocator, so both draw on
// one budget and share the refusal count.
std::shared_ptr<ContextFamily> ContextFamily::sibling(std::size_t storeSize, Error *error) const {
    return make(allocator_, storeSize, error);
}

std::shared_ptr<ContextFamily> ContextFamily::make(std::shared_ptr<Allocator> allocator,
                                                   std::size_t storeSize, Error *error) {
    std::shared_ptr<ContextFamily> family(new ContextFamily);
    family->allocator_ = std::move(allocator);
    // The context keeps raw pointers to the allocator and the locks, so the family must own both
    // for as long as a context exists.
    const fz_alloc_context alloc = {family->allocator_.get(), &Allocator::allocate,
                                    &Allocator::reallocate, &Allocator::deallocate};
    const fz_locks_context locks = {family->locks_.get(), &Locks::lock, &Locks::unlock};
    // MuPDF copies both structures.
    family->base_ = fz_new_context(&alloc, &locks, storeSize);
    if (!family->base_) {
        if (error)
            *error = {ErrorKind::OutOfMemory, u"cannot create a context"_s};
        return {};
    }
    fz_set_warning_callback(family->base_, &logWarning, nullptr);
    fz_set_error_callback(family->base_, &logError, nullptr);
    return family;
}

// The body runs before the members are destroyed, so the frees made here still find the allocator
// and the locks.
ContextFamily::~ContextFamily() {
    fz_drop_context(base_);
}

// Works on a clone because one context must not be used by two threads at once. The store and the
// glyph cache are shared between clones, so emptying them here empties them for the whole family.
// The mutex is needed for the cloning only.
void ContextFamily::dropCaches() {
    fz_context *ctx = nullptr;
    {
        const std::lock_guard lock(cloneMutex_);
        ctx = fz_clone_context(base_);
    }
    if (!ctx)
        return;
    fz_try(ctx) {
        fz_empty_store(ctx);
        fz_purge_glyph_cache(ctx);
    }
    fz_catch(ctx) {
        // Only memory given back; nothing is lost when it is not.
    }
    fz_drop_context(ctx);
}

std::size_t ContextFamily::bytesInUse() const {
    return allocator_->used.load();
}

std::uint64_t ContextFamily::refusals() const {
    return allocator_->refusals.load();
}

// --- ThreadContext ---------------------------------------------------------

ThreadContext::ThreadContext(std::shared_ptr<ContextFamily> family)
    : family_(std::move(family)) {
    if (!family_)
        return;
    {
        // Threads clone the same base context, so the cloning is done one at a time.
        const std::lock_guard lock(family_->cloneMutex_);
        ctx_ = fz_clone_context(family_->base_);
    }
    if (ctx_) {
        fz_set_warning_callback(ctx_, &logWarning, nullptr);
        fz_set_error_callback(ctx_, &logError, nullptr);
    }
}

ThreadContext::~ThreadContext() {
    fz_drop_context(ctx_);
}

// --- Cookie ----------------------------------------------------------------

struct Cookie::Data {
    fz_cookie cookie{};
};

Cookie::Cookie()
    : d(std::make_unique<Data>()) {}

Cookie::~Cookie() = default;

// Relaxed order is enough, as the flag publishes no other data. The field is a plain int in
// MuPDF's struct, hence the compiler's atomic builtins.
void Cookie::abort() {
    // MuPDF polls this field from the drawing thread; it is designed to be
    // set from another one.
    __atomic_store_n(&d->cookie.abort, 1, __ATOMIC_RELAXED);
}

bool Cookie::isAborted() const {
    return __atomic_load_n(&d->cookie.abort, __ATOMIC_RELAXED) != 0;
}

int Cookie::errors() const {
    return d->cookie.errors;
}

// The pointer stays valid only while this Cookie lives; cookieOf() casts it back to fz_cookie.
void *Cookie::raw() const {
    return &d->cookie;
}

} // namespace viewer::engine::mupdf
