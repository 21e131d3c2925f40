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
    SettingsFile settings{u"/nowhere/settings.ini"};
};

std::u16string lookupMessage(const std::function<void()>& lookup) {
    try {
        lookup();
    } catch (const LookupError& error) {
        return error.message;
    }
    return u"(nothing raised)";
}

TEST_F(SettingsModelTest, AddEntryAppendsInOrderAndMergesSectionsOfOneName) {
    settings.addEntry(u"b", u"k", u"1");
    settings.addEntry(u"a", u"k", u"2");
    settings.addEntry(u"b", u"k", u"3");
    settings.addEntry(u"", u"", u"");
    EXPECT_EQ(describeSections(settings.sections()), "section \"b\"\n"
                                                     "  \"k\" = \"1\"\n"
                                                     "  \"k\" = \"3\"\n"
                                                     "section \"a\"\n"
                                                     "  \"k\" = \"2\"\n"
                                                     "section \"\"\n"
                                                     "  \"\" = \"\"\n");
}

TEST_F(SettingsModelTest, GetValueFindsTheFirstOfDuplicateKeysAndEmptyNames) {
    settings.addEntry(u"s", u"k", u"first");
    settings.addEntry(u"s", u"k", u"second");
    settings.addEntry(u"", u"", u"empty names");
    settings.addEntry(u"s", u"empty", u"");
    EXPECT_EQ(settings.getValue(u"s", u"k"), u"first");
    EXPECT_EQ(settings.getValue(u"", u""), u"empty names");
    EXPECT_EQ(settings.getValue(u"s", u"empty"), u"");
    EXPECT_EQ(&settings.findKey(settings.findSection(u"s").entries, u"k"),
              &settings.sections()[0].entries[0]);
}

TEST_F(SettingsModelTest, SetValueReplacesTheFirstMatchOrAppends) {
    settings.addEntry(u"s", u"k", u"first");
    settings.addEntry(u"s", u"k", u"second");
    settings.addEntry(u"s", u"other", u"x");
    settings.setValue(u"s", u"k", u"replaced");
    settings.setValue(u"s", u"new", u"appended");
    settings.setValue(u"t", u"k", u"new section");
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
    settings.addEntry(u"landscape", u"exec ", u"x");
    struct Case {
        std::u16string section;
        std::u16string key;
        std::u16string message;
    };
    const Case cases[] = {
        {u"Landscape", u"exec ", u"セクション[Landscape]が見つかりません。"},
        {u"landscap", u"exec ", u"セクション[landscap]が見つかりません。"},
        {u"landscape ", u"exec ", u"セクション[landscape ]が見つかりません。"},
        {u"landscape", u"exec", u"キー[exec]が見つかりません。"},
        {u"landscape", u"Exec ", u"キー[Exec ]が見つかりません。"},
        {u"landscape", u"", u"キー[]が見つかりません。"},
    };
    for (const Case& lookup : cases) {
        EXPECT_EQ(lookupMessage([&] { settings.getValue(lookup.section, lookup.key); }),
                  lookup.message);
    }
    EXPECT_EQ(settings.sections().size(), 1u);
}

TEST_F(SettingsModelTest, FindOrAddSectionAddsOnlyWhenAskedTo) {
    EXPECT_EQ(lookupMessage([&] { settings.findOrAddSection(u"s", false); }),
              u"セクション[s]が見つかりません。");
    EXPECT_TRUE(settings.sections().empty());
    EXPECT_TRUE(settings.findOrAddSection(u"s", true).empty());
    settings.findOrAddSection(u"s", false).push_back(SettingsEntry{u"k", u"v"});
    EXPECT_EQ(describeSections(settings.sections()), "section \"s\"\n  \"k\" = \"v\"\n");
}

TEST_F(SettingsModelTest, ManySectionsKeepTheirOrderAndAreFoundByName) {
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 500; ++i) {
            const std::string digits = std::to_string(i);
            settings.addEntry(u"s" + std::u16string(digits.begin(), digits.end()), u"k", u"v");
        }
    }
    ASSERT_EQ(settings.sections().size(), 500u);
    for (int i = 0; i < 500; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string name = u"s" + std::u16string(digits.begin(), digits.end());
        EXPECT_EQ(&settings.findSection(name), &settings.sections()[i]);
        EXPECT_EQ(settings.sections()[i].entries.size(), 2u);
    }
    EXPECT_EQ(lookupMessage([&] { settings.findSection(u"s500"); }),
              u"セクション[s500]が見つかりません。");
}

TEST_F(SettingsModelTest, MessagesCarryLongNamesWhole) {
    const std::u16string longName(5000, u'n');
    EXPECT_EQ(lookupMessage([&] { settings.getValue(longName, u"exec"); }),
              u"セクション[" + longName + u"]が見つかりません。");
}

TEST_F(SettingsModelTest, ChangesStayInMemoryUntilSaved) {
    fake::fakePlatform().files[u"/s.ini"] = u"[s]\nk=old\n";
    {
        SettingsFile loaded(u"/s.ini");
        loaded.setValue(u"s", u"k", u"new");
        loaded.addEntry(u"t", u"k", u"v");
        EXPECT_FALSE(loaded.needsWrite());
    }
    EXPECT_EQ(fake::fakePlatform().files[u"/s.ini"], u"[s]\nk=old\n");
}

} // namespace
} // namespace tiltrun
