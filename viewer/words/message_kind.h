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
    TooLarge,     // far larger than any document, and not starting or ending as a PDF does
    // The program that draws documents failed on this one: ours, not the
    // document's fault; worth another try.
    EngineFailed,
    // The program that draws documents does not start at all.
    EngineUnavailable,
    // A symbolic link at the location that never reaches a file.
    LinkLoop,
};

// Why a link is not followed.
enum class LinkRefusal {
    None,
    File,        // a file, this document's folder included
    Script,      // JavaScript
    Launch,      // starting a program
    MailAddress, // a mail link whose address does not look like one
    TooLong,     // an address longer than MaxLinkAddress (link_policy.h)
    Command,     // a command of the document's own, other than printing
    Other,       // anything else that is not a web page or a mail address
};

} // namespace viewer
