#include "launcher/check.h"

namespace tiltrun {

namespace {

// The same lookups as getValue, telling which of them failed.
void findCommand(const SettingsFile& settings, CheckReport& report) {
    try {
        const SettingsSection& section = settings.findSection(report.section);
        try {
            report.command = SettingsFile::findKey(section.entries, execKey).value;
        } catch (const LookupError& error) {
            report.missing =
                "Key [" + std::string(execKey) + "] not found. (" + error.message + ")";
        }
    } catch (const LookupError& error) {
        report.missing = "Section [" + report.section + "] not found. (" + error.message + ")";
    }
}

std::string describeSettings(const CheckReport& report) {
    switch (report.settingsStatus) {
    case platform::ReadStatus::read:
        return "  loaded: " + std::to_string((report.sectionCount)) + " sections\n";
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

std::string describeOpening(const CheckReport& report) {
    if (!report.plan) {
        return "Opens nothing: the file part is empty\n";
    }
    const platform::ShellPlan& plan = *report.plan;
    switch (plan.kind) {
    case platform::ShellPlan::Kind::program: {
        std::string text = "Opens: the program " + plan.target + "\n" +
                           "Parameters, one per line (" + std::to_string((plan.arguments.size())) +
                           "):\n";
        for (const std::string& argument : plan.arguments) {
            text += argument + "\n";
        }
        return text;
    }
    case platform::ShellPlan::Kind::document:
        if (report.application.empty()) {
            return "Opens nothing: no application is set to open " + plan.target + "\n";
        }
        return "Opens: " + plan.target + " with " + report.application +
               " (the parameters are not used)\n";
    case platform::ShellPlan::Kind::nothing:
        break;
    }
    return "Opens nothing: " + plan.target + "\n";
}

} // namespace

bool CheckReport::opens() const {
    return plan && (plan->kind == platform::ShellPlan::Kind::program ||
                    (plan->kind == platform::ShellPlan::Kind::document && !application.empty()));
}

CheckReport checkRun(platform::InstanceHandle instance, const std::string& argumentText) {
    SettingsFile settings = openSettings(instance, argumentText);
    CheckReport report;
    report.settingsPath = settings.path();
    report.settingsStatus = settings.needsWrite() ? platform::ReadStatus::missing
                                                  : platform::FileReader(settings.path()).status();
    report.sectionCount = settings.sections().size();
    if (settings.needsWrite()) {
        addDefaultCommands(settings);
    }
    report.screen = platform::screenSize();
    report.section = orientationSection(report.screen);
    findCommand(settings, report);
    if (!report.command) {
        return report;
    }
    report.parts = splitCommand(*report.command);
    if (report.parts.file.empty()) {
        return report;
    }
    report.plan = platform::planShellRequest(
        platform::ShellRequest{openVerb, report.parts.file, report.parts.parameters});
    if (report.plan->kind == platform::ShellPlan::Kind::document) {
        report.application = platform::defaultApplicationName(report.plan->target);
    }
    return report;
}

std::string describeCheck(const CheckReport& report) {
    std::string text = "Settings file: " + report.settingsPath + "\n" + describeSettings(report);
    text += "Screen: " + describeScreen(report.screen) + "\n";
    text +=
        "Orientation: " + report.section +
        (report.section == landscapeSection ? " (wider than tall)\n" : " (not wider than tall)\n");
    if (!report.command) {
        return text + "Command: none. " + report.missing + "\n";
    }
    text += "Command: [" + report.section + "] " + execKey + "=" + *report.command + "\n";
    if (!report.parts.file.empty()) {
        text += "File part: " + report.parts.file + "\n";
    }
    return text + describeOpening(report);
}

} // namespace tiltrun
