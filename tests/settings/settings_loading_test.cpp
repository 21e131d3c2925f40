#include "platform/text_codec.h"
#include "settings/settings_file.h"
#include "tests/support/describe_model.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tiltrun {
namespace {

using platform::fromUtf8;
using testing::describeSections;
using testing::fileBytes;

const std::string fixtures = TILTRUN_SOURCE_DIR "/tests/settings/loading/";

// Each fixture NAME.ini must load as the model written out in NAME.model.
class LoadingFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(LoadingFixture, GivesItsModel) {
    const std::string name = GetParam();
    SettingsFile settings(fromUtf8(fixtures + name + ".ini"));
    EXPECT_FALSE(settings.needsWrite());
    EXPECT_EQ(describeSections(settings.sections()), fileBytes(fixtures + name + ".model"));
}

INSTANTIATE_TEST_SUITE_P(Files, LoadingFixture,
                         ::testing::Values("basic", "empty", "comments_only", "no_final_newline",
                                           "before_first_header", "header_without_entries",
                                           "repeated_header", "duplicate_keys", "entry_forms",
                                           "header_forms", "hash_forms", "letter_case", "line_ends",
                                           "null_character", "utf8_bom", "invalid_utf8",
                                           "non_ascii", "utf16_little_endian", "utf16_big_endian"));

class LoadingTest : public ::testing::Test {
  protected:
    LoadingTest() {
        char pattern[] = "/tmp/tiltrun-loading-XXXXXX";
        directory = ::mkdtemp(pattern);
    }
    ~LoadingTest() override { std::system(("rm -rf '" + directory + "'").c_str()); }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = directory + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string directory;
};

TEST_F(LoadingTest, MissingFileSetsNeedsWrite) {
    SettingsFile settings(fromUtf8(directory + "/missing.ini"));
    EXPECT_TRUE(settings.needsWrite());
    EXPECT_TRUE(settings.sections().empty());
}

TEST_F(LoadingTest, LinesOfAnyLengthLoadWhole) {
    for (std::size_t length : {1023u, 1024u, 5000u}) {
        const std::string value(length - 2, 'v');
        SettingsFile settings(fromUtf8(write("long.ini", "[s]\nk=" + value + "\nnext=1\n")));
        EXPECT_EQ(describeSections(settings.sections()),
                  "section \"s\"\n  \"k\" = \"" + value + "\"\n  \"next\" = \"1\"\n")
            << length;
    }
}

TEST_F(LoadingTest, PathIsTakenVerbatim) {
    const std::string name = " \"quoted name\" .ini";
    SettingsFile settings(fromUtf8(write(name, "[s]\nk=v\n")));
    EXPECT_EQ(settings.path(), fromUtf8(directory + "/" + name));
    EXPECT_EQ(settings.getValue(u"s", u"k"), u"v");
}

TEST_F(LoadingTest, PathWithLoneSurrogateCountsAsMissing) {
    SettingsFile settings(fromUtf8(directory + "/") + u"\xD800.ini");
    EXPECT_TRUE(settings.needsWrite());
}

TEST_F(LoadingTest, ADirectoryAtThePathLoadsAsAnEmptyFile) {
    SettingsFile settings(fromUtf8(directory));
    EXPECT_FALSE(settings.needsWrite());
    EXPECT_TRUE(settings.sections().empty());
}

TEST(SettingsPathBeside, ReplacesAThreeCharacterExtensionOrAppendsOne) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\Program Files\\tiltrun.exe", u"C:\\Program Files\\tiltrun.ini"},
        {u"/opt/tiltrun/tiltrun", u"/opt/tiltrun/tiltrun.ini"},
        {u"/opt/tiltrun/tiltrun.bin", u"/opt/tiltrun/tiltrun.ini"},
        {u"/opt/tiltrun/tiltrun.x86_64", u"/opt/tiltrun/tiltrun.x86_64.ini"},
        {u"/opt/v1.0/run", u"/opt/v1.0/run.ini"},
        {u"/opt/v1.a/b", u"/opt/v1.a/b.ini"},
        {u"run", u"run.ini"},
    };
    for (const auto& [executable, settings] : cases) {
        EXPECT_EQ(settingsPathBeside(executable), settings);
    }
}

} // namespace
} // namespace tiltrun
