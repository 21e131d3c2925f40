// tiltrun-check's report as a whole: its parts in order, and the one next
// step.
#include "launcher/check_describing.h"
#include "launcher/text.h"

namespace tiltrun {

using platform::ShellPlan;
using platform::Standing;

namespace {

std::string nextStep(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    const std::string command = "exec=PROGRAM-OR-DOCUMENT|PARAMETERS";
    const std::string path = quoted(plan.settingsPath);
    if (!plan.otherWriters.none()) {
        return otherWritersStep(plan.otherWriters, report.otherWritersFix);
    }
    if (plan.source == SettingsSource::system && !plan.userSettingsPath.empty()) {
        return "Next: put your own settings in " + quoted(plan.userSettingsPath) +
               ", which comes before " + path + ": a line " + command + " under [" + plan.section +
               "]\n";
    }
    if (plan.settingsStatus == platform::ReadStatus::unreadable) {
        if (report.standing.what == Standing::directory) {
            return plan.source == SettingsSource::argument
                       ? "Next: name a settings file, not the directory " + path + "\n"
                       : "Next: move the directory " + path +
                             " away: tiltrun's settings file stands there\n";
        }
        if (report.standing.what == Standing::fifo) {
            return "Next: have what writes " + path +
                   " end it within 2 s, or write the settings to a file and name that\n";
        }
        if (report.standing.what == Standing::other) {
            return "Next: name a settings file, not " + path + "\n";
        }
        return "Next: make " + path + " readable, or name another settings file\n";
    }
    if (report.textTwin) {
        return "Next: rename " + quoted(plan.settingsPath + ".txt") + " to " + path + "\n";
    }
    if (!report.expandedSettingsPath.empty()) {
        return "Next: give the settings path as " + quoted(report.expandedSettingsPath) +
               " where it is written (a desktop entry's Exec expands no ~ and no $VARIABLE)\n";
    }
    if (plan.settingsStatus == platform::ReadStatus::missing && !plan.firstRunWrites) {
        return "Next: set HOME to your home directory, or name a settings file\n";
    }
    if (plan.settingsStatus == platform::ReadStatus::missing && report.prospect &&
        !report.prospect->possible()) {
        return "Next: " + prospectFix(report) + "\n";
    }
    if (plan.settingsStatus == platform::ReadStatus::missing && report.tmp.what == Standing::file) {
        return "Next: to get your earlier settings back, rename " +
               quoted(plan.settingsPath + std::string(tmpSuffix)) + " to " + path + "\n";
    }
    if (report.shell) {
        return commandStep(report);
    }
    const std::vector<const NumberedLine*> lines = execLines(report);
    if (lines.size() > 1 && lines.front()->number) {
        return editStep(report, lineNumber(lines.front()->number) + " is the " + execKey +
                                    " line under [" + plan.section +
                                    "] that counts: put the command there, and delete the "
                                    "later ones");
    }
    if (!plan.command.value && report.crLineEnds) {
        return "Next: end its lines with LF: " + escaped(report.settingsFix) + "\n";
    }
    if (!plan.command.value && report.utf16WithoutMark) {
        return "Next: save " + path + " again as UTF-8, or as UTF-16 with its byte order mark\n";
    }
    if (!plan.command.value) {
        if (const std::string fix = nearMissFix(report); !fix.empty()) {
            return editStep(report, fix);
        }
    } else if (plan.command.value->empty() && !lines.empty() && lines.front()->number) {
        return editStep(report, lineNumber(lines.front()->number) + " is the empty " + execKey +
                                    " line under [" + plan.section +
                                    "]: write the command after its =, as " + command);
    }
    return "Next: edit " + path + " and put a line " + command + " under [" + plan.section + "]" +
           (report.otherSettings.empty()
                ? std::string()
                : ", or remove it, so that " + quoted(report.otherSettings.front()) + " counts") +
           "\n";
}

} // namespace

std::string editStep(const CheckReport& report, const std::string& what) {
    return "Next: edit " + quoted(report.plan.settingsPath) + ": " + what + "\n";
}

bool CheckReport::opens() const {
    return shell && (shell->kind == ShellPlan::Kind::program ||
                     shell->kind == ShellPlan::Kind::application ||
                     (shell->kind == ShellPlan::Kind::document && !shell->application.empty()));
}

std::string describeCheck(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    std::string text =
        "Settings file: " +
        (plan.source == SettingsSource::nowhere ? "none" : quoted(plan.settingsPath)) + "\n" +
        describeSettings(report) + describeOtherSettings(report) + describeLongLines(plan) +
        describeLeftovers(report);
    if (plan.givenOrientation == GivenOrientation::none) {
        text += "Screen: " + describeScreen(plan);
        text += "Orientation: " + plan.section +
                (plan.section == landscapeSection ? " (wider than tall)\n"
                                                  : " (not wider than tall)\n");
    } else {
        text += "Screen: not asked\n";
        text += "Orientation: " + plan.section + " (given by --" + plan.section + ")\n";
    }
    text += describeCommand(report);
    if (report.opens()) {
        const std::string& file = plan.parts.file;
        if (report.shell->kind == ShellPlan::Kind::document && report.relativeName &&
            !report.workingDirectory.empty()) {
            const std::string& full = report.fromWorkingDirectory;
            text +=
                "Note: " + quoted(file) + " is found from the working directory, " +
                quoted(report.workingDirectory) +
                ", which a desktop or another launcher may set elsewhere\n" +
                editStep(report, "write the " + std::string(execKey) + " line under [" +
                                     plan.section + "]" + countingLine(report) + " " +
                                     writtenAs(execKey + ("=" + full +
                                                          (plan.parts.parameters.empty()
                                                               ? ""
                                                               : "|" + plan.parts.parameters))));
        }
        if (report.parameterRepair) {
            text += describeParameterRepair(report, "Note: ") +
                    editStep(report,
                             "write the " + std::string(execKey) + " line under [" + plan.section +
                                 "]" + countingLine(report) + " " +
                                 writtenAs(execKey +
                                           ("=" + repairedCommand(report, plan.parts.file, {}))));
        }
        return text;
    }
    return text + describeLosingLines(report) + describeNearMisses(report) + nextStep(report) +
           "See " + report.documentation + " for the settings file's format.\n";
}

} // namespace tiltrun
