// A dry run for tiltrun-check: every step of the launcher's pass up to the
// shell request, recorded instead of carried out, so that a user can see why
// a tap opened nothing.
#pragma once

#include "launcher/launcher.h"
#include "platform/dry_run.h"

#include <optional>

namespace tiltrun {

struct CheckReport {
    std::string settingsPath;
    platform::ReadStatus settingsStatus = platform::ReadStatus::missing;
    std::size_t sectionCount = 0;
    platform::ScreenSize screen;
    std::string section;
    // The command found, or the English and the raised text of what is missing.
    std::optional<std::string> command;
    std::string missing;
    CommandParts parts;
    // No plan when the file part is empty: the shell is not asked at all.
    std::optional<platform::ShellPlan> plan;
    std::string application;

    // Whether tiltrun would open something.
    bool opens() const;
};

// Writes nothing and launches nothing.
CheckReport checkRun(platform::InstanceHandle instance, const std::string& argumentText);

// The report as text for the user, in English, one fact per line.
std::string describeCheck(const CheckReport& report);

} // namespace tiltrun
