// The settings format read: the byte-order marks, lines and their kinds,
// and the scan that looks only for the wanted headers outside their sections.
#include "settings/settings_parser.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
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

// Finds, outside the wanted sections, the next line that may begin one.
// Each wanted header "[NAME]" is looked for with memchr by one of its bytes,
// the one seen least in a sample of the text: where that byte is rare, the
// cost grows with the bytes read and not with the lines, however short they
// are. Where the sample holds each name's every byte more often than "[",
// one memchr for "[" serves all the names instead. A chunk that stops more
// often than its sample foretold has the bytes chosen again from its own.
class HeaderScan {
  public:
    explicit HeaderScan(const std::vector<std::string_view>& names) {
        for (const std::string_view name : names) {
            headers_.push_back(Header{"[" + std::string(name) + "]", 0, nullptr});
            longestHeader_ = std::max(longestHeader_, headers_.back().text.size());
        }
    }

    // Starts a chunk of text; the positions found before are forgotten.
    void beginChunk(std::string_view text) {
        if (text.empty()) {
            return;
        }
        if (!sampled_ || stops_ > 2 * expectedStops_ + scanned_ / 1024) {
            choose(text.substr(0, sampleSize));
        }
        stops_ = 0;
        scanned_ = text.size();
        expectedStops_ = stopsInSample_ * text.size() / sampleSize;
        end_ = text.data() + text.size();
        nextBracket_ = nullptr;
        for (Header& header : headers_) {
            header.next = nullptr;
        }
    }

    // The first position from `from` to the chunk's end that begins a line
    // that may be a wanted header, as far as the chunk tells: one whose
    // header fits in the chunk, or the chunk's unended last line when it
    // begins like one. The chunk's end when there is none. `from` begins a
    // line when `atLineStart`, else it lies within one.
    const char* next(const char* from, bool atLineStart) {
        const char* first = end_;
        if (byBracket_) {
            if (!nextBracket_ || nextBracket_ < from) {
                nextBracket_ = findByBracket(from, atLineStart);
            }
            first = nextBracket_;
        } else {
            for (Header& header : headers_) {
                if (!header.next || header.next < from) {
                    header.next = findByProbe(header, from, atLineStart);
                }
                first = std::min(first, header.next);
            }
        }
        return first != end_ ? first : startOfHeaderAtEnd(from, atLineStart);
    }

  private:
    // A few pages' worth of text tells common bytes from rare ones.
    static constexpr std::size_t sampleSize = 4096;
    // What one stop of memchr costs, in bytes it could have scanned meanwhile.
    static constexpr std::size_t stopCost = 64;

    struct Header {
        std::string text;  // "[NAME]"
        std::size_t probe; // the position in it of the byte memchr looks for
        const char* next;  // the next one found in the chunk, when looked for
    };

    void choose(std::string_view sample) {
        std::array<std::size_t, 256> counts{};
        for (const char byte : sample) {
            ++counts[static_cast<unsigned char>(byte)];
        }
        const auto countOf = [&counts](char byte) {
            return counts[static_cast<unsigned char>(byte)];
        };
        std::size_t probeStops = 0;
        for (Header& header : headers_) {
            for (std::size_t i = 0; i < header.text.size(); ++i) {
                if (countOf(header.text[i]) < countOf(header.text[header.probe])) {
                    header.probe = i;
                }
            }
            probeStops += countOf(header.text[header.probe]);
        }
        // A pass over the text for each name, or one for all of them.
        const std::size_t byProbes = headers_.size() * sample.size() + stopCost * probeStops;
        const std::size_t byBracket = sample.size() + stopCost * countOf('[');
        byBracket_ = byBracket < byProbes;
        stopsInSample_ = (byBracket_ ? countOf('[') : probeStops) * sampleSize / sample.size();
        sampled_ = true;
    }

    bool startsLine(const char* candidate, const char* from, bool atLineStart) const {
        return candidate == from ? atLineStart : candidate[-1] == '\n';
    }

    // Whether a whole header line "[NAME]" begins at `candidate`, which
    // starts a line; a header cut by the chunk's end is not. Byte by byte:
    // names are short and most differ at once, where a call to memcmp would
    // cost more than the comparing.
    bool isHeaderAt(const char* candidate, const Header& header) const {
        const std::size_t length = header.text.size();
        const std::size_t left = static_cast<std::size_t>(end_ - candidate);
        if (left < length || (left > length && !endsHeaderLine(candidate[length]))) {
            return false;
        }
        for (std::size_t i = 0; i < length; ++i) {
            if (candidate[i] != header.text[i]) {
                return false;
            }
        }
        return true;
    }

    static bool endsHeaderLine(char byte) { return byte == '\n' || byte == '\r' || byte == '\0'; }

    // The first whole header line of that name, or the chunk's end.
    const char* findByProbe(const Header& header, const char* from, bool atLineStart) {
        const std::size_t length = header.text.size();
        if (static_cast<std::size_t>(end_ - from) < length) {
            return end_;
        }
        const char* const lastStart = end_ - length;
        for (const char* candidate = from;; ++candidate) {
            const void* hit = std::memchr(candidate + header.probe, header.text[header.probe],
                                          static_cast<std::size_t>(lastStart - candidate) + 1);
            if (!hit) {
                return end_;
            }
            candidate = static_cast<const char*>(hit) - header.probe;
            if (startsLine(candidate, from, atLineStart) && isHeaderAt(candidate, header)) {
                return candidate;
            }
            ++stops_;
            if (candidate == lastStart) {
                return end_;
            }
        }
    }

    // The first whole header line of any name, or the chunk's end.
    const char* findByBracket(const char* from, bool atLineStart) {
        for (const char* candidate = from;; ++candidate) {
            candidate = static_cast<const char*>(
                std::memchr(candidate, '[', static_cast<std::size_t>(end_ - candidate)));
            if (!candidate) {
                return end_;
            }
            if (startsLine(candidate, from, atLineStart)) {
                for (const Header& header : headers_) {
                    if (isHeaderAt(candidate, header)) {
                        return candidate;
                    }
                }
            }
            ++stops_;
        }
    }

    // Where the chunk's last line begins, when it is the start of a wanted
    // header that the next chunk may complete; else the chunk's end. Only a
    // line shorter than the longest header can be one.
    const char* startOfHeaderAtEnd(const char* from, bool atLineStart) const {
        const std::size_t window = std::min(longestHeader_, static_cast<std::size_t>(end_ - from));
        const char* lastLine = end_;
        while (lastLine > end_ - window && lastLine[-1] != '\n') {
            --lastLine;
        }
        if (lastLine == end_ || (lastLine == from ? !atLineStart : lastLine[-1] != '\n')) {
            return end_;
        }
        const std::string_view rest(lastLine, static_cast<std::size_t>(end_ - lastLine));
        for (const Header& header : headers_) {
            if (rest.size() < header.text.size() &&
                header.text.compare(0, rest.size(), rest) == 0) {
                return lastLine;
            }
        }
        return end_;
    }

    std::vector<Header> headers_;
    std::size_t longestHeader_ = 0;
    bool sampled_ = false;
    bool byBracket_ = false;            // one memchr for "[" serves every name
    std::size_t stopsInSample_ = 0;     // how often the chosen memchr stopped there, per sampleSize
    const char* end_ = nullptr;         // of the chunk
    const char* nextBracket_ = nullptr; // when looked for by "["
    std::size_t scanned_ = 0;           // the chunk's size
    std::size_t expectedStops_ = 0;     // in it, as the sample foretells
    std::size_t stops_ = 0;             // in it so far, at no header
};

// Splits text into lines and hands each entry line on. A line that spans
// chunks is gathered in `partial_`, as much of it as is kept.
class LineParser {
  public:
    // `sections` names the sections whose entries are handed on; without
    // it, every section's are.
    LineParser(const EntryHandler& handle, const std::vector<std::string_view>* sections,
               const LineObserver& observe)
        : handle_(handle), sections_(sections), observe_(observe) {
        if (sections_) {
            scan_.emplace(*sections_);
        }
        enterSection({});
    }

    // Parses the whole lines of `text` and keeps the rest for the next call;
    // false once the handler has stopped the reading.
    bool feed(std::string_view text) {
        if (scan_) {
            scan_->beginChunk(text);
        }
        while (!text.empty()) {
            if (inLine_ && !skippingLine_) {
                const char* lineFeed = find(text, '\n');
                const std::size_t length =
                    lineFeed ? static_cast<std::size_t>(lineFeed - text.data()) : text.size();
                gather(text.substr(0, length));
                if (!lineFeed) {
                    return true;
                }
                text.remove_prefix(length + 1);
                inLine_ = false;
                if (!parseLine(gatheredLine(true))) {
                    return false;
                }
                continue;
            }
            if (scan_ && !inSection_ && !skipToPossibleHeader(text)) {
                return true;
            }
            const char* lineFeed = find(text, '\n');
            if (!lineFeed) {
                beginGathering(text);
                return true;
            }
            const std::string_view bytes =
                text.substr(0, static_cast<std::size_t>(lineFeed - text.data()));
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
        if (const std::size_t null = bytes.find('\0'); null != std::string_view::npos) {
            bytes = bytes.substr(0, null);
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
        if (const std::size_t null = bytes.find('\0'); null != std::string_view::npos) {
            bytes = bytes.substr(0, null);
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
            tell(SettingsLine::Kind::tooLong);
            if (text.front() == '[' && line.last == ']') {
                inSection_ = false; // a header whose name was cut matches none
            }
            return true;
        }
        if (text.empty() || text.front() == '#') {
            tell(SettingsLine::Kind::other);
            return true;
        }
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            enterSection(text.substr(1, text.size() - 2));
            tell(SettingsLine::Kind::header, sectionName_);
            return true;
        }
        if (!inSection_) {
            tell(SettingsLine::Kind::other);
            return true;
        }
        const std::size_t equals = text.find('=');
        const bool assigns = equals != std::string_view::npos;
        const std::string_view key = text.substr(0, equals);
        const std::string_view value = assigns ? text.substr(equals + 1) : text;
        tell(SettingsLine::Kind::entry, sectionName_, key, value, assigns);
        return !handle_ || handle_(sectionName_, key, value);
    }

    void tell(SettingsLine::Kind kind, std::string_view section = {}, std::string_view key = {},
              std::string_view value = {}, bool assigns = true) const {
        if (observe_) {
            observe_(SettingsLine{kind, lineNumber_, section, key, value, assigns});
        }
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

    // Moves `text` to the next line that may begin a wanted section. False
    // when there is none: the text is used up, and a line it leaves unended
    // is skipped to its end.
    bool skipToPossibleHeader(std::string_view& text) {
        const char* const end = text.data() + text.size();
        const char* header = scan_->next(text.data(), !inLine_);
        if (header == end) {
            inLine_ = skippingLine_ = end[-1] != '\n';
            text = {};
            return false;
        }
        inLine_ = skippingLine_ = false;
        text = std::string_view(header, static_cast<std::size_t>(end - header));
        return true;
    }

    const EntryHandler& handle_;
    const std::vector<std::string_view>* sections_;
    std::optional<HeaderScan> scan_; // when only some sections are wanted
    const LineObserver& observe_;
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
        const char32_t high = bigEndian ? first : second;
        const char32_t low = bigEndian ? second : first;
        const char32_t unit = (high << 8) | low;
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
// touched at each call, and each page costs the start-up a fault. Reads of
// more than 64 KiB measured slower, several times over in the kernel.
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
                   const LineObserver& observe) {
    LineParser lines(handle, nullptr, observe);
    parseText(read, lines);
}

void parseSections(const SettingsReader& read, const std::vector<std::string_view>& sections,
                   const EntryHandler& handle) {
    const LineObserver untold;
    LineParser lines(handle, &sections, untold);
    parseText(read, lines);
}

} // namespace tiltrun
