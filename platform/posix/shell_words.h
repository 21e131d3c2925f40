// Parameters split into arguments as a POSIX shell splits words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tiltrun::platform::posix {

// Splits a parameter text into arguments as a POSIX shell splits words:
// blanks separate, single and double quotes and backslash quote, and nothing
// is expanded. Nothing when a quote is left open.
std::optional<std::vector<std::string>> splitShellWords(std::string_view text);

// The position of the quote that `text` leaves open, or npos.
std::size_t openQuoteAt(std::string_view text);

} // namespace tiltrun::platform::posix
