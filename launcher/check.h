// tiltrun-check: the launcher's plan told instead of carried out, so that a
// user can see why a tap opened nothing.
#pragma once

#include "launcher/launcher.h"
#include "platform/dry_run.h"

#include <optional>
#include <string>

namespace tiltrun {

struct CheckReport {
    LaunchPlan plan;
    // What the shell would do with the plan's request, when there is one.
    std::optional<platform::ShellPlan> shell;

    // Whether tiltrun would open something.
    bool opens() const;
};

// Writes nothing and launches nothing.
CheckReport checkRun(const platform::ProgramHandle& program, const std::string& settingsPath);

// The report as text for the user, in English, one fact per line.
std::string describeCheck(const CheckReport& report);

// The whole of tiltrun-check: its report, or what an option asks for, and
// its exit status.
OptionOutput checkMain(const platform::ProgramHandle& program, const std::string& argumentText);

} // namespace tiltrun
