// SPDX-License-Identifier: AGPL-3.0-or-later
#include "viewer/engine/helper_hooks.h"

namespace viewer::engine::helper {

std::unique_ptr<Hooks> makeHooks() {
    return nullptr;
}

} // namespace viewer::engine::helper
