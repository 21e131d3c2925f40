// The settings format read: the byte-order marks, lines and their kinds,
// and the scan that looks only at headers outside the wanted sections.
#include "settings/settings_parser.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tiltrun {

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";
constexpr char32_t replacementCharacter = 0xFFFD;
constexpr std::size_t largeChunkSize = 1 << 16;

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

const char* find(std::string_view text, char byte) {
    return static_cast<const char*>(std::memchr(text.data(), byte, text.size()));
}

// Splits text into lines and hands each entry line on. A line that spans
// chunks is gathered in `partial_`, as much of it as is kept.
class LineParser {
  public:
    // `sections` names the sections whose entries are handed on; without
    // it, every section's are.
    LineParser(const EntryHandler& handle, const std::vector<std::string_view>* sections,
               const LongLineHandler& tellLongLine)
        : handle_(handle), sections_(sections), tellLongLine_(tellLongLine) {
        enterSection({});
    }

    // Parses the whole lines of `text` and keeps the rest for the next call;
    // false once the handler has stopped the reading.
    bool feed(std::string_view text) {
        while (!text.empty()) {
            if (inLine_) {
                const char* lineFeed = find(text, '\n');
                const std::size_t length = lineFeed ? lineFeed - text.data() : text.size();
                if (!skippingLine_) {
                    gather(text.substr(0, length));
                }
                if (!lineFeed) {
                    return true;
                }
                text.remove_prefix(length + 1);
                inLine_ = false;
                if (!skippingLine_ && !parseLine(gatheredLine(true))) {
                    return false;
                }
                continue;
            }
            if (sections_ && !inSection_ && !skipToPossibleHeader(text)) {
                return true;
            }
            const char* lineFeed = find(text, '\n');
            if (!lineFeed) {
                beginGathering(text);
                return true;
            }
            const std::string_view bytes = text.substr(0, lineFeed - text.data());
            text.remove_prefix(bytes.size() + 1);
            if (!parseLine(wholeLine(bytes))) {
                return false;
            }
        }
        return true;
    }

    // The last line, which needs no line feed.
    void finish() {
        if (inLine_ && !skippingLine_) {
            parseLine(gatheredLine(false));
        }
    }

  private:
    // A line's text: up to a null character, which ends it, else without
    // the CR of a CR LF.
    struct Line {
        std::string_view kept; // the whole text or, when too long, its start
        bool tooLong;
        char last; // the text's last byte
    };

    static Line lineOf(std::string_view text, std::size_t length, char last) {
        return Line{text, length > settingsLineLimit, last};
    }

    static Line wholeLine(std::string_view bytes) {
        if (const char* null = find(bytes, '\0')) {
            bytes = bytes.substr(0, null - bytes.data());
        } else if (!bytes.empty() && bytes.back() == '\r') {
            bytes.remove_suffix(1);
        }
        return lineOf(bytes, bytes.size(), bytes.empty() ? '\0' : bytes.back());
    }

    Line gatheredLine(bool endedByLineFeed) const {
        const bool crLf = endedByLineFeed && !cut_ && gathered_ > 0 && tail_[1] == '\r';
        const std::size_t length = crLf ? gathered_ - 1 : gathered_;
        const char last = crLf ? tail_[0] : tail_[1];
        return lineOf(std::string_view(partial_).substr(0, length), length, length ? last : '\0');
    }

    void beginGathering(std::string_view bytes) {
        partial_.clear();
        gathered_ = 0;
        cut_ = false;
        inLine_ = true;
        skippingLine_ = false;
        gather(bytes);
    }

    // Keeps as much of the line's start as the limit allows, and its last
    // two bytes, which tell a CR LF and a header's "]". A null character
    // ends a line's text, so nothing after one is kept: a file of nulls
    // takes no memory.
    void gather(std::string_view bytes) {
        if (cut_) {
            return;
        }
        if (const char* null = find(bytes, '\0')) {
            bytes = bytes.substr(0, null - bytes.data());
            cut_ = true;
        }
        if (bytes.empty()) {
            return;
        }
        gathered_ += bytes.size();
        const std::size_t room = settingsLineLimit - partial_.size();
        partial_.append(bytes.data(), std::min(room, bytes.size()));
        tail_[0] = bytes.size() >= 2 ? bytes[bytes.size() - 2] : tail_[1];
        tail_[1] = bytes.back();
    }

    bool parseLine(const Line& line) {
        ++lineNumber_;
        const std::string_view text = line.kept;
        if (line.tooLong) {
            if (tellLongLine_) {
                tellLongLine_(lineNumber_);
            }
            if (text.front() == '[' && line.last == ']') {
                inSection_ = false; // a header whose name was cut matches none
            }
            return true;
        }
        if (text.empty() || text.front() == '#') {
            return true;
        }
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            enterSection(text.substr(1, text.size() - 2));
            return true;
        }
        if (!inSection_) {
            return true;
        }
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            return handle_(sectionName_, text, text);
        }
        return handle_(sectionName_, text.substr(0, equals), text.substr(equals + 1));
    }

    void enterSection(std::string_view name) {
        if (!sections_) {
            section_.assign(name);
            sectionName_ = section_;
            inSection_ = true;
            return;
        }
        inSection_ = false;
        for (const std::string_view wanted : *sections_) {
            if (wanted == name) {
                sectionName_ = wanted;
                inSection_ = true;
                return;
            }
        }
    }

    // Moves `text`, which starts a line, to the next line that may begin a
    // wanted section. False when there is none: the text is used up, and a
    // line it leaves unended is skipped to its end.
    bool skipToPossibleHeader(std::string_view& text) {
        const char* const end = text.data() + text.size();
        const char* line = text.data();
        for (;;) {
            if (*line == '[' && mayBeginWantedSection(std::string_view(line, end - line))) {
                text = std::string_view(line, end - line);
                return true;
            }
            const char* bracket = line + 1;
            for (;;) {
                bracket = static_cast<const char*>(std::memchr(bracket, '[', end - bracket));
                if (!bracket) {
                    inLine_ = skippingLine_ = end[-1] != '\n';
                    text = {};
                    return false;
                }
                if (bracket[-1] == '\n') {
                    break;
                }
                ++bracket;
            }
            line = bracket;
        }
    }

    // Whether `rest`, which starts with the "[" that starts a line, may
    // begin "[NAME]" for a wanted name, as far as its bytes tell. The line
    // is then parsed as any other, which settles it.
    bool mayBeginWantedSection(std::string_view rest) const {
        const std::string_view seen = rest.substr(1);
        for (const std::string_view name : *sections_) {
            // Byte by byte: names are short and most differ at once, where
            // a call to memcmp would cost more than the comparing.
            const std::size_t compared = std::min(seen.size(), name.size());
            std::size_t same = 0;
            while (same < compared && seen[same] == name[same]) {
                ++same;
            }
            if (same < compared) {
                continue;
            }
            if (seen.size() <= name.size() + 1) {
                if (seen.size() <= name.size() || seen.back() == ']') {
                    return true; // the chunk ends before the line tells
                }
                continue;
            }
            const char after = seen[name.size() + 1];
            if (seen[name.size()] == ']' && (after == '\n' || after == '\r' || after == '\0')) {
                return true;
            }
        }
        return false;
    }

    const EntryHandler& handle_;
    const std::vector<std::string_view>* sections_;
    const LongLineHandler& tellLongLine_;
    std::string section_;          // the current section's name, when every one is wanted
    std::string_view sectionName_; // the name entries are handed on with
    bool inSection_ = false;       // the current section's entries are handed on
    std::size_t lineNumber_ = 0;   // of lines parsed, when every line is
    bool inLine_ = false;          // a line began in an earlier chunk
    bool skippingLine_ = false;    // and is of no interest
    std::string partial_;          // its first bytes
    std::size_t gathered_ = 0;     // its length so far
    char tail_[2] = {};            // its last two bytes
    bool cut_ = false;             // it met a null character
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

// Most settings files fit in one small read. Larger ones are read in large
// chunks from the heap: every page of a large buffer on the stack would be
// touched at each call, and each page costs the start-up a fault.
void parseText(const SettingsReader& read, LineParser& lines) {
    SettingsTextDecoder decoder;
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
            largeChunk.resize(largeChunkSize);
            buffer = largeChunk.data();
            size = largeChunk.size();
        }
    }
}

} // namespace

void parseSettings(const SettingsReader& read, const EntryHandler& handle,
                   const LongLineHandler& tellLongLine) {
    LineParser lines(handle, nullptr, tellLongLine);
    parseText(read, lines);
}

void parseSections(const SettingsReader& read, const std::vector<std::string_view>& sections,
                   const EntryHandler& handle) {
    const LongLineHandler untold;
    LineParser lines(handle, &sections, untold);
    parseText(read, lines);
}

} // namespace tiltrun
