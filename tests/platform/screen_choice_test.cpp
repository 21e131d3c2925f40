// The rule that picks the screen that counts among those a display server
// lists: a named one, the primary, the built-in panel, the first.
#include "platform/posix/posix_screen.h"

#include <gtest/gtest.h>

namespace tiltrun::platform::posix {
namespace {

// The last field says whether the server marks the screen as primary. Only the third fixture sets
// it, so cases built from the first two have to be settled by a name, the panel prefix or the
// order.
const MeasuredScreen left{"LEFT", 1920, 1080, false};
const MeasuredScreen panel{"eDP-1", 800, 1280, false};
const MeasuredScreen primary{"HDMI-A-1", 1280, 1024, true};

// The rules are tried as named, primary, built-in panel, first. A wanted name that matches nothing
// doesn't end the search: "NOPE" with LEFT and eDP-1 still gives eDP-1 by the panel rule.
TEST(ScreenChoiceTest, RulesInTheirOrder) {
    const struct {
        const char* name;
        std::vector<MeasuredScreen> screens;
        std::string wanted;
        std::string chosen;
        ScreenRule rule;
        // Set only when a name was asked for and not found; an empty wanted name leaves it false.
        bool namedNotFound;
    } cases[] = {
        {"the panel after another", {left, panel}, "", "eDP-1", ScreenRule::builtInPanel, false},
        {"the panel before another", {panel, left}, "", "eDP-1", ScreenRule::builtInPanel, false},
        {"LVDS", {left, {"LVDS1", 1, 2, false}}, "", "LVDS1", ScreenRule::builtInPanel, false},
        {"DSI", {left, {"DSI-1", 1, 2, false}}, "", "DSI-1", ScreenRule::builtInPanel, false},
        {"the primary over the panel",
         {panel, primary},
         "",
         "HDMI-A-1",
         ScreenRule::primary,
         false},
        {"a name over the panel", {left, panel}, "LEFT", "LEFT", ScreenRule::named, false},
        {"a name over the primary", {primary, panel}, "eDP-1", "eDP-1", ScreenRule::named, false},
        {"an unknown name", {left, panel}, "NOPE", "eDP-1", ScreenRule::builtInPanel, true},
        {"a name's letter case counts",
         {left, panel},
         "left",
         "eDP-1",
         ScreenRule::builtInPanel,
         true},
        {"an unknown name, no rule but the first",
         {left, {"DP-2", 1, 2, false}},
         "NOPE",
         "LEFT",
         ScreenRule::first,
         true},
        {"a panel's prefix only at the start",
         {left, {"XeDP-1", 1, 2, false}},
         "",
         "LEFT",
         ScreenRule::first,
         false},
        {"no names", {{"", 1, 2, false}, {"", 3, 4, false}}, "", "", ScreenRule::first, false},
        {"one screen", {left}, "", "LEFT", ScreenRule::first, false},
    };
    for (const auto& c : cases) {
        // The source plays no part in the expected choice; it must come back in the result as
        // given.
        const ScreenSize screen = chooseScreen(c.screens, c.wanted, ScreenSource::x11);
        EXPECT_EQ(screen.name, c.chosen) << c.name;
        EXPECT_EQ(screen.rule, c.rule) << c.name;
        EXPECT_EQ(screen.namedNotFound, c.namedNotFound) << c.name;
        EXPECT_EQ(screen.source, ScreenSource::x11) << c.name;
        // The others, in the server's order, without the one chosen.
        std::vector<std::string> others;
        for (const OtherScreen& other : screen.others) {
            others.push_back(other.name + " " + std::to_string(other.width) + "x" +
                             std::to_string(other.height));
        }
        // The expected rest is built from the input, so it also proves that nothing is reordered
        // or lost.
        std::vector<std::string> expected;
        bool skipped = false;
        for (const MeasuredScreen& measured : c.screens) {
            // Name and size are both compared because names can be empty or equal. In the "no
            // names" case 1x2 is chosen and 3x4 must stay in the list. The flag drops one match
            // only, so an identical second screen would still be expected among the others.
            if (!skipped && measured.name == c.chosen && measured.width == screen.width &&
                measured.height == screen.height) {
                skipped = true;
                continue;
            }
            expected.push_back(measured.name + " " + std::to_string(measured.width) + "x" +
                               std::to_string(measured.height));
        }
        EXPECT_EQ(others, expected) << c.name;
    }
}

} // namespace
} // namespace tiltrun::platform::posix
