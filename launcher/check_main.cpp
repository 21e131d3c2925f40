// tiltrun-check as a program: its options, then the report on standard
// output or, with --notify, as a desktop notification.
#include "launcher/check.h"
#include "launcher/text.h"

#include <new>

namespace tiltrun {

namespace {

bool beginsWith(const std::string& line, std::string_view start) {
    return line.compare(0, start.size(), start) == 0;
}

// What the summary names: a program by its file name, as a menu would, and
// a document or URI as written.
std::string openedName(const CheckReport& report) {
    if (report.shell && report.shell->kind == platform::ShellPlan::Kind::program) {
        return platform::splitPath(report.shell->target).fileName;
    }
    return report.plan.parts.file;
}

} // namespace

platform::Notification notificationOf(const CheckReport& report, const std::string& reportText) {
    platform::Notification notification;
    notification.summary =
        report.opens() ? "Tiltrun opens " + escaped(openedName(report)) : "Tiltrun opens nothing";
    // The lines a user acts on; the rest of the report is a terminal's.
    constexpr std::string_view told[] = {"Orientation: ", "Opens", "Cause: ", "Next: "};
    std::size_t start = 0;
    while (start < reportText.size()) {
        const std::size_t end = std::min(reportText.find('\n', start), reportText.size());
        const std::string line = reportText.substr(start, end - start);
        for (const std::string_view prefix : told) {
            if (beginsWith(line, prefix)) {
                notification.body += (notification.body.empty() ? "" : "\n") + line;
                break;
            }
        }
        start = end + 1;
    }
    if (report.standing.what == platform::Standing::file) {
        notification.editablePath = report.plan.settingsPath;
    }
    return notification;
}

OptionOutput checkMain(const platform::ProgramHandle& program, const std::string& argumentText,
                       ArgumentForm form) {
    const Arguments arguments = readArguments(argumentText, Program::check, form);
    if (std::optional<OptionOutput> output = optionOutput(
            Invocation{program, SettingsOf::checkedProgram}, "tiltrun-check", arguments)) {
        return *output;
    }
    // The report holds the whole file's model, which a file of millions of
    // entries may make larger than the memory there is.
    try {
        const CheckReport report = checkRun(program, arguments.text, arguments.orientation);
        const int status = report.opens() ? 0 : 1;
        std::string text = describeCheck(report);
        if (arguments.notify && platform::notify(notificationOf(report, text))) {
            return OptionOutput{{}, {}, status};
        }
        return OptionOutput{std::move(text), {}, status};
    } catch (const std::bad_alloc&) {
        return OptionOutput{{}, "tiltrun-check: not enough memory to load the settings file\n", 1};
    }
}

} // namespace tiltrun
