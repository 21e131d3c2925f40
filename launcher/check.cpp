#include "launcher/check.h"

namespace tiltrun {

namespace {

std::u16string number(long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The same lookups as getValue, telling which of them failed.
void findCommand(const SettingsFile& settings, CheckReport& report) {
    try {
        const SettingsSection& section = settings.findSection(report.section);
        try {
            report.command = SettingsFile::findKey(section.entries, execKey).value;
        } catch (const LookupError& error) {
            report.missing =
                u"Key [" + std::u16string(execKey) + u"] not found. (" + error.message + u")";
        }
    } catch (const LookupError& error) {
        report.missing = u"Section [" + report.section + u"] not found. (" + error.message + u")";
    }
}

std::u16string describeSettings(const CheckReport& report) {
    switch (report.settingsStatus) {
    case platform::ReadStatus::read:
        return u"  loaded: " + number(long(report.sectionCount)) + u" sections\n";
    case platform::ReadStatus::missing:
        return u"  missing: tiltrun would write the default settings there, an empty command "
               u"for each orientation\n";
    case platform::ReadStatus::unreadable:
        break;
    }
    return u"  exists but cannot be read: tiltrun leaves it as it is\n";
}

std::u16string describeScreen(const platform::ScreenSize& screen) {
    const std::u16string size = number(screen.width) + u"x" + number(screen.height);
    switch (screen.source) {
    case platform::ScreenSource::wayland:
        return size + u", from Wayland";
    case platform::ScreenSource::x11:
        return size + u", from X11";
    case platform::ScreenSource::system:
        return size + u", from the system";
    case platform::ScreenSource::none:
        break;
    }
    return size + u", no display reachable";
}

std::u16string describeOpening(const CheckReport& report) {
    if (!report.plan) {
        return u"Opens nothing: the file part is empty\n";
    }
    const platform::ShellPlan& plan = *report.plan;
    switch (plan.kind) {
    case platform::ShellPlan::Kind::program: {
        std::u16string text = u"Opens: the program " + plan.target + u"\n" +
                              u"Parameters, one per line (" + number(long(plan.arguments.size())) +
                              u"):\n";
        for (const std::u16string& argument : plan.arguments) {
            text += argument + u"\n";
        }
        return text;
    }
    case platform::ShellPlan::Kind::document:
        if (report.application.empty()) {
            return u"Opens nothing: no application is set to open " + plan.target + u"\n";
        }
        return u"Opens: " + plan.target + u" with " + report.application +
               u" (the parameters are not used)\n";
    case platform::ShellPlan::Kind::nothing:
        break;
    }
    return u"Opens nothing: " + plan.target + u"\n";
}

} // namespace

bool CheckReport::opens() const {
    return plan && (plan->kind == platform::ShellPlan::Kind::program ||
                    (plan->kind == platform::ShellPlan::Kind::document && !application.empty()));
}

CheckReport checkRun(platform::InstanceHandle instance, const std::u16string& argumentText) {
    SettingsFile settings = openSettings(instance, argumentText);
    CheckReport report;
    report.settingsPath = settings.path();
    report.settingsStatus = settings.needsWrite() ? platform::ReadStatus::missing
                                                  : platform::readTextFile(settings.path()).status;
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

std::u16string describeCheck(const CheckReport& report) {
    std::u16string text =
        u"Settings file: " + report.settingsPath + u"\n" + describeSettings(report);
    text += u"Screen: " + describeScreen(report.screen) + u"\n";
    text += u"Orientation: " + report.section +
            (report.section == landscapeSection ? u" (wider than tall)\n"
                                                : u" (not wider than tall)\n");
    if (!report.command) {
        return text + u"Command: none. " + report.missing + u"\n";
    }
    text += u"Command: [" + report.section + u"] " + execKey + u"=" + *report.command + u"\n";
    if (!report.parts.file.empty()) {
        text += u"File part: " + report.parts.file + u"\n";
    }
    return text + describeOpening(report);
}

} // namespace tiltrun
