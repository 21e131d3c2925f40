// How the text of a settings file lies on disk, shared by every backend:
// UTF-8 (or UTF-16 behind its byte-order mark) in, UTF-8 out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tiltrun::platform {

// Bytes of a text file as the wide characters a text-mode reader delivers: a
// UTF-8 byte-order mark is skipped, a UTF-16 one selects UTF-16 of its byte
// order, an invalid UTF-8 byte becomes U+FFFD, and CR LF becomes LF.
std::u16string decodeText(std::string_view bytes);

enum class LineEnd { lf, crlf };

// Wide text as UTF-8 without a byte-order mark, each LF written as `lineEnd`.
// A lone surrogate becomes U+FFFD.
std::string encodeText(std::u16string_view text, LineEnd lineEnd);

// UTF-8 as wide characters, an invalid byte becoming U+FFFD.
std::u16string fromUtf8(std::string_view bytes);

// Wide text as UTF-8; nothing when it holds a lone surrogate.
std::optional<std::string> toUtf8(std::u16string_view text);

} // namespace tiltrun::platform
