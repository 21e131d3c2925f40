// The settings format, read: text pulled from a reader a chunk at a time,
// each entry line handed to a handler that may stop the reading.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tiltrun {

// Fills `buffer` with up to `size` bytes of the settings file; 0 at its end.
using SettingsReader = std::function<std::size_t(char* buffer, std::size_t size)>;

// Takes one entry line: the name of the section it is filed under, its key
// and its value. Returning false stops the reading.
using EntryHandler =
    std::function<bool(std::string_view section, std::string_view key, std::string_view value)>;

// Reads the file to its end, or until the handler stops it. A UTF-8
// byte-order mark is skipped and UTF-16 behind its byte-order mark becomes
// UTF-8; any other bytes are taken as they are.
void parseSettings(const SettingsReader& read, const EntryHandler& handle);
void parseSettingsText(std::string_view bytes, const EntryHandler& handle);

// The bytes of a settings file as the UTF-8 text that lines are read from,
// fed a chunk at a time.
class SettingsTextDecoder {
  public:
    // The text of the next bytes: a view into `bytes` or into the decoder,
    // valid until the next call.
    std::string_view decode(std::string_view bytes);
    // What the last bytes leave: U+FFFD for half a UTF-16 unit or a high
    // surrogate without its low one, or a file shorter than a mark.
    std::string_view finish();

  private:
    enum class Encoding { undecided, utf8, utf16LittleEndian, utf16BigEndian };
    std::string_view decideEncoding();
    std::string_view decodeUtf16(std::string_view bytes);

    Encoding encoding_ = Encoding::undecided;
    std::string pending_; // bytes not decoded yet: a mark's start, half a unit
    char16_t highSurrogate_ = 0;
    std::string text_;
};

} // namespace tiltrun
