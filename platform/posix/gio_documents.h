// Documents and URLs, opened through GIO with the desktop's default
// application for their type.
#pragma once

#include <optional>
#include <string>

namespace tiltrun::platform::posix {

// The URI of an existing file or directory (a relative path taken from the
// working directory), or the text itself when it is a URI with a scheme.
std::optional<std::string> documentUri(const std::string& file);

// Starts the default application for the URI and returns without waiting.
void openDocument(const std::string& uri);

// The name of that application, or the empty text when there is none.
std::string defaultApplicationName(const std::string& uri);

// The MIME type the application is chosen by, or the empty text.
std::string documentType(const std::string& uri);

} // namespace tiltrun::platform::posix
