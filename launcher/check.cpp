#include "launcher/check.h"

#include <algorithm>

namespace tiltrun {

namespace {

std::string describeSettings(const LaunchPlan& plan) {
    switch (plan.settingsStatus) {
    case platform::ReadStatus::read:
        return "  loaded: " + std::to_string(plan.settings->sections().size()) + " sections" +
               (plan.source == SettingsSource::system
                    ? ", the system's settings: tiltrun writes nothing there\n"
                    : "\n");
    case platform::ReadStatus::missing: {
        if (!plan.firstRunWrites) {
            return "  missing, and tiltrun writes no settings file: there is no user's "
                   "directory, as neither HOME nor XDG_CONFIG_HOME is an absolute path\n";
        }
        const platform::CreationProspect prospect = platform::creationProspect(plan.settingsPath);
        if (!prospect.possible) {
            return "  missing, and tiltrun could not write the default settings there: " +
                   prospect.reason + "\n";
        }
        return "  missing: tiltrun would write the default settings there, an empty command "
               "for each orientation" +
               (prospect.directoriesMade.empty()
                    ? std::string()
                    : ", after making the directory " + prospect.directoriesMade) +
               "\n";
    }
    case platform::ReadStatus::unreadable:
        break;
    }
    return "  exists but cannot be read: tiltrun leaves it as it is\n";
}

// The lines too long to be read, by number: nothing in them counts.
std::string describeLongLines(const LaunchPlan& plan) {
    constexpr std::size_t named = 10;
    const std::vector<std::size_t> none;
    const std::vector<std::size_t>& lines = plan.settings ? plan.settings->longLines() : none;
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < named; ++i) {
        text += "  line " + std::to_string(lines[i]) + " is longer than " +
                std::to_string(settingsLineLimit) + " bytes: tiltrun takes nothing from it\n";
    }
    if (lines.size() > named) {
        text += "  and " + std::to_string(lines.size() - named) + " more lines as long\n";
    }
    return text;
}

std::string describeScreen(const platform::ScreenSize& screen) {
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
    switch (screen.source) {
    case platform::ScreenSource::wayland:
        return size + ", from Wayland";
    case platform::ScreenSource::x11:
        return size + ", from X11";
    case platform::ScreenSource::system:
        return size + ", from the system";
    case platform::ScreenSource::none:
        break;
    }
    return size + ", no display reachable";
}

std::string describeOpening(const CheckReport& report) {
    if (!report.shell) {
        return "Opens nothing: the program or document is empty\n";
    }
    const platform::ShellPlan& shell = *report.shell;
    switch (shell.kind) {
    case platform::ShellPlan::Kind::program: {
        std::string text = "Opens: the program " + shell.target + "\n" +
                           "Parameters, one per line (" + std::to_string(shell.arguments.size()) +
                           "):\n";
        for (const std::string& argument : shell.arguments) {
            text += argument + "\n";
        }
        return text;
    }
    case platform::ShellPlan::Kind::document:
        if (shell.application.empty()) {
            return "Opens nothing: no application is set to open " + shell.target + "\n";
        }
        return "Opens: " + shell.target + " with " + shell.application +
               " (the parameters are not used)\n";
    case platform::ShellPlan::Kind::nothing:
        break;
    }
    return "Opens nothing: " + shell.target + "\n";
}

// The text without the blanks around it, in lower case (ASCII only: the
// names it is compared with are).
std::string folded(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return "";
    }
    std::string out(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

bool isOrientationName(const std::string& name) {
    return name == landscapeSection || name == portraitSection;
}

// What the file holds that was very likely meant as a section or key of the
// launcher's own, named so that the user sees what to fix.
std::vector<std::string> nearMisses(const SettingsFile& settings) {
    std::vector<std::string> misses;
    for (const SettingsSection& section : settings.sections()) {
        if (!isOrientationName(section.name) && isOrientationName(folded(section.name))) {
            misses.push_back("section [" + section.name + "] is not [" + folded(section.name) +
                             "]: letter case and blanks count");
        }
        for (const SettingsEntry& entry : section.entries) {
            const std::string key = folded(entry.key);
            if (entry.key != execKey && key == execKey) {
                misses.push_back("key \"" + entry.key + "\" in section [" + section.name +
                                 "] is not " + execKey + ": letter case and blanks count");
            } else if (key.size() > 2 && key.front() == '[' && key.back() == ']' &&
                       isOrientationName(folded(key.substr(1, key.size() - 2)))) {
                misses.push_back("line \"" + entry.key +
                                 "\" is not a section header: it must begin with [ and end "
                                 "with ], with nothing around them");
            }
        }
    }
    return misses;
}

std::string nextStep(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    const std::string command = "exec=PROGRAM-OR-DOCUMENT|PARAMETERS";
    if (plan.source == SettingsSource::system && !plan.userSettingsPath.empty()) {
        return "Next: put your own settings in " + plan.userSettingsPath + ", which comes before " +
               plan.settingsPath + ": a line " + command + " under [" + plan.section + "]\n";
    }
    if (plan.settingsStatus == platform::ReadStatus::unreadable) {
        return "Next: make " + plan.settingsPath + " readable, or name another settings file\n";
    }
    if (plan.command.value && !plan.parts.file.empty()) {
        return "Next: edit " + plan.settingsPath + ": the " + execKey + " line under [" +
               plan.section + "] must name a program or document that exists\n";
    }
    return "Next: edit " + plan.settingsPath + " and put a line " + command + " under [" +
           plan.section + "]\n";
}

} // namespace

bool CheckReport::opens() const {
    return shell &&
           (shell->kind == platform::ShellPlan::Kind::program ||
            (shell->kind == platform::ShellPlan::Kind::document && !shell->application.empty()));
}

CheckReport checkRun(const platform::ProgramHandle& program, const std::string& settingsPath) {
    CheckReport report{
        planLaunch(Invocation{program, true}, settingsPath, SettingsDetail::wholeModel), {}};
    if (report.plan.request) {
        report.shell = platform::planShellRequest(*report.plan.request);
    }
    return report;
}

std::string describeCheck(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    std::string text = "Settings file: " + plan.settingsPath + "\n" + describeSettings(plan) +
                       describeLongLines(plan);
    text += "Screen: " + describeScreen(plan.screen) + "\n";
    text +=
        "Orientation: " + plan.section +
        (plan.section == landscapeSection ? " (wider than tall)\n" : " (not wider than tall)\n");
    if (!plan.command.value) {
        text += plan.command.sectionFound
                    ? "Command: none: section [" + plan.section + "] has no key " + execKey + "\n"
                    : "Command: none: there is no section [" + plan.section + "]\n";
    } else {
        text += "Command: [" + plan.section + "] " + execKey + "=" + *plan.command.value + "\n";
        if (!plan.parts.file.empty()) {
            text += "Program or document: " + plan.parts.file + "\n";
        }
        text += describeOpening(report);
    }
    if (report.opens()) {
        return text;
    }
    const std::vector<std::string> misses = nearMisses(*plan.settings);
    if (!misses.empty()) {
        text += "Near misses:\n";
        for (const std::string& miss : misses) {
            text += "  " + miss + "\n";
        }
    }
    return text + nextStep(report) + "See man tiltrun for the settings file's format.\n";
}

OptionOutput checkMain(const platform::ProgramHandle& program, const std::string& argumentText) {
    const Arguments arguments = readArguments(argumentText);
    if (std::optional<OptionOutput> output =
            optionOutput(Invocation{program, true}, "tiltrun-check", arguments)) {
        return *output;
    }
    const CheckReport report = checkRun(program, arguments.text);
    return OptionOutput{describeCheck(report), {}, report.opens() ? 0 : 1};
}

} // namespace tiltrun
