// The one rule for a text wrapped in quotes, as shortcuts and cmd wrap a
// path with a blank: the quote at both ends and nowhere between.
#pragma once

#include <optional>
#include <string_view>

namespace tiltrun::platform {

// The text inside the pair of `quote` that wraps it, or nothing when the
// text is not so wrapped.
inline std::optional<std::string_view> insideWrappingQuotes(std::string_view text,
                                                            char quote = '"') {
    if (text.size() >= 2 && text.front() == quote && text.back() == quote &&
        text.find(quote, 1) == text.size() - 1) {
        return text.substr(1, text.size() - 2);
    }
    return std::nullopt;
}

} // namespace tiltrun::platform
