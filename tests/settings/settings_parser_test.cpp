// The parser and the scan, over text in memory.
#include "settings/settings_parser.h"
#include "tests/support/text_reader.h"

#include <gtest/gtest.h>

namespace tiltrun {
namespace {

// Adds one "[section] key=value" line to `entries` for each entry.
EntryHandler listInto(std::string& entries) {
    return [&entries](std::string_view section, std::string_view key, std::string_view value) {
        entries +=
            "[" + std::string(section) + "] " + std::string(key) + "=" + std::string(value) + "\n";
        return true;
    };
}

std::string entriesOf(std::string_view text, std::size_t chunkSize = 1 << 16) {
    std::string entries;
    parseSettings(testing::textReader(text, chunkSize), listInto(entries));
    return entries;
}

// The entries and the numbers of the lines too long to keep.
std::string entriesAndLongLinesOf(std::string_view text, std::size_t chunkSize) {
    std::string entries;
    parseSettings(testing::textReader(text, chunkSize), listInto(entries),
                  [&entries](const SettingsLine& line) {
                      if (line.kind == SettingsLine::Kind::tooLong) {
                          entries += "long " + std::to_string(line.number) + "\n";
                      }
                  });
    return entries;
}

// The entries of the named sections alone, one line each, in file order.
std::string entriesIn(std::string_view text, const std::vector<std::string_view>& sections,
                      std::size_t chunkSize) {
    std::string entries;
    parseSections(testing::textReader(text, chunkSize), sections, listInto(entries));
    return entries;
}

// The lines of `entries` filed under one of `sections`.
std::string linesIn(const std::string& entries, const std::vector<std::string_view>& sections) {
    std::string kept;
    std::size_t start = 0;
    while (start < entries.size()) {
        const std::size_t end = entries.find('\n', start) + 1;
        const std::string_view line(entries.data() + start, end - start);
        for (const std::string_view section : sections) {
            if (line.substr(0, section.size() + 3) == "[" + std::string(section) + "] ") {
                kept += line;
                break;
            }
        }
        start = end;
    }
    return kept;
}

const std::string tooLong(settingsLineLimit + 1, 'x');
const std::string longest(settingsLineLimit - 2, 'x'); // in a header, its brackets fill the line

// The same text read one byte at a time, so that every mark, surrogate pair
// and line end is split between chunks.
TEST(ParseSettings, DecodesTheTextWhateverTheChunks) {
    const std::pair<std::string, std::string> cases[] = {
        {"k=plain", "[] k=plain\n"},
        {"\xEF\xBB\xBFk=with mark", "[] k=with mark\n"},
        {"\xEF\xBBk=half a mark", "[] \xEF\xBBk=half a mark\n"},
        {"\xEF", "[] \xEF=\xEF\n"},
        {"k=a\r\nk=b\rc\r\r\n", "[] k=a\n[] k=b\rc\r\n"},
        {"k=\r", "[] k=\r\n"},
        {"k=caf\xE9 \xFF", "[] k=caf\xE9 \xFF\n"},
        {std::string("\xFF\xFE"
                     "k\0=\0\x16\x7E\x3D\xD8\x96\xDC\r\0\n\0",
                     16),
         "[] k=\xE7\xB8\x96\xF0\x9F\x92\x96\n"},
        {std::string("\xFF\xFE"
                     "k\0=\0\x00\xD8x\0",
                     10),
         "[] k=\xEF\xBF\xBDx\n"},
        {std::string("\xFE\xFF\0k\0=\x7E\x16\xDC\x00\xD8\x00", 12),
         "[] k=\xE7\xB8\x96\xEF\xBF\xBD\xEF\xBF\xBD\n"},
        {std::string("\xFE\xFF\0k\0=\0", 7), "[] k=\xEF\xBF\xBD\n"},
        {std::string("k=a\0b\r\nn=\0\r\n", 13), "[] k=a\n[] n=\n"},
        {std::string("k=a\r\0\n", 6), "[] k=a\r\n"},
    };
    for (const auto& [bytes, entries] : cases) {
        EXPECT_EQ(entriesOf(bytes), entries) << bytes;
        EXPECT_EQ(entriesOf(bytes, 1), entries) << bytes;
    }
}

// Each line as the observer is told it: number, kind and what it holds.
std::string linesToldOf(std::string_view text, std::size_t chunkSize) {
    std::string told;
    parseSettings(testing::textReader(text, chunkSize), {}, [&told](const SettingsLine& line) {
        constexpr const char* kinds[] = {"header", "entry", "long", "other"};
        told += std::to_string(line.number) + " " + kinds[static_cast<int>(line.kind)];
        if (line.kind == SettingsLine::Kind::header || line.kind == SettingsLine::Kind::entry) {
            told += " [" + std::string(line.section) + "]";
        }
        if (line.kind == SettingsLine::Kind::entry) {
            told += " " + std::string(line.key) + (line.assigns ? "=" : " without = ") +
                    std::string(line.value);
        }
        told += "\n";
    });
    return told;
}

// The numbers count every line, as an editor does, in UTF-16 as in UTF-8.
TEST(ParseSettings, TellsEachLineItsKindAndNumber) {
    const std::string utf16 = std::string("\xFF\xFE"
                                          "#\0\r\0\n\0[\0s\0]\0\n\0k\0=\0\x16\x7E\n\0",
                                          24);
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBFk=0\n\n# c\n[s]\r\nk=1\r\nexec marker\n[t]\nk=",
         "1 entry [] k=0\n2 other\n3 other\n4 header [s]\n5 entry [s] k=1\n"
         "6 entry [s] exec marker without = exec marker\n7 header [t]\n8 entry [t] k=\n"},
        {utf16, "1 other\n2 header [s]\n3 entry [s] k=\xE7\xB8\x96\n"},
        {"[s]\n[" + tooLong + "]\nk=1\n[t]\n" + tooLong + "\nk=2\n",
         "1 header [s]\n2 long\n3 other\n4 header [t]\n5 long\n6 entry [t] k=2\n"},
        {std::string("[s]\0x\nk=\0\n\n", 11), "1 header [s]\n2 entry [s] k=\n3 other\n"},
    };
    for (const auto& [text, told] : cases) {
        EXPECT_EQ(linesToldOf(text, SIZE_MAX), told) << text.substr(0, 12);
        EXPECT_EQ(linesToldOf(text, 1), told) << text.substr(0, 12);
    }
}

TEST(ParseSettings, AHandlerStopsTheReading) {
    std::string seen;
    std::size_t reads = 0;
    const std::string text = "[a]\nk=1\nk=2\n" + std::string(200000, '#') + "\n[b]\nk=3\n";
    const SettingsReader read = testing::textReader(text);
    parseSettings(
        [&](char* buffer, std::size_t size) {
            ++reads;
            return read(buffer, size);
        },
        [&](std::string_view, std::string_view, std::string_view value) {
            seen += value;
            return value != "2";
        });
    EXPECT_EQ(seen, "12");
    EXPECT_EQ(reads, 1u);
}

// A line longer than the limit gives no entry, and a header that long
// begins a section that no entry is taken from, whatever the chunks.
TEST(ParseSettings, LinesLongerThanTheLimitGiveNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"[s]\nk=" + tooLong + "\nnext=1\n", "long 2\n[s] next=1\n"},
        {"[s]\n#" + tooLong + "\nk=" + longest + "\n", "long 2\n[s] k=" + longest + "\n"},
        {"[" + longest + "]\r\nk=1\n", "[" + longest + "] k=1\n"},
        {"[s]\n[" + tooLong + "]\nk=1\n[t]\nk=2", "long 2\n[t] k=2\n"},
        {"[s]\n[" + tooLong + "]\r\nk=1\n", "long 2\n"},
        {"[s]\n[" + tooLong + "]" + std::string(1, '\0') + "\nk=1\n", "long 2\n"},
        // Not headers: the section goes on.
        {"[s]\n[" + tooLong + "\nk=1\n", "long 2\n[s] k=1\n"},
        {"[s]\n[" + tooLong + "]\r\r\nk=1\n", "long 2\n[s] k=1\n"},
        {"[s]\n" + tooLong + "]\nk=1\n", "long 2\n[s] k=1\n"},
        // A null character ends the line's text before the limit.
        {"[s]\nk=1" + std::string(1, '\0') + tooLong + "\n", "[s] k=1\n"},
        {"[s]\nk=" + tooLong, "long 2\n"},
    };
    for (const auto& [text, entries] : cases) {
        for (std::size_t chunkSize : {std::size_t(1) << 20, std::size_t(4093), std::size_t(7)}) {
            EXPECT_EQ(entriesAndLongLinesOf(text, chunkSize), entries)
                << text.substr(0, 10) << " in chunks of " << chunkSize;
        }
    }
}

// Reading only some sections gives what reading all of them gives, filed
// under those sections, whatever falls where a chunk ends.
TEST(ParseSections, GivesTheEntriesOfTheWholeReading) {
    const std::vector<std::string_view> sections = {"s", "", "sec"};
    const std::string texts[] = {
        "k=before\n[t]\nk=1\n[s]\nk=2\n[t]\nk=3\n[s]\nk=4\n",
        "[t]\n[s]x\nk=1\n[s]\r\nk=2\n[s]\r\r\nk=3\n [s]\nk=4\n#[s]\nk=5\n[[s]]\nk=6\n",
        std::string("[t]\n[s]\0junk\nk=1\n[t]\n[s\0]\nk=2\n[se]\nk=3\n[sec]\nk=4\n", 50),
        "[t]\nk=1\n[s]",
        "[t]\nk=1\n[s]\r",
        "[t]\n[s\nk=1\n[]\nk=2\n[s]]\nk=3\n[\nk=4\n]\n",
        "[t]\nk=[s]\nk=[s]\n\n[s]\n\nk=1\n\n[t]\n[\n[s]\n",
        "[t]\n[" + tooLong + "]\n[s]\nk=1\n[" + tooLong + "]\nk=2\n" + tooLong + "\n[sec]\nk=3",
        std::string("\xFF\xFE[\0t\0]\0\n\0[\0s\0]\0\n\0k\0=\0\x16\x7E\n\0", 24),
        "\xEF\xBB\xBF[s]\nk=1\n",
    };
    for (const std::string& text : texts) {
        const std::string whole = linesIn(entriesOf(text), sections);
        for (std::size_t chunkSize : {std::size_t(1) << 20, std::size_t(1), std::size_t(2),
                                      std::size_t(3), std::size_t(5)}) {
            EXPECT_EQ(entriesIn(text, sections, chunkSize), whole)
                << text.substr(0, 40) << " in chunks of " << chunkSize;
        }
    }
    EXPECT_EQ(entriesIn(texts[0], {"t"}, 3), "[t] k=1\n[t] k=3\n");
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// Outside the wanted sections the reading looks for one byte of each name,
// or for "[" where those are common, choosing again where the text changes:
// whatever the text is made of, no header is missed and no near miss taken.
TEST(ParseSections, FindsTheHeadersWhateverTheTextIsMadeOf) {
    const std::vector<std::string_view> sections = {"portrait", "landscape", "screen"};
    const std::string rare = repeated("[s1]\nkey=value 1\n", 2000);
    const std::string nearMisses =
        repeated("[portrait]x\n[landscape] \n[screen\nx[screen]\n[Portrait]\n[portrai]\n", 500);
    const std::string nameBytes = repeated("portraitlandscapescreen[]", 3000);
    const std::string texts[] = {
        rare + "[portrait]\nexec=1\n" + rare + "[screen]\r\noutput=2\n",
        rare + nearMisses + "[landscape]\nexec=3\n" + nearMisses + "[portrait]\nexec=4\n",
        nearMisses + rare + "[screen]\noutput=5\n[t]\nk=6\n" + rare + "[portrait]",
        nameBytes + "\n[portrait]\nexec=7\n" + nameBytes + "[landscape]\nexec=8\n",
        rare + nameBytes + "\n[landscape]" + std::string(1, '\0') + "junk\nexec=9\n",
        "[portrait]\nexec=10\n" + rare + "[screen]\n" + rare + "\n[portrait]\nexec=11\n",
    };
    for (const std::string& text : texts) {
        const std::string whole = linesIn(entriesOf(text), sections);
        ASSERT_FALSE(whole.empty());
        for (std::size_t chunkSize : {std::size_t(1) << 20, std::size_t(65536), std::size_t(4093),
                                      std::size_t(9), std::size_t(1)}) {
            EXPECT_EQ(entriesIn(text, sections, chunkSize), whole)
                << text.substr(0, 40) << " in chunks of " << chunkSize;
        }
    }
}

} // namespace
} // namespace tiltrun
