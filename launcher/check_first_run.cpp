// tiltrun-check's report on a first run: whether it could write the
// default settings, and what an interrupted save left behind.
#include "launcher/check_describing.h"
#include "launcher/text.h"

namespace tiltrun {

using platform::CreationProspect;
using platform::Standing;

namespace {

std::string describeProspectObstacle(const CreationProspect& prospect) {
    const std::string subject = quoted(prospect.subject);
    switch (prospect.obstacle) {
    case CreationProspect::Obstacle::nameTooLong:
        return "the name is too long";
    case CreationProspect::Obstacle::noDirectory:
        return "the directory " + subject + " does not exist";
    case CreationProspect::Obstacle::noHome:
        return subject + ", where the user's settings directory would be made, does not exist";
    case CreationProspect::Obstacle::notADirectory:
        return subject + " is a file, not a directory";
    case CreationProspect::Obstacle::danglingLink:
        return subject + " is a link to " + quoted(prospect.linkTarget) +
               ", which does not exist, and tiltrun never writes through a link";
    case CreationProspect::Obstacle::noPermission:
        return "no permission to write in " + subject;
    case CreationProspect::Obstacle::readOnly:
        return "the file system of " + subject + " is read-only";
    case CreationProspect::Obstacle::saveNotRemovable:
        switch (prospect.saveReason) {
        case CreationProspect::SaveReason::directory:
            return subject + " is a directory, which a save cannot remove";
        case CreationProspect::SaveReason::othersInStickyDirectory:
            return subject + " belongs to another user in a directory that only lets owners "
                             "remove files";
        case CreationProspect::SaveReason::maybeALink:
            break;
        }
        return subject + " is left from an interrupted save, and cannot be told from a link "
                         "here, so a save does not remove it";
    case CreationProspect::Obstacle::lockHeld:
        return "another process holds the save lock of " + subject +
               ", and tiltrun gives up after two seconds";
    case CreationProspect::Obstacle::none:
        break;
    }
    return "";
}

} // namespace

std::string prospectFix(const CheckReport& report) {
    const CreationProspect& prospect = *report.prospect;
    const std::string subject = quoted(prospect.subject);
    const std::string nameAFile = "name a settings file ";
    switch (prospect.obstacle) {
    case CreationProspect::Obstacle::nameTooLong:
        return nameAFile + "with a shorter name";
    case CreationProspect::Obstacle::noDirectory:
        return "make the directory first: " + escaped(report.firstRunFix);
    case CreationProspect::Obstacle::noHome:
        return "set HOME (or XDG_CONFIG_HOME) to a directory that exists, or make " + subject;
    case CreationProspect::Obstacle::notADirectory:
        return prospect.madeByFirstRun
                   ? "move the file " + subject + " away, so that a directory can stand there"
                   : nameAFile + "in a directory that exists";
    case CreationProspect::Obstacle::danglingLink:
        if (prospect.subject != report.plan.settingsPath) {
            return "remove the link " + subject +
                   ", or make the directory it names: " + escaped(report.firstRunFix);
        }
        return "remove the link " + subject + ", or make " + quoted(prospect.linkedPath);
    case CreationProspect::Obstacle::noPermission:
    case CreationProspect::Obstacle::readOnly:
        return nameAFile + "in a directory you can write to";
    case CreationProspect::Obstacle::saveNotRemovable:
        if (prospect.saveReason == CreationProspect::SaveReason::othersInStickyDirectory) {
            return "have its owner (or root) delete " + subject +
                   ", or name a settings file in a directory of your own";
        }
        return "delete " + subject + ", then run tiltrun again";
    case CreationProspect::Obstacle::lockHeld:
        return "let the process that holds it end (" + escaped(report.firstRunFix) +
               " names it), then run tiltrun again";
    case CreationProspect::Obstacle::none:
        break;
    }
    return "";
}

std::string describeMissing(const CheckReport& report) {
    if (report.plan.source == SettingsSource::nowhere) {
        return "  nowhere to look: tiltrun's own path is not known, neither HOME nor "
               "XDG_CONFIG_HOME is an absolute path, and XDG_CONFIG_DIRS names no absolute "
               "directory; tiltrun reads and writes no settings file\n";
    }
    if (!report.plan.firstRunWrites) {
        return "  missing, and tiltrun writes no settings file: there is no user's "
               "directory, as neither HOME nor XDG_CONFIG_HOME is an absolute path\n";
    }
    const CreationProspect& prospect = *report.prospect;
    if (!prospect.possible()) {
        return "  missing, and tiltrun could not write the default settings there: " +
               describeProspectObstacle(prospect) + "\n";
    }
    std::string made;
    for (const std::string& directory : prospect.directoriesMade) {
        made += (made.empty() ? ", after making " : " and ") + quoted(directory);
    }
    return "  missing: tiltrun would write the default settings there, an empty command "
           "for each orientation" +
           made + "\n";
}

std::string describeLeftovers(const CheckReport& report) {
    const std::string path = report.plan.settingsPath;
    std::string text;
    if (report.tmp.what != Standing::nothing) {
        text += "  left over: " + quoted(path + std::string(tmpSuffix)) +
                (report.plan.settingsStatus == platform::ReadStatus::missing
                     ? ": an interrupted save may have left your earlier settings there\n"
                     : ": an earlier version of your settings from an interrupted save; delete "
                       "it once you have looked at it\n");
    }
    const bool saveBlocks = report.prospect && report.prospect->obstacle ==
                                                   CreationProspect::Obstacle::saveNotRemovable;
    if (report.save.what != Standing::nothing && !saveBlocks) {
        text += "  left over: " + quoted(path + std::string(saveSuffix)) +
                ": the new text of an interrupted save; the next save replaces it\n";
    }
    return text;
}

} // namespace tiltrun
