// The POSIX shell's command for each fix step, given its subject already
// written as a shell word: the dry run words its fixes so, and so does the
// test platform, whose reports read as on POSIX.
#pragma once

#include "platform/dry_run.h"

#include <string>

namespace tiltrun::platform::posix {

inline std::string fixCommand(FixStep step, const std::string& word) {
    switch (step) {
    case FixStep::makeReadable:
        return "chmod a+r " + word;
    case FixStep::makeExecutable:
        return "chmod +x " + word;
    case FixStep::lineFeedLineEnds:
        return "sed -i 's/\\r/\\n/g' " + word;
    case FixStep::dropCarriageReturns:
        return "sed -i 's/\\r$//' " + word;
    case FixStep::makeDirectory:
        return "mkdir -p " + word;
    case FixStep::nameLockHolder:
        return "fuser -v " + word;
    case FixStep::takeWriteFromOthers:
        return "chmod go-w " + word;
    case FixStep::findProgram:
        return "command -v " + word;
    case FixStep::nameMachine:
        break;
    }
    return "uname -m";
}

// `chown`, of the link itself where `link` says the place is one.
inline std::string ownershipCommand(const std::string& userWord, const std::string& placeWord,
                                    bool link) {
    return "chown " + std::string(link ? "-h " : "") + userWord + " " + placeWord;
}

} // namespace tiltrun::platform::posix
