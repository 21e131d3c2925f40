#include "settings/settings_parser.h"
#include "platform/utf8.h"

#include <cstring>
#include <string>
#include <vector>

namespace tiltrun {

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";
constexpr char32_t replacementCharacter = 0xFFFD;

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Whether more bytes could still make these the start of a byte-order mark.
bool couldStillBeAMark(std::string_view start) {
    for (const std::string_view mark : {utf8Mark, utf16LittleEndianMark, utf16BigEndianMark}) {
        if (start.size() < mark.size() && startsWith(mark, start)) {
            return true;
        }
    }
    return false;
}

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

// Splits text into lines and hands each entry line on. A line that spans
// chunks is gathered in `partial_`.
class LineParser {
  public:
    explicit LineParser(const EntryHandler& handle) : handle_(handle) {}

    // Parses the whole lines of `text` and keeps the rest for the next call;
    // false once the handler has stopped the reading.
    bool feed(std::string_view text) {
        while (!text.empty()) {
            const auto* lineFeed =
                static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
            const std::size_t length = lineFeed ? lineFeed - text.data() : text.size();
            const std::string_view piece = text.substr(0, length);
            if (!lineFeed) {
                gather(piece);
                return true;
            }
            text.remove_prefix(length + 1);
            bool goOn = true;
            if (partial_.empty() && !cut_) {
                goOn = parseLine(piece, true);
            } else {
                gather(piece);
                goOn = parseLine(partial_, true);
                partial_.clear();
                cut_ = false;
            }
            if (!goOn) {
                return false;
            }
        }
        return true;
    }

    // The last line, which needs no line feed.
    void finish() { parseLine(partial_, false); }

  private:
    // A null character ends a line's text, so nothing after one is kept:
    // a file of nulls takes no memory.
    void gather(std::string_view piece) {
        if (cut_) {
            return;
        }
        const auto* null = static_cast<const char*>(std::memchr(piece.data(), '\0', piece.size()));
        partial_.append(piece.data(), null ? null - piece.data() : piece.size());
        cut_ = null != nullptr;
    }

    bool parseLine(std::string_view line, bool endedByLineFeed) {
        // CR LF reads as LF.
        if (endedByLineFeed && !cut_ && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (const auto* null =
                static_cast<const char*>(std::memchr(line.data(), '\0', line.size()))) {
            line = line.substr(0, null - line.data());
        }
        if (line.empty() || line.front() == '#') {
            return true;
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section_.assign(line.substr(1, line.size() - 2));
            return true;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return handle_(section_, line, line);
        }
        return handle_(section_, line.substr(0, equals), line.substr(equals + 1));
    }

    const EntryHandler& handle_;
    std::string section_;
    std::string partial_;
    bool cut_ = false; // the gathered line met a null character
};

std::string_view SettingsTextDecoder::decode(std::string_view bytes) {
    switch (encoding_) {
    case Encoding::undecided:
        pending_.append(bytes);
        return couldStillBeAMark(pending_) ? std::string_view() : decideEncoding();
    case Encoding::utf8:
        return bytes;
    case Encoding::utf16LittleEndian:
    case Encoding::utf16BigEndian:
        break;
    }
    text_.clear();
    return decodeUtf16(bytes);
}

// The file's first bytes, once they tell a mark or cannot be one.
std::string_view SettingsTextDecoder::decideEncoding() {
    std::string start = std::move(pending_);
    pending_.clear();
    text_.clear();
    if (startsWith(start, utf16LittleEndianMark) || startsWith(start, utf16BigEndianMark)) {
        encoding_ = startsWith(start, utf16LittleEndianMark) ? Encoding::utf16LittleEndian
                                                             : Encoding::utf16BigEndian;
        return decodeUtf16(std::string_view(start).substr(2));
    }
    encoding_ = Encoding::utf8;
    text_ = startsWith(start, utf8Mark) ? start.substr(utf8Mark.size()) : std::move(start);
    return text_;
}

// Appends to text_; a unit split between chunks waits in pending_, a high
// surrogate in highSurrogate_.
std::string_view SettingsTextDecoder::decodeUtf16(std::string_view bytes) {
    const bool bigEndian = encoding_ == Encoding::utf16BigEndian;
    std::size_t i = 0;
    const auto nextByte = [&]() -> unsigned char { return static_cast<unsigned char>(bytes[i++]); };
    while (pending_.size() + (bytes.size() - i) >= 2) {
        unsigned char first = 0;
        if (!pending_.empty()) {
            first = static_cast<unsigned char>(pending_[0]);
            pending_.clear();
        } else {
            first = nextByte();
        }
        const unsigned char second = nextByte();
        const char32_t unit = bigEndian ? (first << 8) | second : (second << 8) | first;
        if (highSurrogate_ != 0) {
            if (platform::isLowSurrogate(unit)) {
                platform::appendUtf8(text_, platform::combineSurrogates(highSurrogate_, unit));
                highSurrogate_ = 0;
                continue;
            }
            platform::appendUtf8(text_, replacementCharacter);
            highSurrogate_ = 0;
        }
        if (platform::isHighSurrogate(unit)) {
            highSurrogate_ = static_cast<char16_t>(unit);
        } else {
            platform::appendUtf8(text_,
                                 platform::isLowSurrogate(unit) ? replacementCharacter : unit);
        }
    }
    pending_.append(bytes.substr(i));
    return text_;
}

std::string_view SettingsTextDecoder::finish() {
    if (encoding_ == Encoding::undecided) {
        // Too short for a mark: the bytes are text like any other.
        encoding_ = Encoding::utf8;
        text_ = std::move(pending_);
        pending_.clear();
        return text_;
    }
    text_.clear();
    if (encoding_ != Encoding::utf8) {
        if (highSurrogate_ != 0) {
            platform::appendUtf8(text_, replacementCharacter);
        }
        if (!pending_.empty()) {
            platform::appendUtf8(text_, replacementCharacter);
        }
    }
    return text_;
}

} // namespace

// Most settings files fit in one small read. Larger ones are read in large
// chunks from the heap: every page of a large buffer on the stack would be
// touched at each call, and each page costs the start-up a fault.
void parseSettings(const SettingsReader& read, const EntryHandler& handle) {
    SettingsTextDecoder decoder;
    LineParser lines(handle);
    char firstChunk[4096];
    std::vector<char> largeChunk;
    char* buffer = firstChunk;
    std::size_t size = sizeof firstChunk;
    for (;;) {
        const std::size_t count = read(buffer, size);
        if (count == 0) {
            if (lines.feed(decoder.finish())) {
                lines.finish();
            }
            return;
        }
        if (!lines.feed(decoder.decode(std::string_view(buffer, count)))) {
            return;
        }
        if (count == size && largeChunk.empty()) {
            largeChunk.resize(1 << 16);
            buffer = largeChunk.data();
            size = largeChunk.size();
        }
    }
}

} // namespace tiltrun
