// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Where a test build of the helper steps in, to hang, crash or try what a
// document that took the engine over would. The shipped helper has none:
// its makeHooks() (helper_hooks.cpp) returns null. The tests' helper links
// its own instead (tests/helper_test_hooks.cpp).

#include "viewer/engine/document_engine.h"

#include <memory>

namespace viewer::engine::helper {

class Hooks {
public:
    virtual ~Hooks() = default;

    enum class Open {
        Go,       // on to the engine
        Answered, // *reply is sent instead
        Never,    // never answered
    };
    // An open request, before the engine sees it.
    virtual Open open(const OpenRequest &request, OpenReply *reply) = 0;
    virtual void closed(DocumentId document) = 0;
    // False: the request is never answered.
    virtual bool render(const RenderRequest &request) = 0;
    virtual bool extract(DocumentId document) = 0;
    // True for a page drawn that is never sent. From any worker.
    virtual bool holds(const RenderReply &reply) = 0;
};

std::unique_ptr<Hooks> makeHooks();

} // namespace viewer::engine::helper
