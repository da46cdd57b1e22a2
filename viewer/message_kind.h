#pragma once

namespace viewer {

// What the pane shows in place of a document it cannot open.
enum class MessageKind {
    None,         // a document (or nothing yet) is shown
    NotFound,     // no file at the location
    IsFolder,     // a folder where the file should be
    NoPermission, // the file exists but cannot be read
    Damaged,      // not a PDF, or damaged beyond repair
    Password,     // the document is protected by a password
};

} // namespace viewer
