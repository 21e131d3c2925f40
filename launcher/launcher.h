// The launcher's one pass: settings, first-run defaults, orientation dispatch
// and the shell request.
#pragma once

#include "platform/platform.h"
#include "settings/settings_file.h"

#include <string>

namespace tiltrun {

// The settings vocabulary shared by the dispatch and the first-run defaults.
constexpr char16_t landscapeSection[] = u"landscape";
constexpr char16_t portraitSection[] = u"portrait";
constexpr char16_t execKey[] = u"exec";

// The whole run. An empty `argumentText` means the settings file beside the
// executable; any other text is the settings path, verbatim. Returns 0.
int programEntry(platform::InstanceHandle instance, const std::u16string& argumentText);

// Puts an empty command for each orientation into the model and saves it.
void writeDefaultSettings(SettingsFile& settings);

// Launches the command of the screen's current orientation. A missing section
// or key passes on as LookupError.
void runForOrientation(SettingsFile& settings);

// Splits the command at its first "|" into file part and parameter part.
void launchCommand(std::u16string command);

// Asks the shell to open `file` with `parameters`; an empty file part opens
// nothing.
void shellOpen(const std::u16string& file, const std::u16string& parameters);

} // namespace tiltrun
