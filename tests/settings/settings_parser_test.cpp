#include "settings/settings_parser.h"
#include "tests/support/text_reader.h"

#include <gtest/gtest.h>

namespace tiltrun {
namespace {

// The entries of the text, one "[section] key=value" line each.
std::string entriesOf(std::string_view text, std::size_t chunkSize = 1 << 16) {
    std::string entries;
    parseSettings(testing::textReader(text, chunkSize), [&entries](std::string_view section,
                                                                   std::string_view key,
                                                                   std::string_view value) {
        entries +=
            "[" + std::string(section) + "] " + std::string(key) + "=" + std::string(value) + "\n";
        return true;
    });
    return entries;
}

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

} // namespace
} // namespace tiltrun
