// The Win32 edge's text conversions and command-line reading, run on Linux.
#include "platform/win32/win32_text.h"

#include <gtest/gtest.h>

namespace tiltrun::platform::win32 {
namespace {

// A lone surrogate is written as three bytes like other units of its range, D800 as ED A0 80, so
// any of these names survives the round trip. DC00 before D800 is no pair and stays two units.
TEST(Win32Text, WideTextComesInAsWtf8AndGoesBackUnchanged) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"C:\\caf\u00E9\\\u7E26.ini", "C:\\caf\xC3\xA9\\\xE7\xB8\xA6.ini"},
        {u"\U0001F4D6", "\xF0\x9F\x93\x96"},
        {u"lone \xD800 high", "lone \xED\xA0\x80 high"},
        {u"lone \xDC00 low", "lone \xED\xB0\x80 low"},
        {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const auto& [wide, wtf8] : cases) {
        EXPECT_EQ(wtf8FromUtf16(wide), wtf8);
        EXPECT_EQ(utf16FromWtf8(wtf8), wide);
    }
}

// One U+FFFD for each maximal subpart of an ill-formed sequence, as in
// Table 3-8 of the Unicode standard.
TEST(Win32Text, IllFormedBytesBecomeOneReplacementEach) {
    // F4 90 gives separate replacements because 90 can't follow F4, while the cut-off E2 82 gives
    // one. decodeText's tests expect two for E2 82, so the expectations of the two decoders can't
    // be shared.
    const std::pair<std::string, std::u16string> cases[] = {
        {"caf\xE9.ini", u"caf\uFFFD.ini"},
        {"\x80\xBF", u"\uFFFD\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},
        {"\xE2\x82z", u"\uFFFDz"},
        {"\xF0\x9F\x93", u"\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"a\xF1\x80\x80\xE1\x80\xC2"
         "b",
         u"a\uFFFD\uFFFD\uFFFDb"},
        {"\xFF\xFE", u"\uFFFD\uFFFD"},
    };
    for (const auto& [bytes, wide] : cases) {
        EXPECT_EQ(utf16FromWtf8(bytes), wide) << bytes;
    }
}

// Blanks between the program name and the arguments go, but those at the end stay. A quoted name
// runs to its closing quote, so an unclosed one takes the whole line and leaves no arguments.
TEST(Win32Text, ArgumentsFollowTheProgramName) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"check.exe", u""},
        {u"check.exe  a b ", u"a b "},
        {u"\"C:\\my apps\\check.exe\"\t\"x y\"", u"\"x y\""},
        {u"\"C:\\unclosed a", u""},
    };
    for (const auto& [commandLine, arguments] : cases) {
        EXPECT_EQ(argumentsAfterProgramName(commandLine), arguments);
    }
}

// Backslashes count only before a quote: an even run is halved and the quote delimits, an odd run
// is halved and the quote is literal. So a\\\"b gives a\"b, and a\\\\"b c" gives a\\b c.
TEST(Win32Text, ParametersSplitAsCommandLineToArgvWSplitsThem) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"  ", {}},
        {"--mode \"two words\" x|y", {"--mode", "two words", "x|y"}},
        {"\"a b c\" d e", {"a b c", "d", "e"}},
        {"\"ab\\\"c\" \"\\\\\" d", {"ab\"c", "\\", "d"}},
        {"a\\\\\\b d\"e f\"g h", {"a\\\\\\b", "de fg", "h"}},
        {"a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
        {"a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
        {"\"\" x", {"", "x"}},
        {"\"\"\"q\"\"\"", {"\"q\""}},
        {"C:\\a\\ \"C:\\b c\\\\\"", {"C:\\a\\", "C:\\b c\\"}},
    };
    for (const auto& [parameters, arguments] : cases) {
        EXPECT_EQ(splitLikeCommandLineToArgv(parameters), arguments) << parameters;
    }
}

} // namespace
} // namespace tiltrun::platform::win32
