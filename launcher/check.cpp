#include "launcher/check.h"

namespace tiltrun {

namespace {

const char usage[] = "Usage: tiltrun-check [SETTINGS-FILE]\n"
                     "Tells what tiltrun, given the same arguments, would do now: which settings\n"
                     "file it reads, the screen's shape and where it came from, the command it\n"
                     "finds and how that command would open. Writes and launches nothing.\n"
                     "Exit status 0 when tiltrun would open something, 1 when it would not.\n";

std::string describeSettings(const LaunchPlan& plan) {
    switch (plan.settingsStatus) {
    case platform::ReadStatus::read:
        return "  loaded: " + std::to_string(plan.settings->sections().size()) + " sections\n";
    case platform::ReadStatus::missing:
        return "  missing: tiltrun would write the default settings there, an empty command "
               "for each orientation\n";
    case platform::ReadStatus::unreadable:
        break;
    }
    return "  exists but cannot be read: tiltrun leaves it as it is\n";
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

std::string describeMissing(const LaunchPlan& plan) {
    if (plan.command.sectionFound) {
        return "Key [" + std::string(execKey) + "] not found. (" + keyNotFound(execKey).message +
               ")";
    }
    return "Section [" + plan.section + "] not found. (" + sectionNotFound(plan.section).message +
           ")";
}

std::string describeOpening(const CheckReport& report) {
    if (!report.shell) {
        return "Opens nothing: the file part is empty\n";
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

} // namespace

bool CheckReport::opens() const {
    return shell &&
           (shell->kind == platform::ShellPlan::Kind::program ||
            (shell->kind == platform::ShellPlan::Kind::document && !shell->application.empty()));
}

CheckReport checkRun(platform::InstanceHandle instance, const std::string& argumentText) {
    CheckReport report{planLaunch(instance, argumentText, SettingsDetail::wholeModel), {}};
    if (report.plan.request) {
        report.shell = platform::planShellRequest(*report.plan.request);
    }
    return report;
}

std::string describeCheck(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    std::string text = "Settings file: " + plan.settingsPath + "\n" + describeSettings(plan);
    text += "Screen: " + describeScreen(plan.screen) + "\n";
    text +=
        "Orientation: " + plan.section +
        (plan.section == landscapeSection ? " (wider than tall)\n" : " (not wider than tall)\n");
    if (!plan.command.value) {
        return text + "Command: none. " + describeMissing(plan) + "\n";
    }
    text += "Command: [" + plan.section + "] " + execKey + "=" + *plan.command.value + "\n";
    if (!plan.parts.file.empty()) {
        text += "File part: " + plan.parts.file + "\n";
    }
    return text + describeOpening(report);
}

int checkMain(platform::InstanceHandle instance, const std::string& argumentText,
              std::string& output) {
    if (argumentText == "--help") {
        output = usage;
        return 0;
    }
    if (argumentText == "--version") {
        output = "tiltrun-check " TILTRUN_VERSION "\n";
        return 0;
    }
    const CheckReport report = checkRun(instance, argumentText);
    output = describeCheck(report);
    return report.opens() ? 0 : 1;
}

} // namespace tiltrun
