// Splitting parameters into words.
#include "platform/posix/shell_words.h"

#include <gtest/gtest.h>

namespace tiltrun::platform::posix {
namespace {

using Words = std::vector<std::string>;

// Touching pieces join into one word, so a"b"'c'd is abcd, while empty quotes still make an empty
// word. Inside double quotes a backslash stays unless it stands before a character such as a
// quote, backslash, dollar or line end.
TEST(SplitShellWords, SplitsAsAShellDoesWithoutExpanding) {
    const std::pair<std::string, Words> cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"a  b\tc\nd", {"a", "b", "c", "d"}},
        {"'My Book.pdf' \"two words\"", {"My Book.pdf", "two words"}},
        {"a\"b\"'c'd", {"abcd"}},
        {"\"\" ''", {"", ""}},
        {"'a\\b \"c\"'", {"a\\b \"c\""}},
        {"\"a\\b \\\" \\\\ \\$ '\"", {"a\\b \" \\ $ '"}},
        {"a\\ b \\'c\\\\", {"a b", "'c\\"}},
        {"line\\\ncontinued", {"linecontinued"}},
        {"\"line\\\ncontinued\"", {"linecontinued"}},
        {"trailing\\", {"trailing\\"}},
        {"$HOME *.txt `id` $(id) ~ a;b|c>d &",
         {"$HOME", "*.txt", "`id`", "$(id)", "~", "a;b|c>d", "&"}},
        {"--size=\"10 px\"", {"--size=10 px"}},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(splitShellWords(text), std::optional<Words>(words)) << text;
    }
}

// An open quote gives no value at all, unlike blank text, which gives an empty list. In the last
// text the backslash escapes the second quote, so nothing closes the first.
TEST(SplitShellWords, RefusesAnOpenQuote) {
    for (const char* text : {"'open", "\"open", "a 'b\" c", "\"a\\\""}) {
        EXPECT_EQ(splitShellWords(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace tiltrun::platform::posix
