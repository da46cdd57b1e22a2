// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// The engine helper's sandbox: once it is on, the process can use its memory,
// the descriptors it holds or is handed, its threads and the clock, and
// nothing else. Opening a file, making a socket, starting a program or
// tracing one kills it on the spot. Only the helper links this.

#include <QString>

// Builds with the address sanitizer, whose runtime needs more of the system
// than drawing does, and cannot check for leaks inside the filter.
#if defined(__SANITIZE_ADDRESS__)
#define LEXARIA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEXARIA_ADDRESS_SANITIZER 1
#endif
#endif

namespace viewer::engine::sandbox {

// Closes every descriptor the process was started with but the standard
// three and keep: whatever the program's launcher left open is not the
// helper's to write. First thing in main(), before anything of its own is open.
void closeInheritedDescriptors(int keep);

// Sets no-new-privileges and the system-call filter for every thread of the
// process, now and later. False, with the reason in *why, when the kernel
// refuses it; the caller then must not go on to read documents.
bool enter(QString *why);

// Set to 1 for debugging only (a debugger, a sanitizer's report, strace):
// the helper then runs without the filter and says so on its error output.
inline constexpr char disableVariable[] = "LEXARIA_ENGINE_NO_SANDBOX";

} // namespace viewer::engine::sandbox
