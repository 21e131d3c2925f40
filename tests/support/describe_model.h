// The model as readable text, every byte outside printable ASCII escaped,
// so that a test can hold the expected model in a small file.
#pragma once

#include "settings/settings_file.h"

#include <string>

namespace tiltrun::testing {

std::string describeSections(const std::vector<SettingsSection>& sections);

// The bytes of a file, or the empty text when it cannot be read.
std::string fileBytes(const std::string& path);

} // namespace tiltrun::testing
