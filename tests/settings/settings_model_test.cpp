// The model's lookups, updates and LookupError messages.
#include "settings/settings_file.h"
#include "tests/support/describe_model.h"
#include "tests/support/fake_platform.h"

#include <functional>
#include <gtest/gtest.h>

namespace tiltrun {
namespace {

using testing::describeSections;

class SettingsModelTest : public ::testing::Test {
  protected:
    SettingsModelTest() { fake::fakePlatform() = {}; }
    SettingsFile settings{"/nowhere/settings.ini"};
};

std::string lookupMessage(const std::function<void()>& lookup) {
    try {
        lookup();
    } catch (const LookupError& error) {
        return error.message;
    }
    return "(nothing raised)";
}

TEST_F(SettingsModelTest, AddEntryAppendsInOrderAndMergesSectionsOfOneName) {
    settings.addEntry("b", "k", "1");
    settings.addEntry("a", "k", "2");
    settings.addEntry("b", "k", "3");
    settings.addEntry("", "", "");
    EXPECT_EQ(describeSections(settings.sections()), "section \"b\"\n"
                                                     "  \"k\" = \"1\"\n"
                                                     "  \"k\" = \"3\"\n"
                                                     "section \"a\"\n"
                                                     "  \"k\" = \"2\"\n"
                                                     "section \"\"\n"
                                                     "  \"\" = \"\"\n");
}

TEST_F(SettingsModelTest, GetValueFindsTheFirstOfDuplicateKeysAndEmptyNames) {
    settings.addEntry("s", "k", "first");
    settings.addEntry("s", "k", "second");
    settings.addEntry("", "", "empty names");
    settings.addEntry("s", "empty", "");
    EXPECT_EQ(settings.getValue("s", "k"), "first");
    EXPECT_EQ(settings.getValue("", ""), "empty names");
    EXPECT_EQ(settings.getValue("s", "empty"), "");
    EXPECT_EQ(&settings.findKey(settings.findSection("s").entries, "k"),
              &settings.sections()[0].entries[0]);
}

TEST_F(SettingsModelTest, SetValueReplacesTheFirstMatchOrAppends) {
    settings.addEntry("s", "k", "first");
    settings.addEntry("s", "k", "second");
    settings.addEntry("s", "other", "x");
    settings.setValue("s", "k", "replaced");
    settings.setValue("s", "new", "appended");
    settings.setValue("t", "k", "new section");
    EXPECT_EQ(describeSections(settings.sections()), "section \"s\"\n"
                                                     "  \"k\" = \"replaced\"\n"
                                                     "  \"k\" = \"second\"\n"
                                                     "  \"other\" = \"x\"\n"
                                                     "  \"new\" = \"appended\"\n"
                                                     "section \"t\"\n"
                                                     "  \"k\" = \"new section\"\n");
}

// Names and keys compare as code units: no case folding, no trimming, no
// prefix matches.
TEST_F(SettingsModelTest, LookupsAreExactAndRaiseTheirMessages) {
    settings.addEntry("landscape", "exec ", "x");
    struct Case {
        std::string section;
        std::string key;
        std::string message;
    };
    const Case cases[] = {
        {"Landscape", "exec ", "セクション[Landscape]が見つかりません。"},
        {"landscap", "exec ", "セクション[landscap]が見つかりません。"},
        {"landscape ", "exec ", "セクション[landscape ]が見つかりません。"},
        {"landscape", "exec", "キー[exec]が見つかりません。"},
        {"landscape", "Exec ", "キー[Exec ]が見つかりません。"},
        {"landscape", "", "キー[]が見つかりません。"},
    };
    for (const Case& lookup : cases) {
        EXPECT_EQ(lookupMessage([&] { settings.getValue(lookup.section, lookup.key); }),
                  lookup.message);
    }
    EXPECT_EQ(settings.sections().size(), 1u);
}

TEST_F(SettingsModelTest, FindOrAddSectionAddsOnlyWhenAskedTo) {
    EXPECT_EQ(lookupMessage([&] { settings.findOrAddSection("s", false); }),
              "セクション[s]が見つかりません。");
    EXPECT_TRUE(settings.sections().empty());
    EXPECT_TRUE(settings.findOrAddSection("s", true).empty());
    settings.findOrAddSection("s", false).push_back(SettingsEntry{"k", "v"});
    EXPECT_EQ(describeSections(settings.sections()), "section \"s\"\n  \"k\" = \"v\"\n");
}

TEST_F(SettingsModelTest, ManySectionsKeepTheirOrderAndAreFoundByName) {
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 500; ++i) {
            settings.addEntry("s" + std::to_string(i), "k", "v");
        }
    }
    ASSERT_EQ(settings.sections().size(), 500u);
    for (std::size_t i = 0; i < 500; ++i) {
        const std::string name = "s" + std::to_string(i);
        EXPECT_EQ(&settings.findSection(name), &settings.sections()[i]);
        EXPECT_EQ(settings.sections()[i].entries.size(), 2u);
    }
    EXPECT_EQ(lookupMessage([&] { settings.findSection("s500"); }),
              "セクション[s500]が見つかりません。");
}

TEST_F(SettingsModelTest, MessagesCarryLongNamesWhole) {
    const std::string longName(5000, 'n');
    EXPECT_EQ(lookupMessage([&] { settings.getValue(longName, "exec"); }),
              "セクション[" + longName + "]が見つかりません。");
}

TEST_F(SettingsModelTest, ChangesStayInMemoryUntilSaved) {
    fake::fakePlatform().files["/s.ini"] = "[s]\nk=old\n";
    {
        SettingsFile loaded("/s.ini");
        loaded.setValue("s", "k", "new");
        loaded.addEntry("t", "k", "v");
        EXPECT_FALSE(loaded.needsWrite());
    }
    EXPECT_EQ(fake::fakePlatform().files["/s.ini"], "[s]\nk=old\n");
}

} // namespace
} // namespace tiltrun
