// The parts of tiltrun-check's report, each written from the facts the
// gathering (check.cpp) put in the report, by subject: the lines
// (check_lines.cpp), the first run (check_first_run.cpp), the settings
// file's source (check_settings.cpp), the screen (check_screen.cpp), the
// command (check_command.cpp), and the whole (check_report.cpp). Those files
// include no platform header: the facts come in plain structs, and they
// call nothing of the platform.
#pragma once

#include "launcher/check.h"

#include <string>
#include <vector>

namespace tiltrun {

// A key that is, or was very likely meant as, exec, or a line that is, or
// was very likely meant as, an orientation's header.
bool isTold(const NumberedLine& line);

// "line N", or nothing where lines are not counted (N is 0).
std::string lineNumber(std::size_t number);

// The exec lines of the orientation's section, in file order: the first one
// counts.
std::vector<const NumberedLine*> execLines(const CheckReport& report);

// " (line N)" for the exec line that counts, where lines are counted.
std::string countingLine(const CheckReport& report);

// The lines too long to be read, by number: nothing in them counts.
std::string describeLongLines(const LaunchPlan& plan);

// "as" and a line to type, its control characters named in words (a tab
// shown as \t would be typed as two characters).
std::string writtenAs(const std::string& line);

// Names and their lines, on one line: "  sections there: [a] (line 1), ..."
std::string listedLines(const std::string& what, const std::vector<NumberedLine>& lines);

// Text that no settings file is written as: CR line ends, or UTF-16
// without its mark.
std::string describeTextSlips(const CheckReport& report);

// Every exec line of the orientation's section after the first, which
// alone counts, wherever its block stands.
std::string describeLosingLines(const CheckReport& report);

// What the file holds that was very likely meant as a section or key of the
// launcher's own, named so that the user sees what to fix.
std::string describeNearMisses(const CheckReport& report);

// The fix of the first near miss that keeps the orientation's command from
// being found, where its line is known.
std::string nearMissFix(const CheckReport& report);

// The next step past what keeps a first run from writing.
std::string prospectFix(const CheckReport& report);

// A missing settings file: what a first run would write, or why not.
std::string describeMissing(const CheckReport& report);

// Side files that an interrupted save leaves behind.
std::string describeLeftovers(const CheckReport& report);

// The command that leaves the place to its owner alone, as printed.
std::string otherWritersStep(const platform::OtherWriters& writers, const std::string& fix);

// How the settings file was read, or why it was not.
std::string describeSettings(const CheckReport& report);

// The files later in the search order, which this one hides; and a path
// that holds what only a shell expands.
std::string describeOtherSettings(const CheckReport& report);

// Which screen was measured and by which rule; then, a line each, the other
// screens and a [screen] name that matched none of them.
std::string describeScreen(const LaunchPlan& plan);

// The command with the parameters as meant, where they were not.
std::string repairedCommand(const CheckReport& report, const std::string& file,
                            const std::string& command);

// Why the program would not get the parameters as meant, a line each.
std::string describeParameterRepair(const CheckReport& report, const std::string& start);

// The first way of writing the command that names something that exists.
const CommandRepair* workingRepair(const CheckReport& report);

// The interpreter a script's "#!" line names: its first word.
std::string interpreterOf(const platform::ShellPlan& shell);

// The orientation's command, or what is missing, then what would open.
std::string describeCommand(const CheckReport& report);

// The step for a command that names something, which would not open.
std::string commandStep(const CheckReport& report);

// "Next: edit" the settings file, and what to change in it.
std::string editStep(const CheckReport& report, const std::string& what);

} // namespace tiltrun
