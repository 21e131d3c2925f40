// tiltrun-check's report on the screen measured, and the rule that chose it.
#include "launcher/check_describing.h"
#include "launcher/text.h"

namespace tiltrun {

namespace {

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

std::string describeScreen(const LaunchPlan& plan) {
    const platform::ScreenSize& screen = plan.screen;
    std::string text = sizeText(screen.width, screen.height) + ", ";
    switch (screen.source) {
    case platform::ScreenSource::none:
        if (screen.tried.empty()) {
            return text + "no display: neither WAYLAND_DISPLAY nor DISPLAY is set\n";
        }
        return text + "no display answered: tried " + escaped(joined(screen.tried, " and ")) +
               ", waited " + std::to_string(screen.waitedMilliseconds) + " ms\n";
    case platform::ScreenSource::system:
        text += "the primary screen, as the system measures it\n";
        if (plan.screenOutput.value) {
            text += "  [screen] " + std::string(outputKey) + "=" +
                    escaped(*plan.screenOutput.value) +
                    " is not used here: tiltrun takes the primary screen\n";
        }
        return text;
    case platform::ScreenSource::wayland:
        text += screen.name.empty() ? "a Wayland output without a name"
                                    : "Wayland output " + escaped(screen.name);
        break;
    case platform::ScreenSource::x11:
        text += screen.name.empty() ? "the X11 screen" : "X11 monitor " + escaped(screen.name);
        break;
    }
    switch (screen.rule) {
    case platform::ScreenRule::named:
        text += ", named by [screen] " + std::string(outputKey);
        break;
    case platform::ScreenRule::primary:
        text += ", the primary monitor";
        break;
    case platform::ScreenRule::builtInPanel:
        text += ", the built-in panel";
        break;
    case platform::ScreenRule::first:
        text += screen.others.empty() ? ", the only screen" : ", the first screen";
        break;
    }
    text += "\n";
    // Names come from the display server, as any bytes: controls are shown
    // escaped, and the name sought quoted, so that a blank in it shows.
    std::vector<std::string> names;
    if (!screen.name.empty()) {
        names.push_back(escaped(screen.name));
    }
    for (const platform::OtherScreen& other : screen.others) {
        text +=
            "  also connected: " +
            (other.name.empty() ? std::string("a screen without a name") : escaped(other.name)) +
            ", " + sizeText(other.width, other.height) + "\n";
        if (!other.name.empty()) {
            names.push_back(escaped(other.name));
        }
    }
    if (screen.namedNotFound) {
        text += "  no screen is named " + quoted(plan.screenOutput.value.value_or("")) +
                " ([screen] " + outputKey + "): " +
                (names.empty() ? std::string("the screens have no names")
                               : "the names are " + joined(names, ", ")) +
                "\n";
    }
    return text;
}

} // namespace tiltrun
