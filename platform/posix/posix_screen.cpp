// The screen query of the POSIX backend: the compositor first, then the X
// server, both within one deadline.
#include "platform/posix/posix_screen.h"

#include <algorithm>

namespace tiltrun::platform::posix {

namespace {

// Only a prefix at position 0 counts, and case matters: "eDP-1" matches, "HDMI-1" and an empty
// name do not.
bool isBuiltInPanel(const std::string& name) {
    for (const char* prefix : {"eDP", "LVDS", "DSI"}) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

ScreenSize chooseScreen(const std::vector<MeasuredScreen>& screens, const std::string& wanted,
                        ScreenSource source) {
    const auto find = [&screens](auto matches) {
        return std::find_if(screens.begin(), screens.end(), matches);
    };
    // Each later rule runs only while `chosen` is still the end iterator, and overwrites `rule`;
    // `namedNotFound` survives the fallback. With eDP-1 and a primary DP-2, a wanted "HDMI-1"
    // gives DP-2, rule `primary`, and `namedNotFound` true.
    ScreenSize answer;
    auto chosen = screens.end();
    if (!wanted.empty()) {
        chosen = find([&wanted](const MeasuredScreen& screen) { return screen.name == wanted; });
        answer.rule = ScreenRule::named;
        answer.namedNotFound = chosen == screens.end();
    }
    if (chosen == screens.end()) {
        chosen = find([](const MeasuredScreen& screen) { return screen.primary; });
        answer.rule = ScreenRule::primary;
    }
    if (chosen == screens.end()) {
        chosen = find([](const MeasuredScreen& screen) { return isBuiltInPanel(screen.name); });
        answer.rule = ScreenRule::builtInPanel;
    }
    if (chosen == screens.end()) {
        chosen = screens.begin();
        answer.rule = ScreenRule::first;
    }
    // Dereferencing is valid only because `screens` is not empty: the last rule takes begin()
    // unchecked.
    answer.width = chosen->width;
    answer.height = chosen->height;
    answer.source = source;
    answer.name = chosen->name;
    // Iterators are compared, not names, so a second screen with the same or an empty name is
    // still listed.
    for (auto screen = screens.begin(); screen != screens.end(); ++screen) {
        if (screen != chosen) {
            answer.others.push_back(OtherScreen{screen->name, screen->width, screen->height});
        }
    }
    return answer;
}

} // namespace tiltrun::platform::posix

namespace tiltrun::platform {

// A Wayland session may also run an X server for older programs; the
// compositor itself knows the screen best.
ScreenSize screenSize(const ScreenRequest& request) {
    const posix::Deadline deadline(posix::screenQueryLimit);
    const auto started = posix::Deadline::Clock::now();
    // Slot 0 is for the Wayland socket, slot 1 for the X display; a slot left empty is dropped
    // from the answer below.
    std::vector<std::string> tried(2);
    std::optional<std::vector<posix::MeasuredScreen>> screens =
        posix::waylandScreens(deadline, tried[0]);
    ScreenSource source = ScreenSource::wayland;
    // X11 is asked only when Wayland gives no list, and shares the same deadline, so it gets just
    // the time left.
    if (!screens) {
        const bool names = request.allNames || !request.output.empty();
        screens = posix::x11Screens(names, deadline, tried[1]);
        source = ScreenSource::x11;
    }
    if (screens) {
        return posix::chooseScreen(*screens, request.output, source);
    }
    ScreenSize none;
    for (std::string& asked : tried) {
        if (!asked.empty()) {
            none.tried.push_back(std::move(asked));
        }
    }
    // Counted from before the first query, so it covers both servers together.
    none.waitedMilliseconds =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                             posix::Deadline::Clock::now() - started)
                             .count());
    return none;
}

} // namespace tiltrun::platform
