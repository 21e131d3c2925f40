// Documents and URLs, opened through GIO with the desktop's default
// application for their type. Only tiltrun-open, the helper tiltrun starts
// for them, and tiltrun-check link GIO: tiltrun itself loads no library.
#pragma once

#include <optional>
#include <string>

namespace tiltrun::platform::posix {

// The session bus address of the user's environment, as it was before
// prepareGio set a silent bus aside for this process.
struct UserBusAddress {
    bool setAside = false;           // this process was pointed away from it
    std::optional<std::string> text; // nothing when no address was set
};

// Readies GIO for the calls below: a session bus that does not answer
// within a second counts as absent, and GLib's messages are dropped. Call it
// once, before any other GIO call in the process.
UserBusAddress prepareGio();

// The URI of an existing file or directory (a relative path taken from the
// working directory), or the text itself when it is a URI with a scheme.
std::optional<std::string> documentUri(const std::string& file);

// Starts the default application for the URI, in the user's environment:
// with the user's own bus address, even where this process set it aside.
void openDocument(const std::string& uri, const UserBusAddress& bus);

// The name of that application, or the empty text when there is none.
std::string defaultApplicationName(const std::string& uri);

// The MIME type the application is chosen by, or the empty text.
std::string documentType(const std::string& uri);

} // namespace tiltrun::platform::posix
