/*
 * Checks the way from a file's bytes to UTF-16 text and back. Decoding and encodeText accept
 * damaged input and put U+FFFD where UTF-8 can't be read or written, while toUtf8 gives no value
 * instead.
 */
#include "platform/text_codec.h"

#include <gtest/gtest.h>

namespace tiltrun::platform {
namespace {

// The byte order mark picks the encoding and is dropped. Only a CR LF pair becomes LF; a lone CR
// stays. UTF-16 keeps a lone surrogate, but an odd last byte becomes U+FFFD.
TEST(DecodeText, HandlesEncodingsAndLineEnds) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"plain", u"plain"},
        {"\xEF\xBB\xBFwith bom", u"with bom"},
        {"a\r\nb\rc\r\r\n", u"a\nb\rc\r\n"},
        {"\xC3\xA9\xE7\xB8\xA6\xF0\x9F\x93\x96", u"é縦\U0001F4D6"},
        // Each byte that starts no well-formed sequence becomes U+FFFD.
        {"\x80", u"\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xE2\x82", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xFFok", u"\uFFFDok"},
        {std::string("\xFF\xFE"
                     "a\0\r\0\n\0\x16\x7E\x3D\xD8",
                     12),
         u"a\n\u7E16\xD83D"},
        {std::string("\xFE\xFF\0a\0\r\0\n\x7E\x16\0", 11), u"a\n\u7E16\uFFFD"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(decodeText(bytes), text) << bytes;
    }
}

TEST(EncodeText, WritesUtf8WithTheLineEndAsked) {
    EXPECT_EQ(encodeText(u"[s]\na=é\U0001F4D6\n", LineEnd::lf),
              "[s]\na=\xC3\xA9\xF0\x9F\x93\x96\n");
    // Each LF becomes CR LF whatever stands before it, so an existing CR LF ends up as CR CR LF.
    EXPECT_EQ(encodeText(u"[s]\na=\r\n", LineEnd::crlf), "[s]\r\na=\r\r\n");
    EXPECT_EQ(encodeText(u"lone \xD800 and \xDC00", LineEnd::lf),
              "lone \xEF\xBF\xBD and \xEF\xBF\xBD");
}

TEST(ToUtf8, RefusesLoneSurrogates) {
    EXPECT_EQ(toUtf8(u"/tmp/\U0001F4D6.ini"),
              std::optional<std::string>("/tmp/\xF0\x9F\x93\x96.ini"));
    EXPECT_EQ(toUtf8(u"/tmp/\xD800.ini"), std::nullopt);
    EXPECT_EQ(toUtf8(u"\xDC00\xD800"), std::nullopt);
}

} // namespace
} // namespace tiltrun::platform
